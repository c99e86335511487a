// Units: numbered connections to sequential text files.  Output units are
// buffered; a write failure is raised as FileError so that a run whose files
// could not be written completely never reports success.
#pragma once

#include <cstddef>
#include <cstring>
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
