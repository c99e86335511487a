// The template notation: a template text parsed into a flat program of
// steps.  Groups and repeat counts are expanded, so that both renderers and
// the field reader walk a short list of operations with one jump back
// (reversion) when items remain at the closing parenthesis.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace korvex::listing::notation {

enum class Op : std::uint8_t { Int, Real, Alpha, Skip, Slash, Text, Dollar };

// One operation of a parsed template.
struct Step {
  Op op;
  bool has_min = false;   // Iw.m
  std::int32_t w = 0;     // field width; 0 for A without width; blanks for Skip
  std::int32_t d = 0;     // decimals for F, minimum digits for Iw.m
  std::uint32_t off = 0;  // Text: position in the pool
  std::uint32_t len = 0;  // Text: length
};

inline bool is_field(Op op) { return op == Op::Int || op == Op::Real || op == Op::Alpha; }

// Widths and decimals beyond these are refused by the parser.
constexpr std::int32_t kMaxWidth = 255;
constexpr std::int32_t kMaxDecimals = 200;

// A parsed template.  Adjacent text runs are merged into one step, and X
// blanks directly followed by text become part of that text (such blanks are
// always written), never across the reversion point.
struct Program {
  std::vector<Step> steps;
  std::string pool;              // the characters of every Text step
  std::size_t revert = 0;        // where output restarts when items remain
  bool data_after_revert = false;  // a field follows the reversion point
  std::size_t fields = 0;        // data descriptors of one pass
};

// A letter of the notation in upper case: descriptors, exponent letters and
// logical values are read in either case.
inline char upper(char c) { return (c >= 'a' && c <= 'z') ? static_cast<char>(c - 'a' + 'A') : c; }

inline bool is_digit(char c) { return c >= '0' && c <= '9'; }

// Parses `text`; throws std::logic_error when it is malformed.
Program parse(std::string_view text);

}  // namespace korvex::listing::notation
