/*
 * Draws a progress line on the error stream and rewrites it in place with carriage returns. update
 * works out the rate and the time left from an injected clock. It stays silent for the first
 * kQuietSeconds and then redraws at most once every kEverySeconds. waiting shows a message once
 * the quiet period ends, either at once or from a background thread. show and clear share one
 * mutex and the widest width drawn so far.
 */
#include "command/progress.h"

#include <unistd.h>

#include <chrono>
#include <cmath>
#include <algorithm>
#include <cstdio>

namespace korvex::command {

Seconds steady_seconds() {
  return [] {
    return std::chrono::duration<double>(std::chrono::steady_clock::now().time_since_epoch()).count();
  };
}

bool is_terminal(int fd) { return ::isatty(fd) == 1; }

std::string duration_text(double seconds) {
  // Negative, NaN or infinite times show as 0:00; 3725 seconds gives "1:02:05".
  const long long whole = std::isfinite(seconds) && seconds > 0.0 ? std::llround(seconds) : 0;
  char buf[48];
  if (whole >= 3600)
    std::snprintf(buf, sizeof buf, "%lld:%02lld:%02lld", whole / 3600, whole / 60 % 60, whole % 60);
  else
    std::snprintf(buf, sizeof buf, "%lld:%02lld", whole / 60, whole % 60);
  return buf;
}

Progress::Progress(std::ostream& err, std::string prefix, std::string noun, bool shown, Seconds seconds)
    : err_(err), prefix_(std::move(prefix)), noun_(std::move(noun)), shown_(shown), seconds_(std::move(seconds)) {
  if (!seconds_) seconds_ = steady_seconds();
  if (shown_) start_ = seconds_();
}

void Progress::update(std::size_t done, double fraction) {
  if (!shown_) return;
  const double now = seconds_();
  const double elapsed = now - start_;
  // last_ at -1 means nothing has been drawn yet, so the first call after the quiet period always
  // draws.
  if (elapsed < kQuietSeconds || (last_ >= 0.0 && now - last_ < kEverySeconds)) return;
  last_ = now;
  std::string text = std::to_string(done) + " " + noun_;
  char rate[48];
  std::snprintf(rate, sizeof rate, ", %.0f/s", static_cast<double>(done) / elapsed);
  text += rate;
  // For example, 10 s elapsed at fraction 0.25 gives 30 s left; a fraction of 0 or below gives no
  // estimate.
  if (fraction > 0.0 && fraction <= 1.0) text += ", " + duration_text(elapsed * (1.0 - fraction) / fraction) + " left";
  const std::lock_guard lock(mutex_);
  show(text);
}

void Progress::waiting(std::string text) {
  if (!shown_) return;
  const double left = kQuietSeconds - (seconds_() - start_);
  if (left <= 0.0) {
    const std::lock_guard lock(mutex_);
    show(text);
    return;
  }
  waiter_ = std::jthread([this, left, text = std::move(text)](std::stop_token stop) {
    std::unique_lock lock(mutex_);
    // With an always-false predicate, wait_for returns false both on timeout and on a stop, so the
    // stop check is what keeps a stopped waiter from drawing.
    if (!wake_.wait_for(lock, stop, std::chrono::duration<double>(left), [] { return false; }) && !stop.stop_requested())
      show(text);
  });
}

void Progress::clear() {
  // The waiter is joined first so that it cannot draw after the line is blanked.
  if (waiter_.joinable()) {
    waiter_.request_stop();
    waiter_.join();
  }
  const std::lock_guard lock(mutex_);
  if (width_ == 0) return;
  err_ << '\r' << std::string(width_, ' ') << '\r' << std::flush;
  width_ = 0;
}

void Progress::show(const std::string& text) {
  const std::string line = prefix_ + text;
  err_ << '\r' << line;
  if (line.size() < width_) err_ << std::string(width_ - line.size(), ' ');
  err_ << std::flush;
  // Keeping the widest width lets shorter lines and clear cover every character left behind.
  width_ = std::max(width_, line.size());
}

}  // namespace korvex::command
