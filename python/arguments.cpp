// The arguments of the module's functions: what each may be, and the
// messages for what it may not.
#include <cerrno>
#include <string>
#include <string_view>

#include "korvex/limits.h"
#include "korvex/quote.h"
#include "module.h"

namespace korvex::python {

namespace {

// A new reference; the Python error when there is none.
PyObject* owned_reference(PyObject* made) {
  if (made == nullptr) throw py::error_already_set();
  return made;
}

std::string number_text(double value) { return repr_text(py::float_(value)); }

constexpr std::array<const char*, 6> cell_names = {"a", "b", "c", "alpha", "beta", "gamma"};

// The words of a value out of the range of `setting`.
std::string out_of_range(korvex::Setting setting) { return korvex::out_of_range_text(setting, "crit"); }

// A complex number (a Python complex, numpy's complex scalars): no real,
// whatever its imaginary part.
bool complex_number(const py::handle& value) {
  if (PyComplex_Check(value.ptr())) return true;
  static const py::handle numbers = py::module_::import("numbers").release();
  static const py::handle complex_type = py::object(numbers.attr("Complex")).release();
  static const py::handle real_type = py::object(numbers.attr("Real")).release();
  const auto is = [&value](const py::handle& type) {
    const int answer = PyObject_IsInstance(value.ptr(), type.ptr());
    if (answer < 0) throw py::error_already_set();
    return answer == 1;
  };
  return is(complex_type) && !is(real_type);
}

// A number given as an argument, as a double.  Text, bytes, True and False
// (numpy's too), complex numbers and whatever has no float value are no
// number (TypeError).  `too_large` tells a number beyond even a double
// (10**400), whose value is then infinite with its sign.  `named` starts
// each message ("cell: a = ").
double read_number(const std::string& named, const py::handle& value, bool& too_large) {
  too_large = false;
  const auto not_a_number = [&] {
    return py::type_error(named + repr_text(value) + " " + std::string(korvex::kNotANumber));
  };
  if (PyFloat_CheckExact(value.ptr())) return PyFloat_AS_DOUBLE(value.ptr());
  if (py::isinstance<py::str>(value) || py::isinstance<py::bytes>(value) || truth_value(value))
    throw not_a_number();
  if (!PyFloat_Check(value.ptr()) && !PyLong_Check(value.ptr()) && complex_number(value))
    throw py::type_error(named + repr_text(value) + " is a complex number, not a real one");
  const double number = PyFloat_AsDouble(value.ptr());
  if (number == -1.0 && PyErr_Occurred()) {
    too_large = PyErr_ExceptionMatches(PyExc_OverflowError);
    PyErr_Clear();
    if (!too_large) throw not_a_number();
    return value < py::int_(0) ? -HUGE_VAL : HUGE_VAL;
  }
  return number;
}

// A tolerance: a number beyond a double is outside every range (ValueError,
// its text cut short).
double tolerance_argument(const std::string& named, const py::handle& value, const std::string& range) {
  bool too_large = false;
  const double number = read_number(named, value, too_large);
  if (too_large) {
    std::string text = repr_text(value);
    if (text.size() > 24) text = text.substr(0, 20) + "... (" + std::to_string(text.size()) + " characters)";
    throw py::value_error(named + text + " " + range);
  }
  return number;
}

constexpr const char* not_a_cell =
    "expected a sequence of six numbers a, b, c, alpha, beta, gamma, or a cell object with parameters or "
    "cellpar()";

// The attribute `name` of `value`; nothing when it has none (an
// AttributeError).  Any other error of the lookup, a property that raises,
// is raised on.
std::optional<py::object> attribute(const py::handle& value, const char* name) {
  PyObject* found = PyObject_GetAttrString(value.ptr(), name);
  if (found != nullptr) return py::reinterpret_steal<py::object>(found);
  if (!PyErr_ExceptionMatches(PyExc_AttributeError)) throw py::error_already_set();
  PyErr_Clear();
  return std::nullopt;
}

// The values of a cell object of another library: `parameters` as an
// attribute or a method (gemmi's UnitCell, cctbx's unit_cell) or `cellpar()`
// (ASE's Cell); nothing for an object that has neither.
std::optional<py::object> cell_object_values(const py::handle& value) {
  if (std::optional<py::object> parameters = attribute(value, "parameters")) {
    if (PyCallable_Check(parameters->ptr())) return (*parameters)();
    return parameters;
  }
  if (std::optional<py::object> cellpar = attribute(value, "cellpar")) return (*cellpar)();
  return std::nullopt;
}

}  // namespace

std::string repr_text(const py::handle& value) {
  const py::str text = py::repr(value);
  const Py_ssize_t length = PyUnicode_GetLength(text.ptr());
  if (length <= static_cast<Py_ssize_t>(korvex::kQuotedCharacters)) return text.cast<std::string>();
  const py::str start = text[py::slice(0, static_cast<py::ssize_t>(korvex::kQuotedCharacters), 1)];
  return start.cast<std::string>() + "... (" + std::to_string(length) + " characters)";
}

std::optional<py::tuple> tuple_of(const py::handle& items) {
  if (Py_TYPE(items.ptr())->tp_iter == nullptr && !PySequence_Check(items.ptr())) return std::nullopt;
  return py::reinterpret_steal<py::tuple>(owned_reference(PySequence_Tuple(items.ptr())));
}

void refuse_masked(const std::string& named, const py::handle& value) {
  if (PyList_Check(value.ptr()) || PyTuple_Check(value.ptr())) return;
  // No masked array where numpy.ma was never imported.
  PyObject* const ma = PyDict_GetItemString(PyImport_GetModuleDict(), "numpy.ma");
  if (ma == nullptr) return;
  const py::handle masked(ma);
  if (!masked.attr("isMaskedArray")(value).cast<bool>()) return;
  if (masked.attr("getmaskarray")(value).attr("any")().cast<bool>())
    throw py::value_error(named + "a masked array with masked values: fill or drop them first");
}

bool truth_value(const py::handle& value) {
  if (PyBool_Check(value.ptr())) return true;
  const std::string_view type = Py_TYPE(value.ptr())->tp_name;
  return type == "numpy.bool_" || type == "numpy.bool";
}

std::optional<long long> whole_number(const py::handle& value, bool& too_large) {
  too_large = false;
  if (truth_value(value)) return std::nullopt;
  PyObject* index = PyNumber_Index(value.ptr());
  if (index == nullptr) {
    if (!PyErr_ExceptionMatches(PyExc_TypeError)) throw py::error_already_set();
    PyErr_Clear();
    return std::nullopt;
  }
  const py::object whole = py::reinterpret_steal<py::object>(index);
  int overflow = 0;
  const long long n = PyLong_AsLongLongAndOverflow(whole.ptr(), &overflow);
  if (n == -1 && PyErr_Occurred()) throw py::error_already_set();
  too_large = overflow != 0;
  return n;
}

korvex::Precision precision_argument(const py::handle& value) {
  if (!py::isinstance<py::str>(value))
    throw py::type_error("precision: " + repr_text(value) + " is not 'double' or 'single'");
  const std::string text = value.cast<std::string>();
  if (text == "double") return korvex::Precision::double_precision;
  if (text == "single") return korvex::Precision::single_precision;
  throw py::value_error("precision: " + repr_text(value) + " is not 'double' or 'single'");
}

bool flag_argument(const char* name, const py::handle& value) {
  if (!truth_value(value))
    throw py::type_error(std::string(name) + ": " + repr_text(value) + " is not True or False");
  return PyObject_IsTrue(value.ptr()) == 1;
}

int derived_index_argument(const char* name, const py::handle& value) {
  bool overflow = false;
  const std::optional<long long> n = whole_number(value, overflow);
  if (!n)
    throw py::type_error(std::string(name) + ": " + repr_text(value) + " " + std::string(korvex::kNotAWholeNumber));
  if (overflow || !korvex::within_range(korvex::Setting::supercells, static_cast<double>(*n)))
    throw py::value_error(std::string(name) + ": " + repr_text(value) + " " + out_of_range(korvex::Setting::supercells));
  return static_cast<int>(*n);
}

korvex::MonoclinicChoice monoclinic_argument(const py::handle& value) {
  if (py::isinstance<py::str>(value)) {
    const std::string text = value.cast<std::string>();
    if (text == "best") return korvex::MonoclinicChoice::best;
    if (text == "C") return korvex::MonoclinicChoice::C;
    if (text == "I") return korvex::MonoclinicChoice::I;
    throw py::value_error("monoclinic: " + repr_text(value) + " is not 'best', 'C' or 'I'");
  }
  throw py::type_error("monoclinic: " + repr_text(value) + " is not 'best', 'C' or 'I'");
}

korvex::Settings settings_argument(const py::handle& crit_value, const py::handle& metr_value,
                                   korvex::Precision precision, const py::handle& candidates,
                                   const py::handle& supercells, const py::handle& subcells) {
  korvex::Settings settings;
  if (supercells) settings.supercells = derived_index_argument("supercells", supercells);
  if (subcells) settings.subcells = derived_index_argument("subcells", subcells);
  settings.crit = tolerance_argument("crit: ", crit_value, out_of_range(korvex::Setting::crit));
  settings.metr = tolerance_argument("metr: ", metr_value, out_of_range(korvex::Setting::metr));
  settings.precision = precision;
  settings.candidates = flag_argument("candidates", candidates);
  switch (korvex::settings_fault(settings)) {
    case korvex::SettingsFault::crit:
      throw py::value_error("crit: " + number_text(settings.crit) + " " + out_of_range(korvex::Setting::crit));
    case korvex::SettingsFault::metr:
      throw py::value_error("metr: " + number_text(settings.metr) + " " + out_of_range(korvex::Setting::metr));
    case korvex::SettingsFault::supercells:
    case korvex::SettingsFault::subcells:  // refused above
    case korvex::SettingsFault::alpha:     // the default here; the callers that take alpha check it
    case korvex::SettingsFault::none:
      break;
  }
  return settings;
}

korvex::Cell cell_values(const std::string& named, const py::handle& value) {
  py::object items;
  if (PyList_Check(value.ptr()) || PyTuple_Check(value.ptr())) {
    items = py::reinterpret_borrow<py::object>(value);
  } else if (py::isinstance<py::str>(value) || py::isinstance<py::bytes>(value)) {
    throw py::type_error(named + not_a_cell);
  } else if (auto values = cell_object_values(value)) {
    // Checked for before a sequence: ASE's Cell is also a sequence, of its three axes.
    items = std::move(*values);
  } else if (PySequence_Check(value.ptr())) {
    items = py::reinterpret_borrow<py::object>(value);
  } else {
    throw py::type_error(named + not_a_cell);
  }
  refuse_masked(named, items);
  // The values are read from a tuple of their own: reading them runs Python
  // code (__float__), which may change the sequence given.
  const std::optional<py::tuple> values = tuple_of(items);
  if (!values) throw py::type_error(named + not_a_cell);
  const Py_ssize_t count = PyTuple_GET_SIZE(values->ptr());
  if (count != 6)
    throw py::value_error(named + "6 values expected (a, b, c, alpha, beta, gamma), " +
                          std::to_string(count) + " given");
  korvex::Cell cell{};
  for (std::size_t k = 0; k < 6; ++k) {
    bool too_large = false;
    cell[k] = read_number(named + cell_names[k] + " = ", PyTuple_GET_ITEM(values->ptr(), static_cast<Py_ssize_t>(k)),
                          too_large);
  }
  return cell;
}

// Six numbers within the limits of the precision once a zero b or c has
// taken the edge before it: edges above 0 and angles above 0 and below 180
// degrees in double precision, edges from 0.01 to 150 Angstrom and angles up
// to 180 degrees in single.  A value too small for single precision is not
// zero, and takes no default: the single-precision limits refuse it.
korvex::Cell cell_argument(const py::handle& value, korvex::Precision precision, const std::string& named) {
  const korvex::Cell cell = cell_values(named, value);
  const int outside = korvex::first_value_outside_limits(cell, precision);
  if (outside >= 0) {
    const auto k = static_cast<std::size_t>(outside);
    const korvex::CellPart part = k < 3 ? korvex::CellPart::edge : korvex::CellPart::angle;
    throw py::value_error(named + cell_names[k] + " = " + number_text(cell[k]) + " " +
                          korvex::outside_limits_text(part, precision));
  }
  return cell;
}

korvex::GroupSettings group_settings_argument(const py::handle& index, const py::handle& length_tol,
                                              const py::handle& angle_tol) {
  korvex::GroupSettings g;
  bool overflow = false;
  const std::optional<long long> n = whole_number(index, overflow);
  if (!n) throw py::type_error("index: " + repr_text(index) + " " + std::string(korvex::kNotAWholeNumber));
  if (overflow || !korvex::within_range(korvex::Setting::group_index, static_cast<double>(*n)))
    throw py::value_error("index: " + repr_text(index) + " " + out_of_range(korvex::Setting::group_index));
  g.index = static_cast<int>(*n);
  g.length_tol = tolerance_argument("length_tol: ", length_tol, out_of_range(korvex::Setting::length_tol));
  if (korvex::group_settings_fault(g) == korvex::GroupSettingsFault::length_tol)
    throw py::value_error("length_tol: " + number_text(g.length_tol) + " " + out_of_range(korvex::Setting::length_tol));
  g.angle_tol = tolerance_argument("angle_tol: ", angle_tol, out_of_range(korvex::Setting::angle_tol));
  if (korvex::group_settings_fault(g) == korvex::GroupSettingsFault::angle_tol)
    throw py::value_error("angle_tol: " + number_text(g.angle_tol) + " " + out_of_range(korvex::Setting::angle_tol));
  return g;
}

char centring_argument(const std::string& named, const py::handle& value) {
  if (value.is_none()) return 'P';
  if (!py::isinstance<py::str>(value) && !py::isinstance<py::bytes>(value))
    throw py::type_error(named + repr_text(value) + " is not a letter");
  const std::string letter = value.cast<std::string>();
  if (!korvex::parse_centring(letter)) throw py::value_error(named + korvex::centring_letter_fault(repr_text(value)));
  return letter[0];
}

// The system's names end at a NUL byte, so one inside the name is refused,
// as open() does, rather than cutting the name short.
std::string path_argument(const py::object& path) {
  std::string name = py::module_::import("os").attr("fsencode")(path).cast<std::string>();
  if (name.find('\0') != std::string::npos) throw py::value_error("path: embedded null byte");
  return name;
}

[[noreturn]] void raise_os_error(int error, const std::string& path) {
  errno = error;
  PyErr_SetFromErrnoWithFilename(PyExc_OSError, path.c_str());
  throw py::error_already_set();
}

}  // namespace korvex::python
