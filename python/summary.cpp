// Summary files of the indexing suite: their records, and their analysis,
// worked through in batches without the interpreter lock.
#include <deque>
#include <memory>
#include <mutex>
#include <utility>

#include "korvex/quote.h"
#include "module.h"
#include "parts.h"
#include "summary_lines.h"

namespace kxpy {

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
py::tuple record_numbers(const std::array<double, 6>& values) { return Objects(false).reals(values); }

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
      R"(The records of a summary file, in file order.

Returns an iterator of SummaryRecord, each with every field of its line; its
numbers are the decimals of the file read as doubles.  Raises OSError when the file cannot be
opened or read, ValueError for a path with a NUL byte.  A record that cannot
be read raises ValueError naming its line; the iterator goes on with the next
record when asked again.)");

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
      R"(Analyse every solution of a summary file, in file order.

path        a str, bytes or os.PathLike.
crit, metr, precision  as for analyse().
candidates  True to list the candidate lattices of each solution; by
            default they are not (their .candidates and their "candidates"
            member are None), as `korvex sum` writes them only with
            --candidates.
supercells, subcells  as for analyse(): the derived lattices of each
            solution (about half a millisecond a solution for 4 and 4).

Returns an iterator of Analysis, each with its solution number and title,
equal to the lines of `korvex sum --json` with the same options.  The
numbers of each record are read as the precision reads them.  A record that
cannot be read comes as an Analysis with status 'unreadable' and the message
and line; a solution whose cell is outside the limits of the precision
comes with status 'outside-limits', one whose analysis stops with status
'stopped'.  The file is worked through in batches without the interpreter
lock, so threads can analyse several files at once; Ctrl-C raises
KeyboardInterrupt also while the file is waited for (a pipe nothing writes).
Raises OSError when the file cannot be opened or read, ValueError for a tolerance out of range, an
unknown precision or a path with a NUL byte, TypeError for a tolerance that
is not a number or a candidates that is not True or False.)");
}

}  // namespace kxpy
