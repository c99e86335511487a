// Records of a text file, read in bounded memory.
//
// A record ends at a line feed, at a carriage return followed by a line feed
// (one end of line, also when the two arrive in different blocks of the
// read), or at a carriage return alone.  The last record needs no end of
// line, and an end of line as the last character of a file (a carriage
// return alone included) ends its last record: no empty record follows it.
// An empty file has no records.
//
// Only the first `keep` characters of a record are held: the rest of a longer
// line is read past block by block, so the memory a reader takes is one block
// and the kept columns, whatever the input, even a stream without any end of
// line.
#pragma once

#include <algorithm>
#include <cstddef>
#include <functional>
#include <memory>
#include <optional>
#include <string>

namespace korvex {

// The columns of a summary line its readers keep: the record takes the first
// 258, the rest of a longer line is read past without being held.
constexpr std::size_t kSummaryColumnsKept = 320;

// A read that failed: the system's error number.
struct ReadError {
  int error = 0;
};

// The bytes of a file opened for reading.
class FileBytes {
 public:
  // Called when a signal interrupts the opening or a read, before it is
  // repeated; what it throws ends the opening or the read (the Python module
  // raises Ctrl-C's KeyboardInterrupt so, from a pipe that nothing writes).
  using Interrupted = std::function<void()>;

  // The file `name` opened for reading (never as a controlling terminal, not
  // inherited by programs this process starts); nothing when it cannot be,
  // with the system's error number in `error`, EISDIR for a directory.
  static std::optional<FileBytes> open(const std::string& name, int& error, Interrupted interrupted = {});
  FileBytes(FileBytes&& other) noexcept : fd_(other.fd_), interrupted_(std::move(other.interrupted_)) {
    other.fd_ = -1;
  }
  FileBytes(const FileBytes&) = delete;
  FileBytes& operator=(const FileBytes&) = delete;
  FileBytes& operator=(FileBytes&&) = delete;
  ~FileBytes();

  // The bytes of an open descriptor, the standard input for one; closed
  // with the reader.
  static FileBytes adopt(int fd) { return FileBytes(fd); }

  // Up to `size` bytes into `into`; 0 at the end of the file.  An interrupted
  // read is repeated (after the Interrupted given); a failure is thrown as
  // ReadError.
  std::size_t read(char* into, std::size_t size);
  int descriptor() const { return fd_; }

 private:
  explicit FileBytes(int fd, Interrupted interrupted = {}) : fd_(fd), interrupted_(std::move(interrupted)) {}
  int fd_ = -1;
  Interrupted interrupted_;
};

// The records of `Source`, a byte source with
//   std::size_t read(char* into, std::size_t size)
// that returns 0 at its end and throws on a failure.  A failure is thrown on
// from next(); the record being read when it happened is never handed out,
// so a reader gives complete records only.  Once the source has said it is at
// its end it is not read again.
template <class Source>
class LineReader {
 public:
  static constexpr std::size_t kAllColumns = static_cast<std::size_t>(-1);

  explicit LineReader(Source source, std::size_t keep = kAllColumns)
      : source_(std::move(source)), block_(new char[kBlock]), keep_(keep) {}

  // From the next record on, keep only its first `columns` characters.
  void keep_columns(std::size_t columns) { keep_ = columns; }

  // The next record, without its end of line and cut to the kept columns;
  // false at the end of the source.
  bool next(std::string& line) {
    line.clear();
    cut_ = false;
    bool started = false;
    for (;;) {
      if (pos_ == len_ && !fill()) return started;
      const char* const block = block_.get();
      if (after_cr_) {
        // A line feed right after a carriage return belongs to its end of line.
        after_cr_ = false;
        if (block[pos_] == '\n') {
          ++pos_;
          continue;
        }
      }
      started = true;
      std::size_t end = pos_;
      while (end < len_ && block[end] != '\n' && block[end] != '\r') ++end;
      const std::size_t room = line.size() < keep_ ? keep_ - line.size() : 0;
      if (end - pos_ > room) cut_ = true;
      line.append(block + pos_, std::min(end - pos_, room));
      if (end == len_) {
        pos_ = len_;
        continue;
      }
      after_cr_ = block[end] == '\r';
      pos_ = end + 1;
      return true;
    }
  }

  // Whether the record last read was longer than the kept columns.
  bool cut() const { return cut_; }

  Source& source() { return source_; }

 private:
  static constexpr std::size_t kBlock = 1 << 16;

  // The next block; false at the end of the source.
  bool fill() {
    if (at_end_) return false;
    pos_ = len_ = 0;
    len_ = source_.read(block_.get(), kBlock);
    at_end_ = len_ == 0;
    return !at_end_;
  }

  Source source_;
  std::unique_ptr<char[]> block_;
  std::size_t pos_ = 0;  // the next character to look at
  std::size_t len_ = 0;  // characters in the block
  bool at_end_ = false;
  bool after_cr_ = false;  // the last record ended with a carriage return
  bool cut_ = false;
  std::size_t keep_;
};

}  // namespace korvex
