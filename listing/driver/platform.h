// The clock and the process id, reached through a small interface so that
// tests can fix them.
#pragma once

#include <cstdint>

#include "texts/local_time.h"

namespace korvex::listing {

class Platform {
 public:
  virtual ~Platform() = default;
  virtual LocalTime now() const = 0;
  virtual std::int64_t pid() const = 0;
};

// Opens every standard descriptor (0, 1, 2) that is not open on /dev/null, so
// that no file the program opens later takes one of those numbers and
// receives what is meant for the standard streams.  Call before any other
// file is opened.  False when a descriptor could not be filled.
bool open_missing_standard_descriptors();

// Under a file-size limit a write past it then fails with "File too large"
// and is reported like any other failed write, instead of the process being
// ended by a signal with its files half written.
void fail_writes_past_file_size_limit();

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

}  // namespace korvex::listing
