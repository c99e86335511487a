// The clock and the process id, reached through a small interface so that
// tests can fix them.
#pragma once

#include <cstdint>

namespace kx {

struct LocalTime {
  int year = 2000, month = 1, day = 1;
  int hour = 0, minute = 0, second = 0, millisecond = 0;
};

class Platform {
 public:
  virtual ~Platform() = default;
  virtual LocalTime now() const = 0;
  virtual std::int64_t pid() const = 0;
};

// The real clock (local time zone) and process id.
class SystemPlatform : public Platform {
 public:
  LocalTime now() const override;
  std::int64_t pid() const override;
};

// A fixed clock and pid for tests.
class FixedPlatform : public Platform {
 public:
  LocalTime time;
  std::int64_t process = 4242;
  LocalTime now() const override { return time; }
  std::int64_t pid() const override { return process; }
};

}  // namespace kx
