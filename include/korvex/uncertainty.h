// Standard uncertainties (s.u.s) of a cell: the crystallographic notation
// 5.4307(3), the rounding of a written value, and the covariance of a cell's
// six values that the analysis judges the candidate lattices with (see
// analyse() in analysis.h).
#pragma once

#include <array>
#include <optional>
#include <string>
#include <string_view>

#include "korvex/analysis.h"

namespace korvex {

// A number written in the notation value(s.u.): 5.4307(3) is 5.4307 with
// s.u. 0.0003, 93.25(12) is 93.25 with s.u. 0.12, 1.5e2(3) is 150 with s.u.
// 30.  `value` is the text of the number without the bracket; `su` the s.u.
// in the bracket, in the units of the value (nothing without a bracket);
// `rounding` half a unit of the last written digit over sqrt 3, the s.u.
// of the rounding of the value alone.
struct WrittenNumber {
  std::string_view value;
  std::optional<double> su;
  double rounding = 0.0;
};
// Nothing for a bracket that does not hold one to nine decimal digits, or
// that does not end the text, or for a text whose number has no digit.
std::optional<WrittenNumber> read_written_number(std::string_view text);

// The rounding s.u. of a value given as a number: half a unit of the last
// digit of its shortest decimal text, over sqrt 3 (90.0 is "90": 0.289).
double rounding_su(double value);

// The s.u.s given to the values written without one (korvex --su): the
// edges' relative to the edge, the angles' in degrees.
struct DefaultSu {
  double edge = 0.0;   // relative, from 0 to limits::max_default_edge_su
  double angle = 0.0;  // degrees, from 0 to limits::max_default_angle_su
};
namespace limits {
inline constexpr double max_default_edge_su = 0.1;
inline constexpr double max_default_angle_su = 10.0;
}  // namespace limits
// Whether both are within their limits (and finite).
bool default_su_within_limits(const DefaultSu& su);

// The s.u.s of a cell's six values as written: the s.u. in the bracket
// (nothing where there is none) and the rounding of each value.
struct WrittenSu {
  std::array<std::optional<double>, 6> su = {};
  Cell rounding = {};
  bool any() const;  // whether some value was written with an s.u.
};

// The covariance of a cell's values, with an s.u. for each value: the one
// written, when it is above 0; the rounding of the value for one written
// with s.u. 0; for a value written without one, the default s.u. when
// there is one, else its rounding.  An edge written as 0 (b = a, c = b)
// takes the s.u. of the edge it copies.  Nothing when no value has an s.u.
// and no default is given: the cell is then judged by the tolerance.
std::optional<CellCovariance> cell_covariance(const Cell& cell, const WrittenSu& written,
                                              const std::optional<DefaultSu>& defaults);

// The diagonal covariance of six s.u.s.
CellCovariance covariance_of_su(const Cell& su);

// What is wrong with a covariance that analyse() refuses; empty when
// nothing is.  The checks: finite, symmetric, no negative variance, and
// positive definite once each value of variance 0 has taken the variance
// of its rounding (rounding_su of the value, after the defaults of
// with_defaults).
std::string covariance_fault(const Cell& cell, const CellCovariance& covariance);

}  // namespace korvex
