// The records of a summary file as the module reads them: the reader of
// analyse_summary, read_summary and group.
#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "korvex/lines.h"
#include "module.h"
#include "signals.h"

namespace korvex::python {

// The records of a summary file, read one at a time by the library's line
// reader: only the columns a record uses are kept, and a read failure ends the
// records before the one it interrupted.  A signal that arrives while the
// opening or a read waits (a pipe that nothing writes) has its handler run
// at once; its error (Ctrl-C's KeyboardInterrupt) ends the records too.
class SummaryLines {
 public:
  // Opening may wait (a pipe, a slow file system); other threads run meanwhile.
  explicit SummaryLines(std::string path) : path_(std::move(path)) {
    int error = 0;
    {
      py::gil_scoped_release unlocked;
      try {
        std::optional<korvex::FileBytes> file = korvex::FileBytes::open(path_, error, interrupted());
        if (file) lines_.emplace(std::move(*file), korvex::kSummaryColumnsKept);
      } catch (const SignalRaised&) {
      }
    }
    signal_error_.raise_if_any();
    if (error) raise_os_error(error, path_);
  }
  SummaryLines(const SummaryLines&) = delete;
  SummaryLines& operator=(const SummaryLines&) = delete;

  // The next record without its end of line, valid until the next call;
  // false at the end of the file or on a read error (see error()).
  bool next(std::string_view& line) {
    if (!lines_) return false;
    try {
      if (lines_->next(line_)) {
        ++number_;
        line = line_;
        return true;
      }
    } catch (const korvex::ReadError& failure) {
      error_ = failure.error;
    } catch (const SignalRaised&) {
    }
    lines_.reset();  // closes the file
    return false;
  }

  int number() const { return number_; }  // of the record last read, from 1
  int error() const { return error_; }
  const std::string& path() const { return path_; }
  // With the interpreter lock held, once next() is false: raises the error
  // of a signal's handler that ended the records.
  void raise_signal_error() { signal_error_.raise_if_any(); }

 private:
  struct SignalRaised {};
  korvex::FileBytes::Interrupted interrupted() {
    return [this] {
      if (signal_error_.check_signals()) throw SignalRaised{};
    };
  }

  PendingError signal_error_;
  std::string path_;
  std::optional<korvex::LineReader<korvex::FileBytes>> lines_;
  std::string line_;
  int number_ = 0;
  int error_ = 0;
};

// Why a record cannot be read, in the words of `korvex sum`.
inline constexpr std::string_view unreadable_reason = "a field does not hold what the summary format asks for";

}  // namespace korvex::python
