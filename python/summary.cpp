// Summary files of the indexing suite: their records, and their analysis,
// worked through in batches without the interpreter lock.
#include <deque>
#include <memory>
#include <mutex>
#include <utility>

#include "korvex/quote.h"
#include "module.h"
#include "summary_lines.h"

namespace korvex::python {

namespace {

// ---------------------------------------------------------------------------
// Summary files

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

  // The file's name for messages, as the command shows it: a byte that is
  // no UTF-8 as its Latin-1 character, control characters escaped.
  std::string name() const { return korvex::escaped_text(lines_.path()); }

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
    // Ctrl-C while a read waited: raised before the records read.
    if (finished_) lines_.raise_signal_error();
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

class AnalysisIterator : public BatchIterator<Result, AnalysisIterator> {
 public:
  AnalysisIterator(std::string path, const korvex::Settings& settings)
      : BatchIterator(std::move(path)), settings_(settings) {}

  // A solution's number is the line it was read from, as in `korvex sum`.
  Result make(std::string_view line, int number) const {
    const auto record = korvex::parse_summary_record(line, settings_.precision);
    if (record) return record_result(*record, number, settings_);
    Result item;
    item.source = korvex::SolutionSource{.solution = number};
    item.line = number;
    item.message = unreadable_reason;
    return item;
  }

  static py::object hand_out(Result item) { return py::cast(std::move(item)); }

 private:
  korvex::Settings settings_;
};

// The numbers of a record: the decimals of the file, read as doubles.
py::tuple record_numbers(const std::array<double, 6>& values) {
  return py::make_tuple(values[0], values[1], values[2], values[3], values[4], values[5]);
}

std::array<double, 6> numbers_of(const py::handle& values) {
  const auto numbers = values.cast<py::tuple>();
  if (py::len(numbers) != 6) throw py::value_error("SummaryRecord: six numbers expected");
  std::array<double, 6> out{};
  for (std::size_t k = 0; k < 6; ++k) out[k] = numbers[k].cast<double>();
  return out;
}

// A record as its data, every field with its bytes as read, and back: what
// pickle and copy take and give, and what two records compare by.
py::tuple record_state(const Record& r) {
  const korvex::SummaryRecord& f = r.fields;
  return py::make_tuple(r.line, f.i20, py::bytes(f.merit), f.volume, f.v_over_v1, py::bytes(&f.centring, 1),
                        py::bytes(f.program), py::bytes(f.date), py::bytes(f.time), py::bytes(f.pedigree),
                        record_numbers(f.cell), record_numbers(f.powder), py::bytes(f.title));
}

Record record_of_state(const py::tuple& s) {
  if (py::len(s) != 13) throw py::value_error("SummaryRecord: not the state of a record");
  Record r;
  r.line = s[0].cast<int>();
  korvex::SummaryRecord& f = r.fields;
  f.i20 = s[1].cast<std::int32_t>();
  f.merit = s[2].cast<std::string>();
  f.volume = s[3].cast<double>();
  f.v_over_v1 = s[4].cast<double>();
  const auto centring = s[5].cast<std::string>();
  if (centring.size() != 1) throw py::value_error("SummaryRecord: a centring of one byte expected");
  f.centring = centring[0];
  f.program = s[6].cast<std::string>();
  f.date = s[7].cast<std::string>();
  f.time = s[8].cast<std::string>();
  f.pedigree = s[9].cast<std::string>();
  f.cell = numbers_of(s[10]);
  f.powder = numbers_of(s[11]);
  f.title = s[12].cast<std::string>();
  return r;
}

}  // namespace

// A letter the analysis does not know counts as P; a cell outside the limits
// is a result with that status.
Result record_result(const korvex::SummaryRecord& record, int line, const korvex::Settings& settings) {
  Result item;
  item.source = korvex::SolutionSource{.solution = line, .title = trimmed_title(record.title)};
  item.analysis = korvex::analyse(record.cell, record.centring, settings);
  return item;
}

void bind_summary(py::module_& m) {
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
          "volume", [](const Record& r) { return r.fields.volume; }, "The solution's cell volume.")
      .def_property_readonly(
          "v_over_v1", [](const Record& r) { return r.fields.v_over_v1; },
          "The volume ratio V/V1 the summary gives.")
      .def_property_readonly(
          "centring",
          [](const Record& r) {
            return record_text({&r.fields.centring, 1});
          },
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
          "cell", [](const Record& r) { return record_numbers(r.fields.cell); },
          "The direct cell: a, b, c, alpha, beta, gamma.")
      .def_property_readonly(
          "powder", [](const Record& r) { return record_numbers(r.fields.powder); },
          "The powder constants Q(A) to Q(F).")
      .def_property_readonly(
          "title", [](const Record& r) { return record_text(r.fields.title); },
          "The description (80 characters).")
      .def(py::pickle(&record_state, &record_of_state))
      .def(
          "__eq__",
          [](const Record& r, const py::object& other) -> py::object {
            if (!py::isinstance<Record>(other)) return py::reinterpret_borrow<py::object>(Py_NotImplemented);
            return py::bool_(record_state(r).equal(record_state(other.cast<const Record&>())));
          },
          py::is_operator())
      .def("__hash__", [](const Record& r) { return py::hash(record_state(r)); })
      .def("__repr__", [](const Record& r) {
        return "SummaryRecord(line=" + std::to_string(r.line) +
               ", centring=" + py::repr(record_text({&r.fields.centring, 1})).cast<std::string>() +
               ", cell=" + py::repr(record_numbers(r.fields.cell)).cast<std::string>() +
               ", title=" + py::repr(record_text(trimmed_title(r.fields.title))).cast<std::string>() + ")";
      });

  py::class_<RecordIterator>(m, "SummaryRecords",
                             "The records of a summary file, read as they are asked for.")
      .def("__iter__", [](py::object self) { return self; })
      .def("__next__", &RecordIterator::next);
  py::class_<AnalysisIterator>(m, "SummaryAnalyses",
                               "The analyses of the solutions of a summary file, made as they are asked for, "
                               "in batches without the interpreter lock.")
      .def("__iter__", [](py::object self) { return self; })
      .def("__next__", &AnalysisIterator::next);

  m.def(
      "read_summary",
      [](const py::object& path) { return std::make_unique<RecordIterator>(path_argument(path)); },
      py::arg("path"),
      "korvex.read_summary: its items as the package makes them.");

  m.def(
      "analyse_summary",
      [](const py::object& path, const py::object& crit, const py::object& metr, const py::object& precision,
         const py::object& candidates, const py::object& supercells, const py::object& subcells) {
        const korvex::Settings settings =
            settings_argument(crit, metr, precision_argument(precision), candidates, supercells, subcells);
        return std::make_unique<AnalysisIterator>(path_argument(path), settings);
      },
      py::arg("path"), py::arg("crit") = 2.5, py::arg("metr") = 0.01, py::arg("precision") = "double",
      py::arg("candidates") = false, py::arg("supercells") = 0, py::arg("subcells") = 0,
      "korvex.analyse_summary: its items as the package makes them.");
}

}  // namespace korvex::python
