// Many cells at once: analyse_many and its result, one numpy column per
// value.  The cells are gathered into a column of their own while the
// interpreter lock is held; then the analyses run without it, on as many
// threads as asked, each writing its rows straight into the columns.  Each
// thread reuses one result for all its cells, so memory beyond the columns
// stays the same whatever the number of cells.
#include <pybind11/numpy.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdint>
#include <cstring>
#include <exception>
#include <limits>
#include <mutex>
#include <system_error>
#include <thread>
#include <vector>

#include "module.h"
#include "signals.h"

namespace korvex::python {

namespace {

// Widths of the text columns, in characters: the longest status
// ("reduction-failed") and a Bravais symbol.
constexpr std::size_t status_width = 16;
constexpr std::size_t lattice_width = 2;

// Rows handed to a thread at a time: large enough that taking them costs
// nothing, small enough that the threads finish together.
constexpr std::size_t rows_per_turn = 64;

// How often the analyses look for a signal (Ctrl-C): often enough to answer
// at once, seldom enough to cost nothing even where other Python threads
// keep the interpreter lock busy (taking it may then wait a few
// milliseconds).
constexpr std::chrono::milliseconds signal_interval{50};

constexpr double not_reached = std::numeric_limits<double>::quiet_NaN();

py::module_ numpy() { return py::module_::import("numpy"); }

py::array new_array(const char* dtype, const std::vector<py::ssize_t>& shape) {
  return py::array(py::dtype(std::string(dtype)), shape);
}

// Columns are read-only: row i as an Analysis is computed from the input
// columns, which must stay as they were.
py::array read_only(py::array column) {
  column.attr("flags").attr("writeable") = false;
  return column;
}

// ---------------------------------------------------------------------------
// The input

// One cell per row of a fresh (N, 6) float64 array.  The rows are those of
// the sequence when it is given: a cell object's `parameters` runs Python
// code, which may change the sequence (or another thread may), and the rows
// taken into a tuple stay.
void gather_rows(const py::handle& rows, py::array& out) {
  const std::optional<py::tuple> items = tuple_of(rows);
  if (!items) throw py::type_error("cells: expected an (N, 6) array, or a sequence of cells");
  const Py_ssize_t n = PyTuple_GET_SIZE(items->ptr());
  out = new_array("float64", {n, 6});
  auto* values = static_cast<double*>(out.mutable_data());
  for (Py_ssize_t i = 0; i < n; ++i) {
    const korvex::Cell cell = cell_values("cells[" + std::to_string(i) + "]: ", PyTuple_GET_ITEM(items->ptr(), i));
    std::copy(cell.begin(), cell.end(), values + 6 * i);
  }
}

std::string shape_text(const py::array& array) { return py::repr(array.attr("shape")).cast<std::string>(); }

// The cells as an (N, 6) float64 array of the result's own: a numpy array
// or any array-like (something with __array__) of numbers of that shape, or
// a sequence of cells (sequences of six numbers or cell objects).
py::array gather_cells(const py::handle& cells) {
  py::array out;
  const bool listed = PyList_Check(cells.ptr()) || PyTuple_Check(cells.ptr());
  // Arrays, array-likes and buffers (a 2-D memoryview) as numpy takes them.
  const bool buffer = PyObject_CheckBuffer(cells.ptr()) != 0 && !py::isinstance<py::str>(cells) &&
                      !py::isinstance<py::bytes>(cells) && !PyByteArray_Check(cells.ptr());
  if (!listed && (buffer || py::isinstance<py::array>(cells) || py::hasattr(cells, "__array__"))) {
    refuse_masked("cells: ", cells);
    const py::array array = numpy().attr("asarray")(cells);
    const char kind = array.dtype().kind();
    if (kind == 'O' && array.ndim() >= 1) {
      gather_rows(array, out);
      return out;
    }
    if (array.ndim() != 2 || array.shape(1) != 6)
      throw py::value_error("cells: an array of shape (N, 6) expected, " + shape_text(array) +
                            " given (analyse() takes one cell)");
    if (kind != 'f' && kind != 'i' && kind != 'u')
      throw py::type_error("cells: an array of " + py::str(array.dtype()).cast<std::string>() +
                           " holds no numbers");
    return numpy().attr("array")(array, py::arg("dtype") = "float64", py::arg("order") = "C");
  }
  if (listed || (PySequence_Check(cells.ptr()) && !py::isinstance<py::str>(cells) &&
                 !py::isinstance<py::bytes>(cells))) {
    gather_rows(cells, out);
    return out;
  }
  throw py::type_error(
      "cells: expected an (N, 6) array, or a sequence of cells (six numbers, or cell objects with parameters "
      "or cellpar())");
}

// One letter for all cells, or a sequence of one letter per cell; as the
// (N,) column of the result.
py::array gather_letters(const py::handle& centring, py::ssize_t n) {
  py::array out = new_array("U1", {n});
  auto* letters = static_cast<std::uint32_t*>(out.mutable_data());
  if (centring.is_none() || py::isinstance<py::str>(centring) || py::isinstance<py::bytes>(centring)) {
    std::fill(letters, letters + n, static_cast<std::uint32_t>(centring_argument("centring: ", centring)));
    return out;
  }
  if (!PySequence_Check(centring.ptr()))
    throw py::type_error("centring: expected a letter, or a sequence of one letter per cell");
  const std::optional<py::tuple> items = tuple_of(centring);
  if (!items) throw py::type_error("centring: expected a letter, or a sequence of one letter per cell");
  const Py_ssize_t count = PyTuple_GET_SIZE(items->ptr());
  if (count != n)
    throw py::value_error("centring: " + std::to_string(count) + " letters given for " + std::to_string(n) +
                          " cells");
  for (Py_ssize_t i = 0; i < n; ++i)
    letters[i] = static_cast<std::uint32_t>(
        centring_argument("centring[" + std::to_string(i) + "]: ", PyTuple_GET_ITEM(items->ptr(), i)));
  return out;
}

unsigned threads_argument(const py::handle& value) {
  if (value.is_none()) return std::max(1u, std::thread::hardware_concurrency());
  bool too_large = false;
  const std::optional<long long> count = whole_number(value, too_large);
  if (!count) throw py::type_error("threads: " + repr_text(value) + " is not a whole number");
  if (too_large || *count < 1 || *count > 4096)
    throw py::value_error("threads: " + repr_text(value) + " is out of range (1 to 4096)");
  return static_cast<unsigned>(*count);
}

// ---------------------------------------------------------------------------
// The result

// The columns, and the settings that made them.
struct Columns {
  korvex::Settings settings;
  py::ssize_t size = 0;
  py::array input;                     // (N, 6) the cells as given
  py::array centring;                  // (N,) their letters
  py::array status;                    // (N,) U16
  py::array lattice;                   // (N,) U2, "" where there is no result
  py::array fom;                       // (N,) NaN where there is no result
  py::array metrical;                  // (N,) False where there is no result
  py::array cell;                      // (N, 6) the conventional cell
  py::array from_input;                // (N, 3, 3) its matrix from the input axes
  py::array reduced;                   // (N, 6) the Niggli reduced cell
  py::array volume;                    // (N,) of the conventional cell
  py::object candidates = py::none();  // (N,) int32 numbers of candidates, -1 for none listed; or None
  py::object su = py::none();          // (N, 6) the s.u.s given (0: the rounding of the value); or None
  py::array verdict;                   // (N,) U2 the verdict's lattice, "" where there is none
  py::array p;                         // (N,) the verdict's p by uncertainties, NaN by tolerance
  // The texts of each row, written by the threads, made columns after.
  std::vector<std::string> basis;      // from_input as text, "" where there is no result
  std::vector<std::string> message;    // why the analysis did not complete, "" where it did
};

// The columns that are always there, by their names (the package documents them).
struct Column {
  const char* name;
  py::array Columns::*member;
};
const std::array<Column, 12> always_there = {{
    {"input", &Columns::input},
    {"centring", &Columns::centring},
    {"status", &Columns::status},
    {"lattice", &Columns::lattice},
    {"fom", &Columns::fom},
    {"metrical", &Columns::metrical},
    {"cell", &Columns::cell},
    {"from_input", &Columns::from_input},
    {"reduced", &Columns::reduced},
    {"volume", &Columns::volume},
    {"verdict", &Columns::verdict},
    {"p", &Columns::p},
}};

void write_text(std::uint32_t* out, std::size_t width, std::string_view text) {
  std::size_t k = 0;
  for (; k < text.size() && k < width; ++k) out[k] = static_cast<unsigned char>(text[k]);
  for (; k < width; ++k) out[k] = 0;
}

// Where the threads write: the columns' storage, taken while the lock is held.
struct Rows {
  const double* input;
  const std::uint32_t* centring;
  std::uint32_t* status;
  std::uint32_t* lattice;
  double* fom;
  bool* metrical;
  double* cell;
  double* from_input;
  double* reduced;
  double* volume;
  std::int32_t* candidates;  // nullptr when not asked for
  const double* su;          // nullptr without s.u.s
  std::uint32_t* verdict;
  double* p;
  std::string* basis;
  std::string* message;

  explicit Rows(Columns& c)
      : input(static_cast<const double*>(c.input.data())),
        centring(static_cast<const std::uint32_t*>(c.centring.data())),
        status(static_cast<std::uint32_t*>(c.status.mutable_data())),
        lattice(static_cast<std::uint32_t*>(c.lattice.mutable_data())),
        fom(static_cast<double*>(c.fom.mutable_data())),
        metrical(static_cast<bool*>(c.metrical.mutable_data())),
        cell(static_cast<double*>(c.cell.mutable_data())),
        from_input(static_cast<double*>(c.from_input.mutable_data())),
        reduced(static_cast<double*>(c.reduced.mutable_data())),
        volume(static_cast<double*>(c.volume.mutable_data())),
        candidates(c.candidates.is_none()
                       ? nullptr
                       : static_cast<std::int32_t*>(c.candidates.cast<py::array>().mutable_data())),
        su(c.su.is_none() ? nullptr : static_cast<const double*>(c.su.cast<py::array>().data())),
        verdict(static_cast<std::uint32_t*>(c.verdict.mutable_data())),
        p(static_cast<double*>(c.p.mutable_data())),
        basis(c.basis.data()),
        message(c.message.data()) {}

  // Row i from its analysis, by the rules of Analysis's attributes: the
  // result is the last successful pass; what was not reached is NaN, "" or
  // False.
  void write(std::size_t i, const korvex::Analysis& a, const Reals& reported) const {
    write_text(status + status_width * i, status_width, korvex::status_name(a.status));
    const korvex::Reached reached = korvex::reached(a);
    const korvex::Outcome* outcome = a.outcome ? &*a.outcome : nullptr;
    const korvex::Precision precision = a.settings.precision;
    for (std::size_t k = 0; k < 6; ++k) {
      cell[6 * i + k] = outcome ? reported(outcome->cell[k]) : not_reached;
      reduced[6 * i + k] = reached.reduced ? reported(a.reduced[k]) : not_reached;
    }
    for (std::size_t r = 0; r < 3; ++r)
      for (std::size_t k = 0; k < 3; ++k)
        from_input[9 * i + 3 * r + k] = outcome ? reported(outcome->from_input[r][k]) : not_reached;
    write_text(lattice + lattice_width * i, lattice_width,
               outcome ? korvex::shown_lattice(outcome->system, outcome->centring, precision) : std::string());
    fom[i] = outcome ? reported(outcome->fom) : not_reached;
    metrical[i] = outcome != nullptr && outcome->metrical;
    volume[i] = outcome ? reported(outcome->volume) : not_reached;
    if (candidates != nullptr)
      candidates[i] = a.candidates.empty() ? -1 : static_cast<std::int32_t>(a.candidates.size());
    write_text(verdict + lattice_width * i, lattice_width,
               a.verdict ? korvex::shown_lattice(a.verdict->system, a.verdict->centring, precision) : std::string());
    p[i] = a.verdict && a.verdict->fit ? a.verdict->fit->p : not_reached;
    basis[i] = outcome ? outcome->basis : std::string();
    message[i] = a.status == korvex::Status::analysed ? std::string() : korvex::status_message(a);
  }

  std::optional<korvex::CellCovariance> covariance(std::size_t i) const {
    if (su == nullptr) return std::nullopt;
    korvex::Cell s{};
    std::copy(su + 6 * i, su + 6 * i + 6, s.begin());
    return korvex::covariance_of_su(s);
  }

  korvex::Cell cell_given(std::size_t i) const {
    korvex::Cell given{};
    std::copy(input + 6 * i, input + 6 * i + 6, given.begin());
    return given;
  }
};

// Every row, on `threads` threads (this one among them), without the lock.
// Each row depends on its own cell alone, so the columns are the same
// whatever the number of threads.  Between its turns this thread looks for
// signals, at most every signal_interval, as the interpreter would: a
// KeyboardInterrupt (Ctrl-C) ends the work and is raised.
void analyse_rows(Columns& columns, unsigned threads) {
  const Rows rows(columns);
  const auto n = static_cast<std::size_t>(columns.size);
  const korvex::Settings settings = columns.settings;
  std::exception_ptr failure;
  PendingError interrupted;
  {
    py::gil_scoped_release unlocked;
    std::atomic<std::size_t> next{0};
    std::atomic<bool> failed{false};
    std::mutex failure_mutex;
    const auto work = [&](bool looks_for_signals) {
      try {
        korvex::Analysis analysis;  // its storage serves every row of this thread
        const Reals reported(single_precision(settings));
        auto looked = std::chrono::steady_clock::now();
        while (!failed.load(std::memory_order_relaxed)) {
          if (looks_for_signals && std::chrono::steady_clock::now() - looked >= signal_interval) {
            if (interrupted.check_signals()) {
              failed = true;
              return;
            }
            looked = std::chrono::steady_clock::now();
          }
          const std::size_t first = next.fetch_add(rows_per_turn);
          if (first >= n) return;
          const std::size_t end = std::min(n, first + rows_per_turn);
          for (std::size_t i = first; i < end; ++i) {
            const std::optional<korvex::CellCovariance> c = rows.covariance(i);
            korvex::analyse(rows.cell_given(i), static_cast<char>(rows.centring[i]), settings, c ? &*c : nullptr,
                            analysis);
            rows.write(i, analysis, reported);
          }
        }
      } catch (...) {
        const std::lock_guard<std::mutex> hold(failure_mutex);
        if (!failure) failure = std::current_exception();
        failed = true;
      }
    };
    const std::size_t turns = (n + rows_per_turn - 1) / rows_per_turn;
    const std::size_t helpers = std::min<std::size_t>(threads, std::max<std::size_t>(turns, 1)) - 1;
    std::vector<std::thread> pool;
    pool.reserve(helpers);
    try {
      for (std::size_t t = 0; t < helpers; ++t) pool.emplace_back(work, false);
    } catch (const std::system_error&) {
      // No more threads to be had: those started and this one do the work.
    }
    work(true);
    for (std::thread& thread : pool) thread.join();
  }
  interrupted.raise_if_any();
  if (failure) std::rethrow_exception(failure);
}

// The s.u.s of the cells: an (N, 6) array-like of numbers at least 0 (0:
// the rounding of the value), as a float64 array of the result's own; None
// for none.
py::object gather_su(const py::handle& su, py::ssize_t n) {
  if (su.is_none()) return py::none();
  const py::array array = numpy().attr("array")(su, py::arg("dtype") = "float64", py::arg("order") = "C");
  if (array.ndim() != 2 || array.shape(0) != n || array.shape(1) != 6)
    throw py::value_error("su: an array of shape (" + std::to_string(n) + ", 6) expected, " + shape_text(array) +
                          " given");
  const auto* values = static_cast<const double*>(array.data());
  for (py::ssize_t k = 0; k < 6 * n; ++k)
    if (!(values[k] >= 0.0) || !std::isfinite(values[k]))
      throw py::value_error("su[" + std::to_string(k / 6) + "]: " + py::repr(py::float_(values[k])).cast<std::string>() +
                            " is not an s.u. (at least 0, finite)");
  return read_only(array);
}

// A read-only str column of the texts (at least one character wide).
py::array text_column(const std::vector<std::string>& texts) {
  py::list items;
  for (const std::string& text : texts) items.append(record_text(text));
  return read_only(numpy().attr("array")(items, py::arg("dtype") = texts.empty() ? "U1" : "U"));
}

Columns analyse_many(const py::handle& cells, const py::handle& centring, const py::handle& crit,
                     const py::handle& metr, const py::handle& precision, const py::handle& candidates,
                     const py::handle& supercells, const py::handle& subcells, const py::handle& threads_value,
                     const py::handle& su, const py::handle& alpha) {
  Columns c;
  c.settings =
      settings_argument(crit, metr, precision_argument(precision), candidates, supercells, subcells);
  c.settings.alpha = alpha_argument(alpha);
  const unsigned threads = threads_argument(threads_value);
  c.input = gather_cells(cells);
  c.size = c.input.shape(0);
  const py::ssize_t n = c.size;
  c.centring = gather_letters(centring, n);
  c.status = new_array("U16", {n});
  c.lattice = new_array("U2", {n});
  c.fom = new_array("float64", {n});
  c.metrical = new_array("bool", {n});
  c.cell = new_array("float64", {n, 6});
  c.from_input = new_array("float64", {n, 3, 3});
  c.reduced = new_array("float64", {n, 6});
  c.volume = new_array("float64", {n});
  if (c.settings.candidates) c.candidates = new_array("int32", {n});
  c.su = gather_su(su, n);
  c.verdict = new_array("U2", {n});
  c.p = new_array("float64", {n});
  c.basis.resize(static_cast<std::size_t>(n));
  c.message.resize(static_cast<std::size_t>(n));
  analyse_rows(c, threads);
  for (const Column& column : always_there) c.*column.member = read_only(c.*column.member);
  if (!c.candidates.is_none()) c.candidates = read_only(c.candidates.cast<py::array>());
  return c;
}

// Row i as the Analysis that analyse() gives for its cell, letter and
// settings, a cell outside the limits as a result with that status.
Result analyse_row(const py::handle& cell_value, const py::handle& letter_value, const py::handle& su_value,
                        const py::handle& crit, const py::handle& metr, const py::handle& precision,
                        const py::handle& candidates, const py::handle& supercells, const py::handle& subcells,
                        const py::handle& alpha) {
  korvex::Settings settings =
      settings_argument(crit, metr, precision_argument(precision), candidates, supercells, subcells);
  settings.alpha = alpha_argument(alpha);
  const korvex::Cell cell_given = cell_values("cell: ", cell_value);
  const char letter = centring_argument("centring: ", letter_value);
  std::optional<korvex::CellCovariance> covariance;
  if (!su_value.is_none()) covariance = korvex::covariance_of_su(cell_values("su: ", su_value));
  Result result;
  {
    py::gil_scoped_release unlocked;
    result.analysis.emplace();
    korvex::analyse(cell_given, letter, settings, covariance ? &*covariance : nullptr, *result.analysis);
  }
  return result;
}

}  // namespace

py::array cells_column(const py::handle& cells) { return gather_cells(cells); }
py::array letters_column(const py::handle& centring, py::ssize_t n) { return gather_letters(centring, n); }

void bind_batch(py::module_& m) {
  m.def(
      "analyse_many",
      [](const py::handle& cells, const py::handle& centring, const py::handle& crit, const py::handle& metr,
         const py::handle& precision, const py::handle& candidates, const py::handle& supercells,
         const py::handle& subcells, const py::handle& threads, const py::handle& su, const py::handle& alpha) {
        const Columns c = analyse_many(cells, centring, crit, metr, precision, candidates, supercells, subcells,
                                       threads, su, alpha);
        py::dict columns;
        for (const Column& column : always_there) columns[column.name] = c.*column.member;
        columns["candidates"] = c.candidates;
        columns["su"] = c.su;
        columns["basis"] = text_column(c.basis);
        columns["message"] = text_column(c.message);
        return columns;
      },
      py::arg("cells"), py::arg("centring"), py::arg("crit"), py::arg("metr"), py::arg("precision"),
      py::arg("candidates"), py::arg("supercells"), py::arg("subcells"), py::arg("threads"), py::arg("su"),
      py::arg("alpha"), "korvex.analyse_many: the columns by name (numpy arrays, read-only).");
  m.def("analyse_row", &analyse_row, py::arg("cell"), py::arg("centring"), py::arg("su"), py::arg("crit"),
        py::arg("metr"), py::arg("precision"), py::arg("candidates"), py::arg("supercells"), py::arg("subcells"),
        py::arg("alpha"), "A row of AnalysisColumns: its Result.");
}

}  // namespace korvex::python
