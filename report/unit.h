// Units: numbered connections to sequential text files.  Output units are
// buffered; a write failure is raised as FileError so that a run whose files
// could not be written completely never reports success.
#pragma once

#include <cstddef>
#include <memory>
#include <stdexcept>
#include <string>
#include <string_view>

namespace kx {

// A failure of the file layer: the file's name and the system's reason.
struct FileError : std::runtime_error {
  FileError(std::string file_, std::string reason_)
      : std::runtime_error(file_ + ": " + reason_), file(std::move(file_)), reason(std::move(reason_)) {}
  std::string file;
  std::string reason;
};

// A stop inside the analysis ("STOP " and the text on the error stream,
// exit status 0, no run-time record).  Raised by the procedure that stops and
// handled at the top of the program, which flushes every unit first.
struct Stop {
  std::string text;
};

class OutUnit {
 public:
  virtual ~OutUnit() = default;
  // The renderer appends record text here and ends each record with
  // end_record(); `open_line` is set while a record is left open by '$'.
  std::string& buffer() { return buf_; }
  void end_record() {
    buf_.push_back('\n');
    if (buf_.size() >= kFlushAt) flush();
  }
  bool open_line = false;
  // For renderers that append to buffer() directly: hand the text on once
  // enough has gathered, as end_record() does.
  void flush_if_full() {
    if (buf_.size() >= kFlushAt) flush();
  }
  // Whole records rendered elsewhere (each ended by its end of line).
  void append_records(std::string_view text) {
    buf_.append(text);
    if (buf_.size() >= kFlushAt) flush();
  }
  // Hand the buffered text to the destination.  Throws FileError.
  virtual void flush() = 0;

 protected:
  static constexpr std::size_t kFlushAt = 1 << 16;
  std::string buf_;
};

// Holds the records of one statement (or a few) so that they can be
// rendered once and appended to several units.
class ScratchUnit : public OutUnit {
 public:
  void flush() override {}
  void copy_to(OutUnit& unit) const {
    unit.append_records(buf_);
    unit.open_line = open_line;
  }
  void clear() { buf_.clear(); }
};

// Collects everything in memory (tests, fuzzing, internal files).
class MemoryUnit : public OutUnit {
 public:
  void flush() override {
    text_ += buf_;
    buf_.clear();
  }
  const std::string& text() {
    flush();
    return text_;
  }

 private:
  std::string text_;
};

// A file connected with status "UNKNOWN": created when absent; an existing
// file keeps its contents until the first record written in this connection
// replaces them all.
class FileUnit : public OutUnit {
 public:
  // Throws FileError when the file can neither be opened nor created.
  static std::unique_ptr<FileUnit> open_unknown(const std::string& name);
  // Same, but reports failure by returning nullptr (units with an error branch).
  static std::unique_ptr<FileUnit> try_open_unknown(const std::string& name);
  ~FileUnit() override;
  void flush() override;
  // Flush and close, keeping the file.  Throws FileError.  Idempotent.
  void close();
  // Close and remove the file (status "delete").
  void close_delete();
  const std::string& name() const { return name_; }

 private:
  FileUnit(std::string name, int fd) : name_(std::move(name)), fd_(fd) {}
  std::string name_;
  int fd_ = -1;
  bool replaced_ = false;
};

// A file connected with status "OLD" for reading, record by record.
class InUnit {
 public:
  // nullptr when the file does not exist or cannot be opened.
  static std::unique_ptr<InUnit> open_old(const std::string& name);
  ~InUnit();
  // The next record without its end of line; false at end of file.
  // Throws FileError on a read failure of the system.
  bool next(std::string& line);

 private:
  InUnit(std::string name, int fd) : name_(std::move(name)), fd_(fd) {}
  bool fill();
  std::string name_;
  int fd_ = -1;
  std::string buf_;
  std::size_t pos_ = 0;
  bool eof_ = false;
};

}  // namespace kx
