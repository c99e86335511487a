// Progress of a long run on the standard error, for a terminal: entries
// done, their rate and the time left, on one line that is rewritten.
#pragma once

#include <condition_variable>
#include <cstddef>
#include <functional>
#include <mutex>
#include <ostream>
#include <string>
#include <thread>

namespace korvex::command {

// A monotonic clock in seconds.
using Seconds = std::function<double()>;
Seconds steady_seconds();

// Whether the descriptor is a terminal.
bool is_terminal(int fd);

// "1:05", "2:03:07": a time in seconds, whole.
std::string duration_text(double seconds);

class Progress {
 public:
  // Shown only when `shown` (a terminal, and not --quiet), once the run
  // has passed kQuietSeconds; each line begins with `prefix`, the entries
  // are counted as `noun` ("solutions").
  Progress(std::ostream& err, std::string prefix, std::string noun, bool shown, Seconds seconds);
  ~Progress() { clear(); }
  Progress(const Progress&) = delete;
  Progress& operator=(const Progress&) = delete;

  // `done` entries so far, and the part of the input read (0 to 1; below 0
  // when its size is not known, and no time left is shown).
  void update(std::size_t done, double fraction);
  // `text` on the line, from kQuietSeconds after the start of the run even
  // when nothing calls update in the meantime, until clear().
  void waiting(std::string text);
  // Takes the line off, before other text goes to the standard error and
  // at the end of the run.
  void clear();

  static constexpr double kQuietSeconds = 2.0;
  static constexpr double kEverySeconds = 0.25;

 private:
  void show(const std::string& text);  // with the lock held

  std::ostream& err_;
  std::string prefix_, noun_;
  bool shown_;
  Seconds seconds_;
  double start_ = 0.0, last_ = -1.0;
  std::size_t width_ = 0;  // of the line on the terminal, 0 when none
  std::mutex mutex_;
  std::condition_variable_any wake_;
  std::jthread waiter_;
};

}  // namespace korvex::command
