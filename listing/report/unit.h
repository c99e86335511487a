// Units: numbered connections to sequential text files.  Output units are
// buffered; a write failure is raised as FileError so that a run whose files
// could not be written completely never reports success.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <memory>
#include <stdexcept>
#include <string>
#include <string_view>

#include "korvex/lines.h"

namespace korvex::listing {

// What the file layer was doing when it failed.
enum class FileOp { Open, Read, Write, Remove };

// The verb of `op` as the reports say it: "open", "read", "write", "remove".
const char* verb(FileOp op);

// A failure of the file layer: what was being done, the file's name and the
// system's reason.  what() reads "cannot <verb> <file>: <reason>".
struct FileError : std::runtime_error {
  FileError(FileOp op_, std::string file_, std::string reason_)
      : std::runtime_error(std::string("cannot ") + verb(op_) + ' ' + file_ + ": " + reason_),
        op(op_),
        file(std::move(file_)),
        reason(std::move(reason_)) {}
  // Without an operation: a failed write, the most common failure of all.
  FileError(std::string file_, std::string reason_)
      : FileError(FileOp::Write, std::move(file_), std::move(reason_)) {}
  FileOp op;
  std::string file;
  std::string reason;
};

// The text an output unit has gathered and not yet handed on.  Unlike a
// string it can offer room past its end without filling it first: the
// renderer lays records out there and then counts them in.
class TextBuffer {
 public:
  TextBuffer() = default;
  TextBuffer(const TextBuffer&) = delete;
  TextBuffer& operator=(const TextBuffer&) = delete;

  std::size_t size() const { return size_; }
  bool empty() const { return size_ == 0; }
  const char* data() const { return data_.get(); }
  char* data() { return data_.get(); }
  std::string_view view() const { return {data_.get(), size_}; }
  void clear() { size_ = 0; }
  // Drop everything past the first n characters (n <= size()).
  void truncate(std::size_t n) { size_ = n; }

  // Room for n more characters at the end, valid until the buffer next
  // grows; commit() counts in what was written there.
  char* room(std::size_t n) {
    if (capacity_ - size_ < n) grow(n);
    return data_.get() + size_;
  }
  void commit(std::size_t n) { size_ += n; }
  // n more characters at the end, to be written by the caller.
  char* extend(std::size_t n) {
    char* p = room(n);
    size_ += n;
    return p;
  }
  void append(const char* text, std::size_t n) {
    if (n) std::memcpy(extend(n), text, n);
  }
  void append(std::string_view text) { append(text.data(), text.size()); }
  void push_back(char c) { *extend(1) = c; }

 private:
  void grow(std::size_t n) {
    std::size_t cap = capacity_ < 4096 ? 4096 : capacity_ * 2;
    if (cap - size_ < n) cap = size_ + n;
    std::unique_ptr<char[]> bigger(new char[cap]);
    if (size_) std::memcpy(bigger.get(), data_.get(), size_);
    data_ = std::move(bigger);
    capacity_ = cap;
  }
  std::unique_ptr<char[]> data_;
  std::size_t size_ = 0;
  std::size_t capacity_ = 0;
};

class OutUnit {
 public:
  virtual ~OutUnit() = default;
  // The renderer appends record text here and ends each record with
  // end_record(); `open_line` is set while a record is left open by '$'.
  TextBuffer& buffer() { return buf_; }
  void end_record() {
    buf_.push_back('\n');
    flush_if_full();
  }
  bool open_line = false;
  // For renderers that append to buffer() directly: hand the text on once
  // enough has gathered, as end_record() does.  Not while the text is held.
  void flush_if_full() {
    if (buf_.size() >= kFlushAt && held_ == 0) flush();
  }
  // Whole records rendered elsewhere (each ended by its end of line).
  void append_records(std::string_view text) {
    buf_.append(text);
    flush_if_full();
  }
  // Hand the buffered text to the destination.  Throws FileError.
  virtual void flush() = 0;

 protected:
  static constexpr std::size_t kFlushAt = 1 << 16;
  TextBuffer buf_;

 private:
  friend class Mirror;
  int held_ = 0;  // while above zero the text stays in the buffer
};

// What is written on `unit` from the construction of a Mirror until done()
// is written on `copy` as well: statements that go to two units are rendered
// once.  A Mirror left without done() (by an exception) takes the text back
// from `unit`.
class Mirror {
 public:
  Mirror(OutUnit& unit, OutUnit& copy) : unit_(unit), copy_(copy), start_(unit.buf_.size()) { ++unit_.held_; }
  Mirror(const Mirror&) = delete;
  Mirror& operator=(const Mirror&) = delete;
  ~Mirror() {
    if (done_) return;
    --unit_.held_;
    if (unit_.buf_.size() > start_) unit_.buf_.truncate(start_);
  }
  // Throws FileError.
  void done() {
    done_ = true;
    --unit_.held_;
    const std::string_view text = unit_.buf_.view().substr(start_);
    if (&copy_ == &unit_) {
      const std::string again(text);
      copy_.append_records(again);
    } else {
      copy_.append_records(text);
    }
    copy_.open_line = unit_.open_line;
    unit_.flush_if_full();
  }

 private:
  OutUnit& unit_;
  OutUnit& copy_;
  const std::size_t start_;
  bool done_ = false;
};

// Collects everything in memory (tests, fuzzing, internal files).
class MemoryUnit : public OutUnit {
 public:
  void flush() override {
    text_ += buf_.view();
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

// Replaces the file `name` by one holding exactly `text`: the text is written
// under a temporary name in the same directory and then renamed into place,
// so that a reader finds either no file, the earlier one or the whole new one,
// never less.  A link in place of `name` is replaced, not written through.
// Throws FileError (Open when the temporary file cannot be created, Write
// for every later step) naming `name`; no temporary file is left behind.
void replace_file(const std::string& name, std::string_view text);

// Removes the file `name` (its directory entry: a link is removed, not what
// it points to).  A file that does not exist is no failure.  Throws
// FileError(Remove).
void remove_file(const std::string& name);

// The advisory lock on an input file: taken, or held by another process
// (whose id is 0 when it could not be learnt), or not available on this file
// system.
struct InputLock {
  enum class State { Held, Busy, Unsupported };
  State state = State::Unsupported;
  std::int64_t holder = 0;
};

// A file connected with status "OLD" for reading, record by record.
class InUnit {
 public:
  // nullptr when the file does not exist or cannot be opened; `error` then
  // holds the system's error number (EISDIR for a directory).
  static std::unique_ptr<InUnit> open_old(const std::string& name, int& error);
  static std::unique_ptr<InUnit> open_old(const std::string& name);
  // Keep only the first `columns` characters of every record: the rest of a
  // longer line is read past without being held, so memory stays bounded
  // whatever the length of a line.  Unlimited until set.
  void keep_columns(std::size_t columns) { lines_.keep_columns(columns); }
  // The next record without its end of line (a line feed, a carriage return
  // and line feed, or a carriage return alone; see LineReader), cut to the
  // kept columns; false at end of file.  Throws FileError(Read) on a read
  // failure of the system; the record it interrupted is not handed out.
  bool next(std::string& line);
  // Takes an exclusive advisory lock on the file, held until the unit is
  // destroyed, without waiting.  While it is held, a process that finds the
  // file locked learns this process's id.
  InputLock lock();

 private:
  InUnit(std::string name, korvex::FileBytes file) : name_(std::move(name)), lines_(std::move(file)) {}
  std::string name_;
  korvex::LineReader<korvex::FileBytes> lines_;
};

}  // namespace korvex::listing
