// The Python module `korvex`: the library's analysis for scripts and
// notebooks.  A result's dictionary is the JSON object of the library's own
// writer, read back, so a script sees exactly what `korvex cell --json` and
// `korvex sum --json` print; its attributes are the same values, chosen by
// the writer's rules and words.
#include <pybind11/pybind11.h>

#include <array>
#include <cerrno>
#include <charconv>
#include <cmath>
#include <deque>
#include <limits>
#include <memory>
#include <mutex>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "korvex/analysis.h"
#include "korvex/json.h"
#include "korvex/summary.h"
#include "korvex/lines.h"

namespace py = pybind11;

namespace {

// ---------------------------------------------------------------------------
// Values handed to Python: the JSON writer's values, member for member

// A single-precision value as the Python float of its shortest decimal text,
// the number the JSON output carries (7.04, not 7.039999961853027); None
// where the JSON has null (a value that is not finite).
double shortest_decimal(float value) {
  char text[32];
  const auto written = std::to_chars(text, text + sizeof text, value);
  double result = 0.0;
  std::from_chars(text, written.ptr, result);
  return result;
}

// The reals of one result as Python floats: a double as it is, a number of
// the single-precision analysis as its shortest decimal; None where the JSON
// has null (a value that is not finite).
struct Reals {
  bool single = false;
  explicit Reals(const korvex::Analysis& a) : single(a.settings.precision == korvex::Precision::single_precision) {}
  explicit Reals(bool s) : single(s) {}

  py::object real(double value) const {
    if (!std::isfinite(value)) return py::none();
    return py::float_(single ? shortest_decimal(static_cast<float>(value)) : value);
  }
  template <class T, std::size_t N>
  py::tuple reals(const std::array<T, N>& values) const {
    py::tuple out(N);
    for (std::size_t i = 0; i < N; ++i) out[i] = real(static_cast<double>(values[i]));
    return out;
  }
  py::tuple matrix(const korvex::Matrix& m) const {
    py::tuple out(3);
    for (std::size_t i = 0; i < 3; ++i) out[i] = reals(m[i]);
    return out;
  }
};

// The numbers of a summary record: the decimals of the file, read as doubles.
const Reals record_reals(false);

py::tuple ints(const korvex::Row& row) { return py::make_tuple(row[0], row[1], row[2]); }

py::tuple axis_numbers(const std::vector<int>& numbers) {
  py::tuple out(numbers.size());
  for (std::size_t i = 0; i < numbers.size(); ++i) out[i] = numbers[i];
  return out;
}

// Text of a summary record as its JSON string has it (korvex::utf8_text: a
// byte that is no UTF-8 is its Latin-1 character), so that an attribute
// equals its member of to_dict() whatever the bytes of the file.
py::str record_text(std::string_view text) { return py::str(korvex::utf8_text(text)); }

py::object text_or_none(bool present, const std::string& text) {
  if (!present) return py::none();
  return record_text(text);
}

// ---------------------------------------------------------------------------
// Parts of a result: small read-only records, one Python class each

struct Field {
  const char* name;
  const char* doc;
};

// The tag keeps the C++ types of the classes apart.
template <int Tag>
struct Part {
  py::tuple values;  // in the order of the class's fields
};

// "Name(a=1, b='x')" over the given attributes, leaving out those that are None.
std::string repr_of(const char* class_name, const std::vector<std::pair<const char*, py::object>>& shown) {
  std::string text = std::string(class_name) + "(";
  bool first = true;
  for (const auto& [name, value] : shown) {
    if (value.is_none()) continue;
    if (!first) text += ", ";
    first = false;
    text += name;
    text += "=";
    text += py::repr(value).cast<std::string>();
  }
  return text + ")";
}

template <int Tag>
void bind_part(py::module_& m, const char* name, const char* doc, const std::vector<Field>& fields,
               const std::vector<std::string>& shown) {
  py::class_<Part<Tag>> cls(m, name, doc);
  std::vector<std::pair<std::string, std::size_t>> shown_places;
  for (std::size_t i = 0; i < fields.size(); ++i) {
    cls.def_property_readonly(
        fields[i].name, [i](const Part<Tag>& part) -> py::object { return part.values[i]; }, fields[i].doc);
    for (const std::string& wanted : shown)
      if (wanted == fields[i].name) shown_places.emplace_back(wanted, i);
  }
  const std::string class_name = name;
  cls.def("__repr__", [class_name, shown_places](const Part<Tag>& part) {
    std::vector<std::pair<const char*, py::object>> items;
    for (const auto& [field, place] : shown_places) items.emplace_back(field.c_str(), part.values[place]);
    return repr_of(class_name.c_str(), items);
  });
  cls.def(
      "__eq__",
      [](const Part<Tag>& part, const py::object& other) -> py::object {
        if (!py::isinstance<Part<Tag>>(other)) return py::reinterpret_borrow<py::object>(Py_NotImplemented);
        return py::bool_(part.values.equal(other.cast<const Part<Tag>&>().values));
      },
      py::is_operator());
  cls.attr("__hash__") = py::none();
}

enum PartTag { input_tag, primitive_tag, reduced_tag, axis_tag, pass_tag, candidate_tag };

const std::vector<Field> input_fields = {
    {"centring", "The centring letter the cell was given with."},
    {"cell", "The cell as analysed (zeros replaced by their defaults): a, b, c, alpha, beta, gamma."},
    {"volume", "Its volume in cubic Angstrom; None when the analysis stopped before it."},
};

const std::vector<Field> primitive_fields = {
    {"cell", "The primitive cell: a, b, c, alpha, beta, gamma."},
    {"volume", "Its volume in cubic Angstrom."},
};

const std::vector<Field> reduced_fields = {
    {"cell", "The Niggli reduced cell: a, b, c, alpha, beta, gamma."},
    {"volume", "Its volume in cubic Angstrom."},
    {"from_input", "The reduced axes in terms of the input axes: three rows, one per new axis."},
};

const std::vector<Field> axis_fields = {
    {"direct", "The direct lattice row [u v w] of the axis, in the reduced cell."},
    {"reciprocal", "The reciprocal lattice row (h k l) parallel to it."},
    {"length", "The length of the direct row in Angstrom."},
    {"dot", "|u.h| + |v.k| + |w.l|: 1 or 2."},
    {"delta", "The angle between the two rows in degrees: how far the axis is from exact."},
};

const std::vector<Field> pass_fields = {
    {"axes", "How many two-fold axes the pass classified."},
    {"system", "The crystal system the pass found (None when it found none)."},
    {"lattice", "The Bravais symbol the pass found, or None when the axes do not form that lattice."},
    {"metrical", "True when the figure of merit is within the metrical limit, False for pseudo symmetry."},
    {"fom", "The figure of merit: the largest delta of the axes used, in degrees."},
    {"cell", "The conventional cell: a, b, c, alpha, beta, gamma."},
    {"volume", "Its volume in cubic Angstrom."},
    {"from_input", "The conventional axes in terms of the input axes."},
    {"to_input", "The input axes in terms of the conventional axes (the inverse of from_input)."},
    {"failed", "Why the pass found no lattice; None when it found one."},
};

const std::vector<Field> candidate_fields = {
    {"lattice", "The Bravais symbol of the candidate."},
    {"max_delta", "The largest delta among its axes, in degrees (0 for aP)."},
    {"axes", "The numbers of its axes in Analysis.axes, counted from 1."},
    {"cell", "Its conventional cell: a, b, c, alpha, beta, gamma."},
    {"volume", "Its volume in cubic Angstrom."},
    {"from_input", "The conventional axes in terms of the input axes."},
    {"to_input", "The input axes in terms of the conventional axes."},
    {"ideal_cell", "The symmetry-exact cell: the metric averaged over the lattice's rotations."},
};

py::object axis_part(const korvex::Axis& axis, const Reals& r) {
  return py::cast(Part<axis_tag>{py::make_tuple(ints(axis.direct), ints(axis.reciprocal), r.real(axis.length),
                                                axis.dot, r.real(axis.delta))});
}

py::object pass_part(const korvex::Pass& pass, const Reals& r) {
  if (!pass.succeeded) {
    const py::object none = py::none();
    return py::cast(Part<pass_tag>{py::make_tuple(pass.axes_used, none, none, none, none, none, none, none,
                                                  none, korvex::pass_failure(pass))});
  }
  return py::cast(Part<pass_tag>{py::make_tuple(pass.axes_used, std::string(korvex::system_name(pass.system)),
                                                pass.lattice(), pass.metrical, r.real(pass.fom),
                                                r.reals(pass.cell), r.real(pass.volume), r.matrix(pass.from_input),
                                                r.matrix(pass.to_input), py::none())});
}

py::object candidate_part(const korvex::Candidate& candidate, const Reals& r) {
  return py::cast(Part<candidate_tag>{
      py::make_tuple(candidate.lattice(), r.real(candidate.max_delta), axis_numbers(candidate.axes),
                     r.reals(candidate.cell), r.real(candidate.volume), r.matrix(candidate.from_input),
                     r.matrix(candidate.to_input), r.reals(candidate.ideal_cell))});
}

// ---------------------------------------------------------------------------
// One result

// The members of the JSON object come from the library's writer; the
// attributes are the same values, chosen by the same rules (what the
// analysis reached, the words of the writer) without the detour through text.
struct Analysis {
  // The analysis; empty for a summary record that could not be read.
  std::optional<korvex::Analysis> result;
  // Where it came from, for the results of analyse_summary.
  std::optional<korvex::SolutionSource> source;
  int line = 0;         // the line of an unreadable record
  std::string message;  // why that record could not be read

  std::string json() const {
    if (!result) return korvex::unreadable_json(source ? source->solution : 0, line, message);
    return korvex::to_json(*result, source ? &*source : nullptr);
  }

  py::dict to_dict() const { return py::module_::import("json").attr("loads")(json()); }

  std::string status() const {
    return result ? std::string(korvex::status_name(result->status)) : std::string("unreadable");
  }

  py::object message_value() const {
    if (!result) return py::str(message);
    if (result->status == korvex::Status::analysed) return py::none();
    return py::str(korvex::status_message(*result));
  }

  py::object solution() const { return source ? py::object(py::int_(source->solution)) : py::none(); }
  py::object title() const { return text_or_none(source && result, source ? source->title : std::string()); }
  py::object line_value() const { return result ? py::none() : py::object(py::int_(line)); }

  korvex::Reached reached() const { return result ? korvex::reached(*result) : korvex::Reached{}; }

  Reals numbers() const { return result ? Reals(*result) : Reals(false); }

  py::object input() const {
    if (!result) return py::none();
    const Reals r = numbers();
    const py::object volume = reached().input_volume ? r.real(result->input_volume) : py::none();
    return py::cast(
        Part<input_tag>{py::make_tuple(record_text({&result->letter, 1}), r.reals(result->input), volume)});
  }

  py::object primitive() const {
    if (!reached().primitive) return py::none();
    const Reals r = numbers();
    return py::cast(
        Part<primitive_tag>{py::make_tuple(r.reals(result->primitive), r.real(result->primitive_volume))});
  }

  py::object reduced() const {
    if (!reached().reduced) return py::none();
    const Reals r = numbers();
    return py::cast(Part<reduced_tag>{py::make_tuple(r.reals(result->reduced), r.real(result->reduced_volume),
                                                     r.matrix(result->reduced_from_input))});
  }

  template <class Item>
  py::object tuple_of(const std::vector<Item>& items, py::object (*make)(const Item&, const Reals&)) const {
    if (!result) return py::none();
    if (!reached().reduced) return py::tuple();
    const Reals r = numbers();
    py::tuple out(items.size());
    for (std::size_t i = 0; i < items.size(); ++i) out[i] = make(items[i], r);
    return out;
  }

  py::object axes() const { return result ? tuple_of(result->axes, &axis_part) : py::none(); }
  py::object passes() const { return result ? tuple_of(result->passes, &pass_part) : py::none(); }

  py::object candidates() const {
    if (!result || result->candidates.empty()) return py::none();
    const Reals r = numbers();
    py::tuple out(result->candidates.size());
    for (std::size_t i = 0; i < result->candidates.size(); ++i)
      out[i] = candidate_part(result->candidates[i], r);
    return out;
  }

  // The last successful pass, where the JSON takes the result from.
  const korvex::Pass* outcome() const { return reached().reduced ? result->result() : nullptr; }

  py::object lattice() const {
    const korvex::Pass* pass = outcome();
    return pass ? py::object(py::str(pass->lattice())) : py::none();
  }
  py::object metrical() const {
    const korvex::Pass* pass = outcome();
    return pass ? py::object(py::bool_(pass->metrical)) : py::none();
  }
  py::object fom() const {
    const korvex::Pass* pass = outcome();
    return pass ? numbers().real(pass->fom) : py::none();
  }
  py::object cell() const {
    const korvex::Pass* pass = outcome();
    return pass ? py::object(numbers().reals(pass->cell)) : py::none();
  }
  py::object volume() const {
    const korvex::Pass* pass = outcome();
    return pass ? numbers().real(pass->volume) : py::none();
  }
  py::object from_input() const {
    const korvex::Pass* pass = outcome();
    return pass ? py::object(numbers().matrix(pass->from_input)) : py::none();
  }

  std::string repr() const {
    return repr_of("Analysis", {{"solution", solution()},
                                {"title", title()},
                                {"line", line_value()},
                                {"status", py::str(status())},
                                {"message", message_value()},
                                {"lattice", lattice()},
                                {"metrical", metrical()},
                                {"fom", fom()},
                                {"cell", cell()}});
  }
};

// ---------------------------------------------------------------------------
// Arguments

// The checks and words of the korvex command, with the names of the
// arguments of the Python functions.

std::string number_text(double value) { return py::repr(py::float_(value)).cast<std::string>(); }

constexpr std::array<const char*, 6> cell_names = {"a", "b", "c", "alpha", "beta", "gamma"};

// What each value may be, as the messages say it.
std::string outside_limits(korvex::CellPart part, korvex::Precision precision) {
  return "is outside the limits " + std::string(korvex::limits_text(part, precision));
}
constexpr const char* crit_range = "is out of range (above 0, at most 10 degrees)";
constexpr const char* metr_range = "is out of range (at least 0, at most crit)";

// A number given as an argument, as a double.  Text, bytes, True and False
// and whatever has no float value are no number (TypeError); a number too
// large even for a double (10**400) is one outside every range (ValueError,
// its text cut short).  `named` starts each message ("cell: a = ").
double number_argument(const std::string& named, const py::handle& value, const std::string& range) {
  const auto not_a_number = [&] {
    return py::type_error(named + py::repr(value).cast<std::string>() + " is not a number");
  };
  if (py::isinstance<py::str>(value) || py::isinstance<py::bytes>(value) || PyBool_Check(value.ptr()))
    throw not_a_number();
  const double number = PyFloat_AsDouble(value.ptr());
  if (number == -1.0 && PyErr_Occurred()) {
    const bool too_large = PyErr_ExceptionMatches(PyExc_OverflowError);
    PyErr_Clear();
    if (!too_large) throw not_a_number();
    std::string text = py::repr(value).cast<std::string>();
    if (text.size() > 24) text = text.substr(0, 20) + "... (" + std::to_string(text.size()) + " characters)";
    throw py::value_error(named + text + " " + range);
  }
  return number;
}

// "double" or "single".
korvex::Precision precision_argument(const py::handle& value) {
  if (!py::isinstance<py::str>(value))
    throw py::type_error("precision: " + py::repr(value).cast<std::string>() + " is not 'double' or 'single'");
  const std::string text = value.cast<std::string>();
  if (text == "double") return korvex::Precision::double_precision;
  if (text == "single") return korvex::Precision::single_precision;
  throw py::value_error("precision: " + py::repr(value).cast<std::string>() + " is not 'double' or 'single'");
}

// Six numbers within the limits of the precision once a zero b or c has
// taken the edge before it: edges above 0 and angles above 0 and below 180
// degrees in double precision, edges from 0.01 to 150 Angstrom and angles up
// to 180 degrees in single.
korvex::Cell cell_argument(const py::handle& value, korvex::Precision precision) {
  if (py::isinstance<py::str>(value) || py::isinstance<py::bytes>(value) ||
      !py::isinstance<py::sequence>(value))
    throw py::type_error("cell: expected a sequence of six numbers a, b, c, alpha, beta, gamma");
  const py::sequence items = py::reinterpret_borrow<py::sequence>(value);
  if (items.size() != 6)
    throw py::value_error("cell: 6 values expected (a, b, c, alpha, beta, gamma), " +
                          std::to_string(items.size()) + " given");
  korvex::Cell cell{};
  const auto part = [](std::size_t k) { return k < 3 ? korvex::CellPart::edge : korvex::CellPart::angle; };
  for (std::size_t k = 0; k < 6; ++k)
    cell[k] = number_argument(std::string("cell: ") + cell_names[k] + " = ", items[k],
                              outside_limits(part(k), precision));
  // A value too small for single precision is not zero, and takes no
  // default: the single-precision limits refuse it.
  const int outside = korvex::first_value_outside_limits(cell, precision);
  if (outside >= 0) {
    const auto k = static_cast<std::size_t>(outside);
    throw py::value_error(std::string("cell: ") + cell_names[k] + " = " + number_text(cell[k]) + " " +
                          outside_limits(part(k), precision));
  }
  return cell;
}

// The centring letter of a cell (str or bytes); None is P.
char centring_argument(const py::handle& value) {
  if (value.is_none()) return 'P';
  if (!py::isinstance<py::str>(value) && !py::isinstance<py::bytes>(value))
    throw py::type_error("centring: " + py::repr(value).cast<std::string>() + " is not a letter");
  const std::string letter = value.cast<std::string>();
  static constexpr std::string_view letters = "PABCIFR";
  if (letter.size() != 1 || letters.find(letter[0]) == std::string_view::npos)
    throw py::value_error("centring: '" + letter + "' is not one of P A B C I F R");
  return letter[0];
}

// crit above 0 and at most 10 degrees, metr from 0 to crit.
korvex::Settings settings_argument(const py::handle& crit_value, const py::handle& metr_value,
                                   korvex::Precision precision) {
  const double crit = number_argument("crit: ", crit_value, crit_range);
  const double metr = number_argument("metr: ", metr_value, metr_range);
  korvex::Settings settings;
  settings.crit = crit;
  settings.metr = metr;
  settings.precision = precision;
  switch (korvex::settings_fault(settings)) {
    case korvex::SettingsFault::crit:
      throw py::value_error("crit: " + number_text(crit) + " " + crit_range);
    case korvex::SettingsFault::metr:
      throw py::value_error("metr: " + number_text(metr) + " " + metr_range);
    case korvex::SettingsFault::none:
      break;
  }
  return settings;
}

// The file name of a str, bytes or os.PathLike argument, as the system takes
// it.  The system's names end at a NUL byte, so one inside the name is
// refused, as open() does, rather than cutting the name short.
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

// ---------------------------------------------------------------------------
// Summary files

// The records of a summary file, read one at a time by the library's line
// reader: only the columns a record uses are kept, and a read failure ends the
// records before the one it interrupted.
class SummaryLines {
 public:
  // Opening may wait (a pipe, a slow file system); other threads run meanwhile.
  explicit SummaryLines(std::string path) : path_(std::move(path)) {
    int error = 0;
    {
      py::gil_scoped_release unlocked;
      std::optional<korvex::FileBytes> file = korvex::FileBytes::open(path_, error);
      if (file) lines_.emplace(std::move(*file), korvex::kSummaryColumnsKept);
    }
    if (error) raise_os_error(error, path_);
  }
  SummaryLines(const SummaryLines&) = delete;
  SummaryLines& operator=(const SummaryLines&) = delete;

  // The next record without its end of line, valid until the next call;
  // false at the end of the file or on a read error (see error()).
  bool next(std::string_view& line) {
    if (!lines_) return false;
    try {
      if (lines_->next(line_)) {
        ++number_;
        line = line_;
        return true;
      }
    } catch (const korvex::ReadError& failure) {
      error_ = failure.error;
    }
    lines_.reset();  // closes the file
    return false;
  }

  int number() const { return number_; }  // of the record last read, from 1
  int error() const { return error_; }
  const std::string& path() const { return path_; }

 private:
  std::string path_;
  std::optional<korvex::LineReader<korvex::FileBytes>> lines_;
  std::string line_;
  int number_ = 0;
  int error_ = 0;
};

// Why a record cannot be read, in the words of `korvex sum`.
constexpr std::string_view unreadable_reason = "a field does not hold what the summary format asks for";

std::string trimmed_title(const std::string& title) {
  const std::size_t end = title.find_last_not_of(' ');
  return end == std::string::npos ? std::string() : title.substr(0, end + 1);
}

// A summary record with the line it was read from.
struct Record {
  korvex::SummaryRecord fields;
  int line = 0;
};

// How many results one pass without the interpreter lock prepares: enough to
// make the lock's cost vanish, few enough to keep the memory small.
constexpr std::size_t batch_size = 64;

// Shared by the two iterators: a file worked through in batches with the
// interpreter lock released, the batch handed out one item at a time.  One
// iterator may serve several threads; they take turns through a mutex, which
// is never waited for while holding the interpreter lock.
template <class Item, class Derived>
class BatchIterator {
 public:
  explicit BatchIterator(std::string path) : lines_(std::move(path)) {}

  // The file's name for messages, bytes that are no text escaped.
  std::string name() const {
    const py::str decoded = py::module_::import("os").attr("fsdecode")(py::bytes(lines_.path()));
    return decoded.attr("encode")("utf-8", "backslashreplace").cast<std::string>();
  }

  py::object next() {
    std::unique_lock<std::mutex> turn(mutex_, std::try_to_lock);
    if (!turn.owns_lock()) {
      py::gil_scoped_release unlocked;
      turn.lock();
    }
    if (ready_.empty() && !finished_) {
      py::gil_scoped_release unlocked;
      while (ready_.size() < batch_size && !finished_) {
        std::string_view line;
        if (!lines_.next(line)) {
          finished_ = true;
          break;
        }
        ready_.push_back(static_cast<Derived*>(this)->make(line, lines_.number()));
      }
    }
    if (ready_.empty()) {
      if (lines_.error() && !reported_) {
        reported_ = true;
        raise_os_error(lines_.error(), lines_.path());
      }
      throw py::stop_iteration();
    }
    Item item = std::move(ready_.front());
    ready_.pop_front();
    return static_cast<Derived*>(this)->hand_out(std::move(item));
  }

 private:
  std::mutex mutex_;
  SummaryLines lines_;
  std::deque<Item> ready_;
  bool finished_ = false;
  bool reported_ = false;
};

struct RecordOrError {
  std::optional<Record> record;
  int line = 0;
};

class RecordIterator : public BatchIterator<RecordOrError, RecordIterator> {
 public:
  using BatchIterator::BatchIterator;

  RecordOrError make(std::string_view line, int number) const {
    RecordOrError item;
    item.line = number;
    if (auto fields = korvex::parse_summary_record(line)) item.record = Record{std::move(*fields), number};
    return item;
  }

  py::object hand_out(RecordOrError item) const {
    if (!item.record)
      throw py::value_error(name() + ", line " + std::to_string(item.line) +
                            ": the record cannot be read: " + std::string(unreadable_reason));
    return py::cast(std::move(*item.record));
  }
};

// The analysis of a summary record, solution and title included, as
// analyse_summary gives it: the cell and letter as the record has them (a
// letter the analysis does not know counts as P; a cell outside the limits is
// a result with that status), the record's line as its solution number.
Analysis record_analysis(const korvex::SummaryRecord& record, int line, const korvex::Settings& settings) {
  Analysis item;
  item.source = korvex::SolutionSource{line, trimmed_title(record.title)};
  item.result = korvex::analyse(record.cell, record.centring, settings);
  return item;
}

class AnalysisIterator : public BatchIterator<Analysis, AnalysisIterator> {
 public:
  AnalysisIterator(std::string path, const korvex::Settings& settings)
      : BatchIterator(std::move(path)), settings_(settings) {}

  // A solution's number is the line it was read from, as in `korvex sum`.
  Analysis make(std::string_view line, int number) const {
    const auto record = korvex::parse_summary_record(line, settings_.precision);
    if (record) return record_analysis(*record, number, settings_);
    Analysis item;
    item.source = korvex::SolutionSource{number, {}};
    item.line = number;
    item.message = unreadable_reason;
    return item;
  }

  static py::object hand_out(Analysis item) { return py::cast(std::move(item)); }

 private:
  korvex::Settings settings_;
};

// ---------------------------------------------------------------------------
// The functions of the module

// A SummaryRecord is analysed as it comes, as analyse_summary does; its
// letter is its own, so a centring given beside it is refused.
Analysis analyse_record(const Record& record, const py::object& centring, const py::object& crit,
                        const py::object& metr, korvex::Precision precision) {
  if (!centring.is_none())
    throw py::type_error(
        "centring: a SummaryRecord brings its own centring letter; give the record alone, or its cell "
        "with a letter");
  const korvex::Settings settings = settings_argument(crit, metr, precision);
  py::gil_scoped_release unlocked;
  return record_analysis(record.fields, record.line, settings);
}

Analysis analyse_cell(const py::object& cell_value, const py::object& centring, const py::object& crit,
                      const py::object& metr, const py::object& precision_value) {
  const korvex::Precision precision = precision_argument(precision_value);
  if (py::isinstance<Record>(cell_value))
    return analyse_record(cell_value.cast<const Record&>(), centring, crit, metr, precision);
  const korvex::Cell cell = cell_argument(cell_value, precision);
  const char letter = centring_argument(centring);
  const korvex::Settings settings = settings_argument(crit, metr, precision);
  Analysis analysis;
  {
    py::gil_scoped_release unlocked;
    analysis.result = korvex::analyse(cell, letter, settings);
  }
  // The checks above keep out what the analysis would refuse; should they
  // ever differ, the analysis has the last word.
  if (analysis.result->status == korvex::Status::outside_limits)
    throw py::value_error("cell: " + korvex::status_message(*analysis.result));
  return analysis;
}

constexpr const char* module_doc = R"(The metrical symmetry of a crystal lattice.

Give a unit cell and its centring letter; korvex makes the cell primitive,
reduces it, searches the lattice for two-fold axes within an angular
tolerance and classifies the Bravais lattice, from pseudo symmetry down to
metrical symmetry.  The results are those of the korvex command: to_dict()
of a result is exactly the JSON object of `korvex cell --json` (or one line
of `korvex sum --json`).

    >>> import korvex
    >>> result = korvex.analyse((5, 5, 5, 90, 90, 90.5))
    >>> result.lattice, result.metrical, result.cell
    ('oC', True, (7.0401473, 7.101854, 5.0, 90.0, 90.0, 90.0))

Functions:
    analyse(cell, centring=None, crit=2.5, metr=0.01) -> Analysis
    analyse(record, crit=2.5, metr=0.01) -> Analysis  (a SummaryRecord)
    analyse_summary(path, crit=2.5, metr=0.01) -> iterator of Analysis
    read_summary(path) -> iterator of SummaryRecord

Reals are the single-precision values of the library, each given as the
Python float of its shortest decimal text (7.04 rather than
7.039999961853027), as in the JSON output.  Cells are tuples a, b, c,
alpha, beta, gamma (Angstrom and degrees); a matrix is a tuple of three rows,
row i giving new axis i in terms of the old axes.
)";

}  // namespace

PYBIND11_MODULE(korvex, m) {
  m.doc() = module_doc;

  bind_part<input_tag>(m, "InputCell", "The input cell of an analysis, with its centring letter.",
                       input_fields, {"centring", "cell", "volume"});
  bind_part<primitive_tag>(m, "PrimitiveCell", "The primitive cell made from the input cell.",
                           primitive_fields, {"cell", "volume"});
  bind_part<reduced_tag>(m, "ReducedCell",
                         "The Niggli reduced cell and the matrix that makes it from the input.",
                         reduced_fields, {"cell", "volume"});
  bind_part<axis_tag>(
      m, "Axis",
      "A two-fold axis of the reduced lattice: a direct and a reciprocal row parallel within the "
      "tolerance.",
      axis_fields, {"direct", "reciprocal", "length", "dot", "delta"});
  bind_part<pass_tag>(
      m, "Pass",
      "One classification pass: the lattice a number of axes form, or why they form none.\n\n"
      "The passes of an analysis run from all axes found down to fewer, dropping the two largest "
      "deltas each time, until the figure of merit is within the metrical limit.",
      pass_fields, {"axes", "system", "lattice", "metrical", "fom", "failed"});
  bind_part<candidate_tag>(
      m, "Candidate",
      "A lattice whose two-fold axes are all among the axes found, with its symmetry-exact "
      "cell.",
      candidate_fields, {"lattice", "max_delta", "axes", "cell"});

  py::class_<Record>(m, "SummaryRecord",
                     "One record of a summary file, every field of it.\n\n"
                     "Text fields keep their full width, blanks included; bytes that are not UTF-8 are "
                     "read as Latin-1 characters, as in the JSON output.")
      .def_property_readonly(
          "line", [](const Record& r) { return r.line; },
          "The line of the file the record was read from, from 1.")
      .def_property_readonly(
          "i20", [](const Record& r) { return r.fields.i20; }, "The solution's I20 figure.")
      .def_property_readonly(
          "merit", [](const Record& r) { return record_text(r.fields.merit); },
          "The figure of merit as text (8 characters).")
      .def_property_readonly(
          "volume", [](const Record& r) { return r.fields.volume; },
          "The solution's cell volume.")
      .def_property_readonly(
          "v_over_v1", [](const Record& r) { return r.fields.v_over_v1; },
          "The volume ratio V/V1 the summary gives.")
      .def_property_readonly(
          "centring", [](const Record& r) { return record_text({&r.fields.centring, 1}); },
          "The centring letter of the solution's cell.")
      .def_property_readonly(
          "program", [](const Record& r) { return record_text(r.fields.program); },
          "The indexing program that found the solution (12 characters).")
      .def_property_readonly(
          "date", [](const Record& r) { return record_text(r.fields.date); },
          "The date of the indexing run (7 characters).")
      .def_property_readonly(
          "time", [](const Record& r) { return record_text(r.fields.time); },
          "The time of the indexing run (8 characters).")
      .def_property_readonly(
          "pedigree", [](const Record& r) { return record_text(r.fields.pedigree); },
          "The pedigree of the solution (7 characters).")
      .def_property_readonly(
          "cell", [](const Record& r) { return record_reals.reals(r.fields.cell); },
          "The direct cell: a, b, c, alpha, beta, gamma.")
      .def_property_readonly(
          "powder", [](const Record& r) { return record_reals.reals(r.fields.powder); },
          "The powder constants Q(A) to Q(F).")
      .def_property_readonly(
          "title", [](const Record& r) { return record_text(r.fields.title); }, "The description (80 characters).")
      .def("__repr__", [](const Record& r) {
        return "SummaryRecord(line=" + std::to_string(r.line) +
               ", centring=" + py::repr(record_text({&r.fields.centring, 1})).cast<std::string>() +
               ", cell=" + py::repr(record_reals.reals(r.fields.cell)).cast<std::string>() +
               ", title=" + py::repr(record_text(trimmed_title(r.fields.title))).cast<std::string>() + ")";
      });

  py::class_<Analysis>(
      m, "Analysis",
      "The analysis of one cell.\n\n"
      "Its attributes are the members of its JSON object (to_dict()), with tuples for lists and "
      "objects for the parts; a member the object does not have is None.  The result of the "
      "analysis is the last successful pass: lattice, metrical, fom, cell, volume, from_input.")
      .def_property_readonly("status", &Analysis::status,
                             "How far the analysis got: 'analysed', 'outside-limits', 'reduction-failed', "
                             "'stopped' or 'unreadable' (a summary record that could not be read).")
      .def_property_readonly("message", &Analysis::message_value,
                             "Why the analysis did not complete; None when it did.")
      .def_property_readonly(
          "solution", &Analysis::solution,
          "The position of the solution in its summary file, from 1; None for a cell given "
          "directly.")
      .def_property_readonly(
          "title", &Analysis::title,
          "The description of the solution, trailing blanks removed; None for a cell given "
          "directly and for an unreadable record.")
      .def_property_readonly("line", &Analysis::line_value,
                             "The line of an unreadable record; None otherwise.")
      .def_property_readonly("input", &Analysis::input, "The input cell: an InputCell.")
      .def_property_readonly("primitive", &Analysis::primitive,
                             "The primitive cell: a PrimitiveCell, None when the analysis did not get there.")
      .def_property_readonly(
          "reduced", &Analysis::reduced,
          "The Niggli reduced cell: a ReducedCell, None when the analysis did not get there.")
      .def_property_readonly("axes", &Analysis::axes, "The two-fold axes found: a tuple of Axis.")
      .def_property_readonly("passes", &Analysis::passes,
                             "The classification passes in order: a tuple of Pass.")
      .def_property_readonly(
          "lattice", &Analysis::lattice,
          "The Bravais symbol of the result (aP mP mC mI oP oC oI oF tP tI hP hR cP cI cF).")
      .def_property_readonly("metrical", &Analysis::metrical,
                             "True when the result is metrical symmetry, False when the chain ends pseudo.")
      .def_property_readonly("fom", &Analysis::fom,
                             "The figure of merit of the result: the largest delta of its axes, in degrees.")
      .def_property_readonly("cell", &Analysis::cell,
                             "The conventional cell of the result: a, b, c, alpha, beta, gamma.")
      .def_property_readonly("volume", &Analysis::volume,
                             "The volume of the conventional cell in cubic Angstrom.")
      .def_property_readonly("from_input", &Analysis::from_input,
                             "The conventional axes of the result in terms of the input axes.")
      .def_property_readonly(
          "candidates", &Analysis::candidates,
          "Every lattice whose axes are among those found, highest symmetry first: a tuple of "
          "Candidate (None when the analysis lists none).")
      .def("to_dict", &Analysis::to_dict,
           "The result as the JSON object of the korvex command (`korvex cell --json`, or for a result of "
           "analyse_summary its line of `korvex sum --json`), read with the json module.")
      .def("to_json", &Analysis::json,
           "The result as the JSON text of the korvex command (one line, no end of line).")
      .def("__repr__", &Analysis::repr);

  py::class_<RecordIterator>(m, "SummaryRecords",
                             "The records of a summary file, read as they are asked for.")
      .def("__iter__", [](py::object self) { return self; })
      .def("__next__", &RecordIterator::next);
  py::class_<AnalysisIterator>(m, "SummaryAnalyses",
                               "The analyses of the solutions of a summary file, made as they are asked for, "
                               "in batches without the interpreter lock.")
      .def("__iter__", [](py::object self) { return self; })
      .def("__next__", &AnalysisIterator::next);

  m.def("analyse", &analyse_cell, py::arg("cell"), py::arg("centring") = py::none(), py::arg("crit") = 2.5,
        py::arg("metr") = 0.01, py::arg("precision") = "double",
        R"(Analyse one cell, or one record of a summary file.

cell      a, b, c (Angstrom), alpha, beta, gamma (degrees); a zero b or c
          takes the edge before it, a zero angle is 90.  A value that is not
          zero but too small for single precision is outside the limits.  Or
          a SummaryRecord of read_summary(), analysed as it comes.
centring  the centring letter of a cell: one of P A B C I F R; None (the
          default) is P.  A SummaryRecord brings its own.
crit      the largest angle in degrees between the direct and reciprocal row
          of a two-fold axis, above 0 and at most 5.
metr      the largest figure of merit in degrees that still counts as
          metrical symmetry, from 0 up to crit.

Returns an Analysis.  Raises ValueError for a cell outside the limits
(edges 0.01 to 150 Angstrom, angles up to 180 degrees), an unknown letter
or a tolerance out of range, TypeError for a cell that is not six numbers
or a tolerance that is not a number (True and False are none).  An
impossible cell gives an Analysis with status 'stopped'.

A SummaryRecord gives exactly the Analysis that analyse_summary() gives for
its line, solution number and title included: a letter other than
P A B C I F R (lower case, blank, X) counts as P, and a cell outside the
limits is an Analysis with status 'outside-limits' rather than an error.
A SummaryRecord with a centring beside it raises TypeError.)");

  m.def(
      "read_summary",
      [](const py::object& path) { return std::make_unique<RecordIterator>(path_argument(path)); },
      py::arg("path"),
      R"(The records of a summary file, in file order.

Returns an iterator of SummaryRecord.  Raises OSError when the file cannot be
opened or read, ValueError for a path with a NUL byte.  A record that cannot
be read raises ValueError naming its line; the iterator goes on with the next
record when asked again.)");

  m.def(
      "analyse_summary",
      [](const py::object& path, const py::object& crit, const py::object& metr, const py::object& precision) {
        const korvex::Settings settings = settings_argument(crit, metr, precision_argument(precision));
        return std::make_unique<AnalysisIterator>(path_argument(path), settings);
      },
      py::arg("path"), py::arg("crit") = 2.5, py::arg("metr") = 0.01, py::arg("precision") = "double",
      R"(Analyse every solution of a summary file, in file order.

Returns an iterator of Analysis, each with its solution number and title.  A
record that cannot be read comes as an Analysis with status 'unreadable'
and the message and line; a solution whose analysis stops comes with status
'stopped'.  The file is worked through in batches without the interpreter
lock, so threads can analyse several files at once.  Raises OSError when the
file cannot be opened or read, ValueError for a tolerance out of range or a
path with a NUL byte, TypeError for a tolerance that is not a number.)");
}
