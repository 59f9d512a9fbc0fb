// One run of lodex: start-up, options, request and outputs, as the program
// does them, on a client's settings.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "client/client.h"
#include "client/log_file.h"
#include "client/outputs.h"
#include "client/query.h"
#include "client/request.h"
#include "client/target_profile.h"
#include "engine/engine.h"

namespace lodex::impl {

class Run {
 public:
  Run(Client& client, Output& output);
  Run(const Run&) = delete;
  Run& operator=(const Run&) = delete;

  // Answers as the program does with these arguments; returns its exit
  // status.
  int program(int argc, const char* const* argv);
  // Answers the query as its program run would; items get the answer, and
  // model the answer as data (for Query::Kind::answer).
  int query(const Query& query, std::vector<AnswerItem>* items, AnswerModel* model = nullptr);

  Engine& engine() { return engine_; }

 private:
  template <typename Body>
  int guarded(Body body);
  void start_up();
  void take_target(const std::string& target);
  void trace_target();
  void settle();
  int answer(const std::vector<std::string>& words, std::vector<AnswerItem>* items);
  void add_environment_inputs(AnswerModel& model) const;
  void note_run_stamps(AnswerStamps& stamps) const;

  Client& client_;
  Output& output_;
  Engine engine_;
  Request request_;
  std::unique_ptr<LogFile> log_;
  bool log_failed_ = false;
  AnswerModel* model_ = nullptr;  // a query that hands its answer out as data
  std::vector<const char*> search_sources_;  // for the model: where each search directory came from
  // For a run that answers for a target: its profile and the system
  // directories it gives, or why the target cannot be answered for.
  std::optional<TargetProfile> profile_;
  SystemDirs target_dirs_;
  std::string target_error_;
  std::vector<std::string> profile_files_;  // looked for, in order
};

}  // namespace lodex::impl
