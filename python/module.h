// The pieces of the compiled module `korvex._korvex` that its binding files
// share: the arguments as the functions take them, the values handed to
// Python, one result, and the function that binds each topic.  The module is
// the engine of the package `korvex` (python/korvex/), which holds the
// public names, their documentation and types, and the result classes; a
// result crosses over as the library's result, whose parts come from its
// JSON text, the one schema of a result.
//   arguments.cpp  numbers, cells (sequences and cell objects), letters,
//                  tolerances, precision, paths
//   results.cpp    one result: its headline, its JSON, the reader of its data
//   summary.cpp    summary files: read_summary, analyse_summary
//   batch.cpp      analyse_many and its columns
//   group.cpp      group: the solutions grouped by lattice
//   module.cpp     the module: analyse, the version
#pragma once

#include <pybind11/numpy.h>
#include <pybind11/pybind11.h>

#include <array>
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "korvex/analysis.h"
#include "korvex/group.h"
#include "korvex/json.h"
#include "korvex/summary.h"
#include "korvex/uncertainty.h"

namespace korvex::python {

namespace py = pybind11;

// ---------------------------------------------------------------------------
// Values handed to Python

// The values of a result as Python sees them: a double as it is; a number
// of the single-precision analysis as the double of its shortest decimal
// text, the number the JSON output carries (7.04, not 7.039999961853027).
// Every column of the module takes its reals from here.  The numbers of one result repeat (90, 0.5, the edges), so those of
// a single-precision result are remembered; one object serves one thread.
class Reals {
 public:
  explicit Reals(bool single);
  double operator()(double value) const { return single_ && std::isfinite(value) ? shortest(value) : value; }

 private:
  double shortest(double value) const;
  bool single_;
  static constexpr std::size_t remembered = 256;
  mutable std::array<std::uint32_t, remembered> bits_;  // of the floats remembered; a NaN where none
  mutable std::array<double, remembered> values_;
};

inline bool single_precision(const korvex::Settings& settings) {
  return settings.precision == korvex::Precision::single_precision;
}

// Text of a summary record as its JSON string has it (korvex::utf8_text: a
// byte that is no UTF-8 is its Latin-1 character).
inline py::str record_text(std::string_view text) { return py::str(korvex::utf8_text(text)); }

std::string trimmed_title(const std::string& title);

// ---------------------------------------------------------------------------
// Arguments (arguments.cpp): the checks and words of the korvex command,
// with the names of the arguments of the Python functions.  Each message
// starts with what it is about ("cell: ", "cells[3]: ", "crit: ").

// The repr of a value for a message: at most korvex::kQuotedCharacters
// characters of it, then their count.
std::string repr_text(const py::handle& value);

korvex::Precision precision_argument(const py::handle& value);
// True or False (numpy's too), nothing else.
bool flag_argument(const char* name, const py::handle& value);
// Whether `value` is True or False, Python's or numpy's.
bool truth_value(const py::handle& value);
// A whole number: anything operator.index takes (an int, numpy's integers)
// but True and False; nothing for what is none (or raises on the error of
// its __index__ other than TypeError).  `too_large`: beyond a long long.
std::optional<long long> whole_number(const py::handle& value, bool& too_large);
// The items of a sequence or iterable as a tuple of their own, whose items
// stay while Python code runs and changes the sequence; nothing (no error
// set) for what is neither.  The error of an iteration is raised on.
std::optional<py::tuple> tuple_of(const py::handle& items);
// ValueError, `named` first, for a numpy masked array with masked values;
// one without any is taken as its values.
void refuse_masked(const std::string& named, const py::handle& value);
// crit above 0 and at most 10 degrees, metr from 0 to crit.
// With supercells and subcells (when given), the largest indices of the
// derived lattices: whole numbers from 0 to 8.
// 'best', 'C' or 'I': the setting of a centred monoclinic result.
korvex::MonoclinicChoice monoclinic_argument(const py::handle& value);
korvex::Settings settings_argument(const py::handle& crit, const py::handle& metr,
                                   korvex::Precision precision, const py::handle& candidates,
                                   const py::handle& supercells = {}, const py::handle& subcells = {});
int derived_index_argument(const char* name, const py::handle& value);

// The six values of a cell: a sequence of six numbers, or a cell object of
// another library, one with `parameters` (an attribute or a method) or with
// `cellpar()`.  TypeError for what is none of these or holds what is no
// number, ValueError for another count of values.  A number too large even
// for a double is infinite, with its sign.  `named` starts each message.
korvex::Cell cell_values(const std::string& named, const py::handle& value);
// The same within the limits of the precision (ValueError outside them).
// `named` starts each message.
korvex::Cell cell_argument(const py::handle& value, korvex::Precision precision, const std::string& named = "cell: ");
// The grouping of solutions: index a whole number from 1 to 8, length_tol
// above 0 and at most 0.1, angle_tol above 0 and at most 10 degrees.
korvex::GroupSettings group_settings_argument(const py::handle& index, const py::handle& length_tol,
                                              const py::handle& angle_tol);
// A cell whose values may be text with their s.u. ("5.4307(3)"), and the
// s.u.s and roundings written (uncertainty.cpp); a cell of numbers as
// cell_argument takes it, each value with the rounding of its shortest
// decimal.
struct GivenCell {
  korvex::Cell cell{};
  korvex::WrittenSu su;
};
GivenCell given_cell_argument(const py::handle& value, korvex::Precision precision,
                              const std::string& named = "cell: ");
// The covariance of the cell from su=: None (the s.u.s written with the
// values, if any), six s.u.s (0: the rounding of the value) or a 6x6
// covariance; nothing where the cell has no s.u. at all.
std::optional<korvex::CellCovariance> covariance_argument(const py::handle& su, const GivenCell& given);
// alpha above 0 and below 1.
double alpha_argument(const py::handle& value);
// A centring letter, str or bytes: one of P A B C I F R; None is P.
char centring_argument(const std::string& named, const py::handle& value);

// The file name of a str, bytes or os.PathLike argument, as the system takes it.
std::string path_argument(const py::object& path);
[[noreturn]] void raise_os_error(int error, const std::string& path);

// ---------------------------------------------------------------------------
// One result (results.cpp), handed to Python as it is (the class Result),
// from which the package makes its korvex.Analysis

struct Result {
  // The analysis; empty for a summary record that could not be read.
  std::optional<korvex::Analysis> analysis;
  // Where it came from, for the results of analyse_summary.
  std::optional<korvex::SolutionSource> source;
  int line = 0;         // the line of an unreadable record
  std::string message;  // why that record could not be read
};

// A summary record with the line it was read from (summary.cpp).
struct Record {
  korvex::SummaryRecord fields;
  int line = 0;
};

// The analysis of a summary record as analyse_summary gives it: the cell
// and letter as the record has them, the record's line as its solution
// number, its title.
Result record_result(const korvex::SummaryRecord& record, int line, const korvex::Settings& settings);
// The JSON object of `korvex cell --json`, or for a result of a summary file
// its line of `korvex sum --json`.
std::string result_json(const Result& result, korvex::JsonOptions options = {});
// The same with every whole real written with its point ("90.0"): the data
// of a result, from which its parts and its dictionary are read.
std::string result_data(const Result& result);
// Python's objects of such a text (dicts, lists, a float for every real),
// and the JSON text of the command it stands for.
py::object members_of_data(std::string_view data);
std::string json_of_data(std::string_view data);

// The class Result (the headline of a result as properties, its JSON), and
// the readers of data texts.
void bind_results(py::module_& m);

void bind_summary(py::module_& m);
void bind_batch(py::module_& m);
// The cells of analyse_many as its (N, 6) float64 column (an array, an
// array-like or a sequence of cells), and its (N,) column of letters (one
// for all, or one per cell); numpy arrays (pybind11/numpy.h).
py::array cells_column(const py::handle& cells);
py::array letters_column(const py::handle& centring, py::ssize_t n);
void bind_group(py::module_& m);
void bind_characters(py::module_& m);

}  // namespace korvex::python
