// The package files an explanation looks at again, each read once however
// often it is asked about: the line each field starts on, and what the
// reader makes of the file with the run's own global variables. Lines are
// given only for a file that is still the one the run read: the same
// device, inode, size, modification and change times as the stamp the run
// took of the bytes it read.
#pragma once

#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "base/io.h"
#include "api/model_access.h"
#include "reader/global_variables.h"

namespace lodex::inspect {

// What the reader makes of a file now.
struct PackageReading {
  bool opened = false;                 // its bytes could be read
  std::optional<std::string> version;  // the reader took it: its Version (none: it has none)
  bool refused = false;                // the reader refused it
  std::string problem;                 // then the reader's first message, without its line end
  int line = 0;                        // and the line it refused (from 1); 0: not known
};

class PackageLines {
 public:
  using Reading = PackageReading;

  // For the files of the run the model describes; the model and io
  // outlive this.
  PackageLines(const lodex::impl::AnswerModel& model, const lodex::impl::Io& io);
  PackageLines(const PackageLines&) = delete;
  PackageLines& operator=(const PackageLines&) = delete;

  // The line (from 1) on which the logical line of the field ("Requires",
  // "Conflicts", ...) starts; 0 when it has none, when the file cannot be
  // read, or when it is not the one the run read.
  int field_line(const std::string& path, std::string_view field);
  // What the reader makes of the file.
  const Reading& reading(const std::string& path);

 private:
  // A logical line, as the reader cuts them.
  struct Line {
    int number = 0;         // of its first physical line
    size_t end = 0;         // offset after it (its line end included)
    size_t field = 0;       // of a field's line: where its name is in names_
    size_t field_length = 0;  // and its length; 0: not a field's line
  };
  struct File {
    bool opened = false;
    bool same = false;  // the run recorded it, and it is unchanged since
    std::string bytes;
    std::vector<Line> lines;  // in order
    std::optional<Reading> reading;
  };
  File& file(const std::string& path);
  void index(File& file);
  // Whether the reader takes the first length bytes of the file; its
  // messages appended to messages when one is given.
  bool takes(const File& file, const std::string& path, size_t length, std::string* messages,
             std::optional<std::string>* version) const;

  // A directory held open while files in it are read: they are opened in
  // it, without the walk of its path each time.
  struct Directory {
    const lodex::impl::Io* io = nullptr;
    int fd = -1;
    Directory() = default;
    Directory(const Directory&) = delete;
    Directory& operator=(const Directory&) = delete;
    ~Directory() {
      if (fd >= 0) lodex::impl::close_fd(*io, fd);
    }
  };
  int open_file(const std::string& path);

  const lodex::impl::Io& io_;
  std::unordered_map<std::string, Directory> dirs_;
  const std::pair<const std::string, Directory>* last_dir_ = nullptr;
  lodex::impl::GlobalVariables globals_;
  std::unordered_map<std::string_view, const lodex::impl::AnswerModel::InputFile*> recorded_;
  std::unordered_map<std::string, File> files_;
  std::string names_;    // the names of the fields of every file, one after the other
  std::string scratch_;  // room for a copy of the file being indexed, and for a line
  std::string line_;
};

}  // namespace lodex::inspect
