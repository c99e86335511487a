// Records of the indexing suite's summary file, read one line at a time.
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace korvex {

// One record of a summary file, every field of it.  Text fields keep their
// full width, blanks included.
struct SummaryRecord {
  std::int32_t i20 = 0;
  std::string merit;      // 8 characters
  float volume = 0.0f;    // the solution's cell volume
  float v_over_v1 = 0.0f;
  char centring = ' ';
  std::string program;    // 12 characters: the indexing program
  std::string date;       // 7 characters
  std::string time;       // 8 characters
  std::string pedigree;   // 7 characters
  std::array<float, 6> cell = {};
  std::array<float, 6> powder = {};  // the powder constants
  std::string title;      // 80 characters
};

// The record of one line (without its end of line); nothing when a field
// cannot be read.
std::optional<SummaryRecord> parse_summary_record(std::string_view line);

}  // namespace korvex
