// Records of the indexing suite's summary file, one line each, in fixed
// columns: the record with every field, and the rules by which its fields
// are read.
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "korvex/analysis.h"

namespace korvex {

// One record of a summary file, every field of it.  Text fields keep their
// full width, blanks included; numbers are as the precision the record was
// read in reads them (single precision: the single-precision numbers the
// listing programs read, held in doubles).
struct SummaryRecord {
  std::int32_t i20 = 0;
  std::string merit;      // 8 characters
  double volume = 0.0;    // the solution's cell volume
  double v_over_v1 = 0.0;
  char centring = ' ';
  std::string program;    // 12 characters: the indexing program
  std::string date;       // 7 characters
  std::string time;       // 8 characters
  std::string pedigree;   // 7 characters
  Cell cell = {};
  std::array<double, 6> powder = {};  // the powder constants
  std::string title;      // 80 characters
};

// The record of one line (without its end of line); nothing when a field
// cannot be read.  Columns after 258 are ignored, a shorter line reads as if
// filled with blanks.
std::optional<SummaryRecord> parse_summary_record(std::string_view line,
                                                  Precision precision = Precision::double_precision);

// Why a record that parse_summary_record cannot read is refused, in the
// words of every surface that reads summaries.
inline constexpr std::string_view kUnreadableRecordReason = "a field does not hold what the summary format asks for";

// The title of a record without the blanks that fill its field.
std::string_view trimmed_title(std::string_view title);

// The rules of the format's fields.  A whole number: blanks ignored, an
// optional sign, digits; all blank is zero.  A real: blanks ignored, an
// optional sign, digits with an optional point, an optional exponent (E or
// D, an optional sign and digits); without a point the last `decimals`
// digits are decimals; all blank is zero.  The text is converted once,
// correctly rounded to the type.  False for a field that is no such number.
bool read_integer_field(std::string_view field, std::int32_t& value);
bool read_real_field(std::string_view field, int decimals, float& value);
bool read_real_field(std::string_view field, int decimals, double& value);

}  // namespace korvex
