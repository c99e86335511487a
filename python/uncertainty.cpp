// The standard uncertainties of the module's arguments: cell values written
// with their s.u. ("5.4307(3)"), su= as six s.u.s or a 6x6 covariance,
// and the significance level alpha=.
#include <charconv>
#include <cmath>
#include <string>

#include "korvex/uncertainty.h"
#include "module.h"

namespace korvex::python {

namespace {

// The order a, b, c, alpha, beta, gamma matches the cell's values and the rows and columns of a
// covariance, so an index here names the same value everywhere.
constexpr std::array<const char*, 6> value_names = {"a", "b", "c", "alpha", "beta", "gamma"};

// A sequence as a tuple of its items, taken as it is now (see tuple_of);
// nothing for what is no sequence.
std::optional<py::object> fast_sequence(const py::handle& value) {
  // Text and bytes pass PySequence_Check, so they are refused first; otherwise a string would be
  // taken as a sequence of its characters.
  if (py::isinstance<py::str>(value) || py::isinstance<py::bytes>(value) || !PySequence_Check(value.ptr()))
    return std::nullopt;
  std::optional<py::tuple> items = tuple_of(value);
  if (!items) return std::nullopt;
  return py::object(std::move(*items));
}

// A number of an s.u. or a covariance: a float of any finite value.
double su_number(const std::string& named, const py::handle& value) {
  if (py::isinstance<py::str>(value) || py::isinstance<py::bytes>(value) || PyBool_Check(value.ptr()))
    throw py::type_error(named + repr_text(value) + " is not a number");
  const double number = PyFloat_AsDouble(value.ptr());
  // PyFloat_AsDouble reports failure as -1.0 with an error set, so a real -1.0 is told apart by
  // PyErr_Occurred; the Python error is cleared so the type_error replaces it.
  if (number == -1.0 && PyErr_Occurred()) {
    PyErr_Clear();
    throw py::type_error(named + repr_text(value) + " is not a number");
  }
  return number;
}

}  // namespace

GivenCell given_cell_argument(const py::handle& value, korvex::Precision precision, const std::string& named) {
  GivenCell given;
  // Only lists and tuples are searched for text items; any other value goes straight to
  // cell_argument.
  const std::optional<py::object> items =
      PyList_Check(value.ptr()) || PyTuple_Check(value.ptr()) ? fast_sequence(value) : std::nullopt;
  bool written = false;
  // A sequence that is not six long falls through to cell_argument, which reports it there.
  if (items && PySequence_Fast_GET_SIZE(items->ptr()) == 6) {
    PyObject** item = PySequence_Fast_ITEMS(items->ptr());
    for (std::size_t k = 0; k < 6; ++k) written = written || PyUnicode_Check(item[k]);
  }
  if (!written) {
    given.cell = cell_argument(value, precision, named);
    // With no s.u. written, each value's s.u. is only the rounding that korvex::rounding_su
    // derives from it.
    for (std::size_t k = 0; k < 6; ++k) given.su.rounding[k] = korvex::rounding_su(given.cell[k]);
    return given;
  }
  // Text values in the notation of the korvex command, numbers as they are.
  PyObject** item = PySequence_Fast_ITEMS(items->ptr());
  korvex::Cell values{};
  for (std::size_t k = 0; k < 6; ++k) {
    const py::handle v(item[k]);
    const std::string name = named + value_names[k] + " = ";
    // A number among text values is checked alone: it sits at its own place in a list whose other
    // five places are 1.0, so the check can only fail on this item.
    if (!PyUnicode_Check(item[k])) {
      py::list one;
      for (std::size_t j = 0; j < 6; ++j) one.append(j == k ? v : py::float_(1.0));
      values[k] = cell_values(named, one)[k];
      given.su.rounding[k] = korvex::rounding_su(values[k]);
      continue;
    }
    const std::string text = v.cast<std::string>();
    const std::optional<korvex::WrittenNumber> number = korvex::read_written_number(text);
    double parsed = 0.0;
    bool ok = false;
    if (number) {
      std::string_view digits = number->value;
      // std::from_chars refuses a leading '+', so it is dropped first.
      if (!digits.empty() && digits.front() == '+') digits.remove_prefix(1);
      const char* end = digits.data() + digits.size();
      // With single precision the text is read as a float and then widened, so the value matches a
      // float reading; ok needs every digit used, no range error and some digits.
      if (precision == korvex::Precision::single_precision) {
        float f = 0.0f;
        const std::from_chars_result r = std::from_chars(digits.data(), end, f);
        ok = r.ptr == end && r.ec == std::errc() && !digits.empty();
        parsed = static_cast<double>(f);
      } else {
        const std::from_chars_result r = std::from_chars(digits.data(), end, parsed);
        ok = r.ptr == end && r.ec == std::errc() && !digits.empty();
      }
    }
    if (!ok)
      throw py::value_error(name + repr_text(v) + " is not a number (an s.u. is written in brackets of digits: "
                            "'5.4307(3)')");
    values[k] = parsed;
    given.su.su[k] = number->su;
    given.su.rounding[k] = number->rounding;
  }
  py::list checked;
  for (const double x : values) checked.append(py::float_(x));
  // The parsed values pass through cell_argument once more, so the whole cell is checked the same
  // way a plain numeric cell is.
  given.cell = cell_argument(checked, precision, named);
  return given;
}

std::optional<korvex::CellCovariance> covariance_argument(const py::handle& su, const GivenCell& given) {
  // With no su=, the covariance comes only from the written or rounding s.u.s.
  if (su.is_none()) return korvex::cell_covariance(given.cell, given.su, std::nullopt);
  // An object with tolist() is turned into nested lists first, and list() then gives its rows as
  // one sequence.
  const std::optional<py::object> rows = fast_sequence(py::module_::import("builtins").attr("list")(
      py::hasattr(su, "tolist") ? su.attr("tolist")() : py::reinterpret_borrow<py::object>(su)));
  if (!rows || PySequence_Fast_GET_SIZE(rows->ptr()) != 6)
    throw py::value_error("su: six s.u.s or a 6x6 covariance of a, b, c, alpha, beta, gamma expected, " +
                          repr_text(su) + " given");
  PyObject** item = PySequence_Fast_ITEMS(rows->ptr());
  // The first item decides the form: a number means six s.u.s, a sequence means a 6x6 covariance.
  if (!fast_sequence(item[0])) {
    // Six s.u.s: above 0, or 0 for the rounding of the value.
    korvex::WrittenSu written = given.su;
    for (std::size_t k = 0; k < 6; ++k) {
      const double s = su_number(std::string("su: ") + value_names[k] + " = ", item[k]);
      // The negated test also refuses NaN, which fails every comparison.
      if (!(s >= 0.0) || !std::isfinite(s))
        throw py::value_error(std::string("su: ") + value_names[k] + " = " + repr_text(item[k]) +
                              " is not an s.u. (at least 0, finite)");
      written.su[k] = s;
    }
    return korvex::cell_covariance(given.cell, written, std::nullopt);
  }
  korvex::CellCovariance c{};
  for (std::size_t i = 0; i < 6; ++i) {
    const std::optional<py::object> row = fast_sequence(item[i]);
    if (!row || PySequence_Fast_GET_SIZE(row->ptr()) != 6)
      throw py::value_error("su: row " + std::to_string(i) + " of the covariance is not six numbers");
    PyObject** values = PySequence_Fast_ITEMS(row->ptr());
    for (std::size_t j = 0; j < 6; ++j)
      c[i][j] = su_number("su[" + std::to_string(i) + "][" + std::to_string(j) + "]: ", values[j]);
  }
  // covariance_fault checks the matrix against the cell; an empty text means no fault.
  const std::string fault = korvex::covariance_fault(given.cell, c);
  if (!fault.empty()) throw py::value_error("su: " + fault);
  return c;
}

double alpha_argument(const py::handle& value) {
  // The range rule for alpha is kept in settings_fault, so it is checked on otherwise default
  // settings and only the alpha fault is reported.
  korvex::Settings s;
  s.alpha = su_number("alpha: ", value);
  if (korvex::settings_fault(s) == korvex::SettingsFault::alpha)
    throw py::value_error("alpha: " + repr_text(value) + " is out of range (above 0, below 1)");
  return s.alpha;
}

}  // namespace korvex::python
