/*
 * Carries one run from start to exit status, either as the program with an argument vector or as a
 * typed query. Both ways go through guarded(), whose body takes the environment and target first
 * (start_up), then the options, then turns them into engine switches (settle), and last searches
 * for packages and prints (answer). The steps share the request, the engine and the target's
 * profile, and each relies on what the one before it left there. A run that ends early throws
 * RunEnded, which guarded() turns into a status after closing the log and flushing the output.
 * Where a model is wanted, the run also records what its answer rests on.
 */
#include "client/run.h"

#include <time.h>

#include <cerrno>
#include <exception>
#include <new>
#include <stdexcept>

#include "base/file_stamp.h"
#include "base/path.h"
#include "build_config.h"
#include "client/multiarch_triplets.h"
#include "client/options.h"
#include "client/search_path.h"
#include "engine/linker_dirs.h"
#include "engine/listing.h"
#include "engine/lookup.h"
#include "engine/package_cache.h"
#include "engine/settings.h"
#include "engine/version.h"

namespace lodex::impl {

namespace {

// The real-time clock counts from the epoch as file times do, so a run's start can be set against
// a file's modification time. The seconds are widened before they are multiplied: 2 s and 5 ns
// give 2000000005.
int64_t now_ns() {
  timespec now;
  clock_gettime(CLOCK_REALTIME, &now);
  return int64_t(now.tv_sec) * 1000000000 + now.tv_nsec;
}

}  // namespace

Run::Run(Client& client, Output& output)
    : client_(client), output_(output), engine_(output, client.system_dirs, *client.io) {
  if (client.reuse) engine_.cache = &client.cache;
  // The start time is taken only when the cache or the stamps need it, so the client's
  // answer_stamps must be set before the Run is made: program() computes from started_ns.
  if (client.reuse || client.answer_stamps) engine_.started_ns = now_ns();
}

// Runs a body that may end the run early, then finishes the run as the
// program's exit would: the log closed, the package set handed back,
// standard output flushed, and a failed write turned into status 1. Any
// other exception is a fault of the library: the run is finished all the
// same, and the exception goes on to the caller.
template <typename Body>
int Run::guarded(Body body) {
  int status = 1;
  // Stays false for each kind of exception, RunEnded included. A body that returns a nonzero
  // status has still completed.
  bool completed = false;
  std::exception_ptr failure;  // anything else: a fault of the library
  Diagnostics& diagnostics = engine_.diagnostics;
  try {
    status = body();
    completed = true;
  } catch (const RunEnded& ended) {
    status = ended.status;
  } catch (const std::bad_alloc&) {
    output_.write_out_of_memory();
    status = 1;
  } catch (const std::length_error&) {  // a text too long to hold
    output_.write_out_of_memory();
    status = 1;
  } catch (...) {
    // Kept rather than passed on at once, so that the steps below still close the log and flush
    // what was printed.
    failure = std::current_exception();
  }
  try {
    // The order of the tests matters: close() runs whenever the log is open, while log_failed_
    // only holds back a second message for a failure that answer() has already reported.
    if (log_ && log_->is_open() && !log_->close() && !log_failed_) {
      diagnostics.error("Failed to write log file '%s': %s\n", log_->path().c_str(),
                        error_text(errno).c_str());
      status = 1;
    }
    engine_.finish(completed);
    // With a writer, standard output may wait in memory until this flush, so its error number is
    // read only afterwards.
    output_.flush();
    if (const int error = output_.error(Stream::out)) {
      diagnostics.error("Failed to write standard output: %s\n", error_text(error).c_str());
      status = 1;
    }
  } catch (const std::bad_alloc&) {
    output_.write_out_of_memory();
    status = 1;
  }
  if (failure) std::rethrow_exception(failure);
  // Tested last because the messages above go to standard error themselves and may be what fails.
  // Nothing can be printed about it, so only the status tells.
  if (output_.error(Stream::err)) status = 1;
  return status;
}

void Run::start_up() {
  const Environment& environment = client_.environment;
  Diagnostics& diagnostics = engine_.diagnostics;
  // This happens before the options are read, so an option can still set want_silence_errors
  // again; settle() therefore looks at debug_spew once more.
  if (environment.debug_spew) {
    diagnostics.want_debug_spew = true;
    diagnostics.want_verbose_errors = true;
    request_.want_silence_errors = false;
    diagnostics.debug_spew("LODEX_DEBUG_SPEW variable enabling debug spew\n");
  }

  engine_.builtin_search_path = LODEX_DEFAULT_LX_PATH;
  // Must come before the search path and the sysroot are worked out: take_target() may replace the
  // built-in path and supplies the profile's sysroot.
  if (const std::optional<std::string> target = client_.effective_target()) take_target(*target);
  // A target without a profile searches nothing: its runs end before they
  // look for packages.
  if (target_error_.empty())
    for (const PathPart& part : search_path_parts(environment, client_.search_path, engine_.builtin_search_path)) {
      add_search_dirs(engine_, part.dirs, ':');
      // Growing the list to the number of directories labels just those this part added, so both
      // lists share their indices. If the first part adds 2 directories and the next 3, labels 0
      // and 1 name the first source and 2 to 4 the second.
      if (model_)
        search_sources_.resize(engine_.search_dirs.size(), profile_ && part.source == PathSource::builtin
                                                               ? "target profile"
                                                               : path_source_name(part.source));
    }

  engine_.sysroot = client_.effective_sysroot(profile_ ? profile_->sysroot : std::nullopt);
  for (const auto& [name, value] : builtin_globals(engine_.sysroot, environment.top_build_dir))
    define_global_variable(engine_, name, value);
  if (profile_)
    for (const auto& [name, value] : profile_->variables) define_global_variable(engine_, name, value);
  // Names the profile sets are checked before the caller's definition is made, so the profile's
  // variables must already be known here.
  for (const auto& [name, value] : client_.variables) {
    refuse_profile_variable(engine_, profile_ ? &*profile_ : nullptr, name, "lodex_client_define_variable");
    define_global_variable(engine_, name, value);
  }

  if (environment.disable_uninstalled) {
    diagnostics.debug_spew("disabling auto-preference for uninstalled packages\n");
    engine_.disable_uninstalled = true;
  }
}

// The profile of the target: its search path takes the place of the
// built-in one, its system directories those the build gives; the
// environment's settings still win (start_up and system_dirs_from).
void Run::take_target(const std::string& target) {
  const Environment& environment = client_.environment;
  TargetLookup lookup = find_target_profile(
      target, target_profile_dirs(environment.target_path, LODEX_DEFAULT_TARGET_DIR), engine_.io,
      engine_.answer_stamps);
  // Taken before the test for a profile, so that a failed look-up also leaves its list of files
  // for add_environment_inputs().
  profile_files_ = std::move(lookup.files);
  if (!lookup.profile) {
    // The error is only stored. answer() prints it, so a run that merely asks for lodex's own
    // version, or for help, still works with an unknown target.
    target_error_ = std::move(lookup.error);
    engine_.builtin_search_path = "";
    return;
  }
  profile_ = std::move(lookup.profile);
  engine_.builtin_search_path = profile_->path.c_str();
  target_dirs_ = system_dirs_from(environment, profile_->system_include_path, profile_->system_library_path);
  engine_.use_system_dirs(target_dirs_);
}

// What --debug says of the target, once the options are read.
void Run::trace_target() {
  Diagnostics& diagnostics = engine_.diagnostics;
  if (!profile_ || !diagnostics.want_debug_spew) return;
  const Environment& environment = client_.environment;
  const char* target = profile_->target.c_str();
  if (profile_->file.empty())
    diagnostics.debug_spew("Target '%s': no profile file, using the profile derived for a Debian multiarch triplet\n",
                           target);
  else
    diagnostics.debug_spew("Target '%s': using the profile '%s'\n", target, profile_->file.c_str());
  if (!profile_->file.empty())
    for (const std::string& exposure : profile_exposures(profile_->file, engine_.io))
      diagnostics.debug_spew("Target '%s': %s\n", target, exposure.c_str());
  struct Override {
    bool applies;
    const char* text;
  };
  // The rows are tested independently and several may apply. With LODEX_LIBDIR and LODEX_PATH both
  // set and no search path from the caller, both lines are printed; a caller's path silences both.
  // A caller who chose to have no sysroot counts as replacing the profile's.
  const Override overrides[] = {
      {client_.search_path.has_value(), "the caller's search path replaces the profile's Path"},
      {!client_.search_path && environment.libdir.has_value(), "LODEX_LIBDIR replaces the profile's Path"},
      {!client_.search_path && environment.path.has_value(), "LODEX_PATH comes before the profile's Path"},
      {client_.sysroot_choice != Client::SysrootChoice::environment, "the caller's sysroot replaces the profile's"},
      {client_.sysroot_choice == Client::SysrootChoice::environment && environment.sysroot_dir.has_value(),
       "LODEX_SYSROOT_DIR replaces the profile's Sysroot"},
      {environment.system_include_path.has_value(),
       "LODEX_SYSTEM_INCLUDE_PATH replaces the profile's System.include.path"},
      {environment.system_library_path.has_value(),
       "LODEX_SYSTEM_LIBRARY_PATH replaces the profile's System.library.path"},
  };
  for (const Override& override : overrides)
    if (override.applies) diagnostics.debug_spew("Target '%s': %s\n", target, override.text);
}

void Run::settle() {
  Diagnostics& diagnostics = engine_.diagnostics;
  Request& request = request_;
  if (!client_.trace_note.empty()) diagnostics.debug_spew("%s", client_.trace_note.c_str());
  if (!request.output_option_given) {
    diagnostics.debug_spew("no output option set, defaulting to --exists\n");
    request.want_exists = true;
  }

  // The error-printing policy.
  if (request.want_exists) {
    // In this branch want_verbose_errors keeps the value that --print-errors or LODEX_DEBUG_SPEW
    // gave it; the other branch computes it anew.
    diagnostics.debug_spew(
        "Error printing disabled by default due to use of output options --exists, "
        "--atleast/exact/max-version or no output option at all. Value of --print-errors: "
        "%d\n",
        diagnostics.want_verbose_errors ? 1 : 0);
  } else {
    diagnostics.debug_spew(
        "Error printing enabled by default due to use of output options besides --exists or "
        "--atleast/exact/max-version. Value of --silence-errors: %d\n",
        request.want_silence_errors ? 1 : 0);
    // Errors are printed unless silence was asked for and LODEX_DEBUG_SPEW is not set. With both
    // given, the variable wins and errors stay on.
    diagnostics.want_verbose_errors =
        !(request.want_silence_errors && !client_.environment.debug_spew);
  }
  diagnostics.debug_spew(diagnostics.want_verbose_errors ? "Error printing enabled\n"
                                                          : "Error printing disabled\n");

  // The reader switches.
  if (request.want_static_libs)
    enable_private_libs(engine_);
  else
    disable_private_libs(engine_);

  // Private requirements matter for compiler flags even without --static, but for linker flags
  // only with it: --cflags and --libs --static turn them on, plain --libs does not.
  if ((request.flag_kinds & FLAGS_CFLAGS) || request.want_requires_private || request.want_exists ||
      (request.want_static_libs && (request.flag_kinds & FLAGS_LIBS)))
    enable_requires_private(engine_);

  // --uninstalled reads Requires lines too, so that a package counts as
  // uninstalled when something it requires is.
  if (request.flag_kinds == 0 && !request.want_requires && !request.want_exists && !request.want_uninstalled)
    disable_requires(engine_);

  // What of each package file the outputs need to keep; a traced run keeps
  // everything.
  if (!diagnostics.want_debug_spew) {
    // Must be settled before answer() looks for packages, since it decides what is kept of each
    // file. An output that reads another part of a package needs its switch turned on here.
    KeptParts& keep = engine_.switches.keep;
    keep.cflags = request.flag_kinds & FLAGS_CFLAGS;
    keep.libs = request.flag_kinds & FLAGS_LIBS;
    keep.variables = request.variable_name || request.want_variable_list;
    keep.description = request.want_list;
    keep.origin = false;
  }
}

int Run::answer(const std::vector<std::string>& words, std::vector<AnswerItem>* items) {
  // Comes before package_init(), because a target without a profile has left the search path
  // empty. The text goes through "%s" so that a percent sign in it is not read as a format.
  if (!target_error_.empty()) {
    engine_.diagnostics.error("%s", target_error_.c_str());
    return 1;
  }
  trace_target();
  package_init(engine_);
  if (request_.want_list) {
    // The visitor captures nothing, so the items travel through the context pointer. Without items
    // there is no visitor and the list is only printed.
    print_package_list(
        engine_,
        items ? [](void* context, const ListedPackage& listed) {
          static_cast<std::vector<AnswerItem>*>(context)->push_back(
              {0, listed.key, listed.name, listed.description});
        } : ListVisitor(nullptr),
        items);
    return 0;
  }

  const std::string text = request_text(words);

  // Opened after the listing branch, so --list-all neither creates nor touches the log.
  if (client_.environment.log) {
    log_ = std::make_unique<LogFile>(engine_.io, *client_.environment.log);
    if (!log_->open()) {
      engine_.diagnostics.error("Cannot open log file: %s\n", log_->path().c_str());
      end_run(1);
    }
  }

  std::vector<Package*> packages;
  std::vector<QuestionItem> question;
  // On failure the log is left open for guarded() to close. The model still gets the search
  // inputs, since a failed answer depends on them too: a package added later could change it.
  if (!process_package_args(engine_, request_, text, packages, log_.get(), model_ ? &question : nullptr)) {
    if (model_) add_search_inputs(engine_, *model_);
    return 1;
  }
  if (log_) {
    // Closed before the output stage, so that a log that cannot be written ends the run with
    // status 1 and no package output.
    const bool closed = log_->close();
    if (!closed) {
      log_failed_ = true;
      engine_.diagnostics.error("Failed to write log file '%s': %s\n", log_->path().c_str(),
                                error_text(errno).c_str());
      return 1;
    }
  }
  if (!model_) return output_stage(engine_, request_, packages, items);
  std::vector<FlagOf> flags;
  // The flags come back with their packages, which the model needs and the printed text does not
  // hold. A target that is not a multiarch triplet passes an empty triplet on, not that of lodex's
  // own machine.
  const int status = output_stage(engine_, request_, packages, items, &flags);
  // The linker's own directories: those of the target's triplet, or of the
  // machine lodex is built for.
  const std::string_view triplet =
      !profile_ ? std::string_view(LODEX_LINKER_TRIPLET)
                : is_multiarch_triplet(profile_->target) ? std::string_view(profile_->target) : std::string_view();
  *model_ = make_answer_model(engine_, question, flags, request_.want_static_libs, linker_default_dirs(triplet));
  return status;
}

void Run::add_environment_inputs(AnswerModel& model) const {
  if (profile_) {
    // A derived profile has no file, so the model then names the target but no profile file.
    model.target = model.keep(profile_->target);
    if (!profile_->file.empty()) model.target_profile = model.keep(profile_->file);
  }
  // The search path, each directory with where it came from.
  for (size_t i = 0; i < engine_.search_dirs.size() && i < search_sources_.size(); ++i)
    model.search_path.push_back({model.keep(engine_.search_dirs[i]), search_sources_[i]});
  // An index below zero or beyond the labels leaves the directory's source as it was.
  for (AnswerModel::InputDirectory& directory : model.input_directories)
    if (directory.search_index >= 0 && static_cast<size_t>(directory.search_index) < search_sources_.size())
      directory.source = search_sources_[directory.search_index];
  // The variables the run read: the search path's, the sysroot's and the
  // target's unless the caller gave them.
  const Environment& environment = client_.environment;
  // A variable that is not set is listed too, as none: setting it later could change the answer.
  environment.for_each([&](const char* name, const std::optional<std::string>& value) {
    const std::string_view variable = name;
    if (client_.search_path && (variable == "LODEX_PATH" || variable == "LODEX_LIBDIR")) return;
    if (client_.sysroot_choice != Client::SysrootChoice::environment && variable == "LODEX_SYSROOT_DIR") return;
    if (client_.target && !client_.target_yields_to_environment && variable == "LODEX_TARGET") return;
    model.input_variables.push_back({model.keep(name), model.keep(value)});
  });
  engine_.globals.for_each([&model](std::string_view name, std::string_view value) {
    model.globals.emplace_back(model.keep(name), model.keep(value));
  });
  // For a target, the profile files looked for: one that appears before the
  // one read, or an edit of that one, changes the answer.
  for (const std::string& file : profile_files_) {
    // A file that could not be stamped is still listed, with the flag from stamp.error false, so
    // that its later appearance can be noticed.
    const FileStamp stamp = stamp_of(engine_.io, file);
    model.input_files.push_back(
        {model.keep(file), stamp.size, stamp.mtime_ns, stamp.error == 0, stamp.dev, stamp.ino, stamp.ctime_ns});
  }
}

int Run::program(int argc, const char* const* argv) {
  AnswerStamps* stamps = client_.answer_stamps;
  if (stamps) {
    // The bound lies recent_ns before the start: a run started at 5000000000 with recent_ns
    // 2000000000 gets 3000000000. It is set before start_up(), whose look for a profile already
    // uses the stamps.
    stamps->trusted_before_ns = engine_.started_ns - client_.cache.recent_ns;
    engine_.answer_stamps = stamps;
  }
  const int status = guarded([&] {
    start_up();
    OptionTarget target{request_, engine_, std::nullopt, false, profile_ ? &*profile_ : nullptr};
    const CommandLine line = parse_command_line(target, argc, argv);
    // A parse error or printed help ends here, before settle() and without any package search.
    if (line.status) return *line.status;
    settle();
    if (request_.want_lodex_version) {
      output_.write(Stream::out, LODEX_VERSION "\n");
      return 0;
    }
    // Only a version of lodex lower than the required one gives 1; an equal one gives 0. Packages
    // named on the same command line are not looked up.
    if (request_.required_lodex_version)
      return compare_versions(LODEX_VERSION, request_.required_lodex_version->c_str()) < 0 ? 1 : 0;
    return answer(line.words, nullptr);
  });
  // Noted after guarded(), so that a system error met while the run was being finished counts as
  // well.
  if (stamps) note_run_stamps(*stamps);
  return status;
}

// What neither the search nor the look for a target's profile (which
// notes its own) tells: whether the output is the inputs' alone.
void Run::note_run_stamps(AnswerStamps& stamps) const {
  const Diagnostics& diagnostics = engine_.diagnostics;
  // This only ever clears the flag. A trace or a log line is an effect that replaying the output
  // would not repeat, and a system error may be gone the next time.
  if (diagnostics.want_debug_spew || client_.environment.log || diagnostics.met_system_error())
    stamps.reproducible = false;
}

int Run::query(const Query& query, std::vector<AnswerItem>* items, AnswerModel* model) {
  // Set before start_up(), which labels the search directories only when there is a model. The
  // engine is given a pointer into the caller's model, so the model must outlive the run. For
  // other kinds a model passed in is ignored.
  if (query.kind == Query::Kind::answer && model) {
    model_ = model;
    engine_.record_inputs = true;
    engine_.failure = &model->failure;
  }
  const int status = guarded([&] {
    start_up();
    OptionTarget target{request_, engine_, std::nullopt, false};
    for (const auto& [name, value] : query.options) apply_option(target, name.c_str(), value.c_str());
    settle();
    // The answer as data keeps every part of every file.
    if (model_) engine_.switches.keep = KeptParts();
    try {
      // The module list goes in as a single word; request_text() joins words with blanks anyway,
      // so it reads the same as separate arguments.
      return answer({query.modules}, items);
    } catch (const RunEnded&) {
      // Does for a run ended by end_run() what answer() does for a failed look-up, then throws on
      // so that guarded() still gets the status.
      if (model_) add_search_inputs(engine_, *model_);
      throw;
    }
  });
  // A failed run may have handed out some items already; the caller gets none rather than a part.
  if (status != 0 && items) items->clear();
  // Done whatever the status, and after guarded(), so the engine's search directories and globals
  // must still be there once it has finished.
  if (model_) add_environment_inputs(*model_);
  return status;
}

}  // namespace lodex::impl
