// korvex.group: the solutions of a summary file, or any cells, grouped by
// lattice, with the supercells and subcells among the groups.  A group's
// dictionary is the JSON object of one line of `korvex group --json`.
#include <algorithm>
#include <cstdint>
#include <limits>
#include <string>
#include <utility>
#include <vector>

#include "korvex/quote.h"
#include "summary_lines.h"

namespace korvex::python {

namespace {

// What korvex.group hands the package: each group as its JSON text, the
// object of one line of `korvex group --json`, and each solution as a member
// in columns, in the order the solutions were given.
struct Grouping {
  py::list groups;     // str
  py::array solution;  // (N,) int64: the solution's number
  py::array group;     // (N,) int64: its group's number
  py::array to_group;  // (N, 3, 3) float64; NaN where not placed
  py::array basis;     // (N,) str; '' where not placed
  py::array misfit;    // (N, 2) float64: edge, angle; NaN where not placed
};

// The readable records of a summary file as solutions, numbered by their
// lines; each record that cannot be read is a warning.
std::vector<korvex::SolutionCell> summary_solutions(const py::object& path, korvex::Precision precision) {
  SummaryLines lines(path_argument(path));
  std::vector<korvex::SolutionCell> solutions;
  std::vector<int> unreadable;
  {
    py::gil_scoped_release unlocked;
    std::string_view line;
    while (lines.next(line)) {
      if (const auto record = korvex::parse_summary_record(line, precision))
        solutions.push_back({lines.number(), record->cell, record->centring});
      else
        unreadable.push_back(lines.number());
    }
  }
  lines.raise_signal_error();
  if (lines.error()) raise_os_error(lines.error(), lines.path());
  for (const int number : unreadable) {
    const std::string text = korvex::escaped_text(lines.path()) + ", line " + std::to_string(number) +
                             ": the record cannot be read: " + std::string(unreadable_reason);
    if (PyErr_WarnEx(PyExc_UserWarning, text.c_str(), 1) != 0) throw py::error_already_set();
  }
  return solutions;
}

// Cells and summary records as solutions: a record with its line as its
// number and its own letter, a cell with its place from 1 and its letter of
// `centring` (None: P; one letter for all; or a sequence, one per item).
std::vector<korvex::SolutionCell> given_solutions(const py::iterable& items, const py::object& centring,
                                                  korvex::Precision precision) {
  // Tuples of their own: a cell object's `parameters` runs Python code,
  // which may change the sequences given (or another thread may).
  const std::optional<py::tuple> all = tuple_of(items);
  if (!all) throw py::type_error("solutions: expected an iterable of cells or SummaryRecords");
  const py::tuple& list = *all;
  const auto count = static_cast<std::size_t>(py::len(list));
  const bool one_letter = centring.is_none() || py::isinstance<py::str>(centring) || py::isinstance<py::bytes>(centring);
  py::tuple letters;
  if (!one_letter) {
    const std::optional<py::tuple> given = tuple_of(centring);
    if (!given) throw py::type_error("centring: expected a letter, or a sequence of one letter per solution");
    letters = *given;
    if (py::len(letters) != count)
      throw py::value_error("centring: " + std::to_string(py::len(letters)) + " letters for " +
                            std::to_string(count) + " solutions");
  }
  const char common = one_letter ? centring_argument("centring: ", centring) : 'P';
  std::vector<korvex::SolutionCell> solutions;
  solutions.reserve(count);
  for (std::size_t i = 0; i < count; ++i) {
    const py::handle item = list[i];
    const std::string named = "solutions[" + std::to_string(i) + "]: ";
    if (py::isinstance<Record>(item)) {
      const Record& record = item.cast<const Record&>();
      solutions.push_back({record.line, record.fields.cell, record.fields.centring});
      continue;
    }
    const char letter =
        one_letter ? common : centring_argument("centring[" + std::to_string(i) + "]: ", letters[i]);
    solutions.push_back({static_cast<int>(i) + 1, cell_argument(item, precision, named), letter});
  }
  return solutions;
}

// Cells in an (N, 6) array, with their letters, numbered from 1 in order;
// a row outside the limits of the precision is a ValueError naming it.
std::vector<korvex::SolutionCell> array_solutions(const py::handle& cells, const py::object& centring,
                                                  korvex::Precision precision) {
  const py::array column = cells_column(cells);
  const py::ssize_t n = column.shape(0);
  const py::array letters = letters_column(centring, n);
  const auto* values = static_cast<const double*>(column.data());
  const auto* codes = static_cast<const std::uint32_t*>(letters.data());
  std::vector<korvex::SolutionCell> solutions(static_cast<std::size_t>(n));
  for (py::ssize_t i = 0; i < n; ++i) {
    korvex::SolutionCell& s = solutions[static_cast<std::size_t>(i)];
    s.number = static_cast<int>(i) + 1;
    std::copy(values + 6 * i, values + 6 * i + 6, s.cell.begin());
    s.centring = static_cast<char>(codes[i]);
    const int outside = korvex::first_value_outside_limits(s.cell, precision);
    if (outside >= 0)
      throw py::value_error("solutions[" + std::to_string(i) + "]: " +
                            std::string(korvex::limits_text(outside < 3 ? korvex::CellPart::edge : korvex::CellPart::angle,
                                                            precision)) +
                            " is where the cell's values must lie");
  }
  return solutions;
}

bool is_array(const py::object& value) {
  return !PyList_Check(value.ptr()) && !PyTuple_Check(value.ptr()) &&
         (py::isinstance<py::array>(value) || py::hasattr(value, "__array__"));
}

// The members as columns, row i for the i-th solution given.
void member_columns(Grouping& out, const std::vector<korvex::SolutionCell>& given,
                    const std::vector<korvex::GroupMember>& members) {
  const auto n = static_cast<py::ssize_t>(given.size());
  out.solution = py::array(py::dtype("int64"), std::vector<py::ssize_t>{n});
  out.group = py::array(py::dtype("int64"), std::vector<py::ssize_t>{n});
  out.to_group = py::array(py::dtype("float64"), std::vector<py::ssize_t>{n, 3, 3});
  out.misfit = py::array(py::dtype("float64"), std::vector<py::ssize_t>{n, 2});
  // The members are in the order of their numbers.
  std::vector<std::pair<int, std::size_t>> by_number;
  by_number.reserve(members.size());
  for (std::size_t k = 0; k < members.size(); ++k) by_number.emplace_back(members[k].solution, k);
  std::vector<std::string> texts(given.size());
  std::size_t widest = 1;
  auto* solution = static_cast<std::int64_t*>(out.solution.mutable_data());
  auto* group = static_cast<std::int64_t*>(out.group.mutable_data());
  auto* to_group = static_cast<double*>(out.to_group.mutable_data());
  auto* misfit = static_cast<double*>(out.misfit.mutable_data());
  constexpr double nan = std::numeric_limits<double>::quiet_NaN();
  for (std::size_t i = 0; i < given.size(); ++i) {
    const auto it = std::lower_bound(by_number.begin(), by_number.end(), std::pair(given[i].number, std::size_t{0}));
    const korvex::GroupMember& m = members[it->second];
    solution[i] = m.solution;
    group[i] = m.group;
    for (std::size_t r = 0; r < 3; ++r)
      for (std::size_t c = 0; c < 3; ++c) to_group[9 * i + 3 * r + c] = m.placed ? m.to_group[r][c] : nan;
    misfit[2 * i] = m.placed ? m.misfit.edge : nan;
    misfit[2 * i + 1] = m.placed ? m.misfit.angle : nan;
    if (m.placed) texts[i] = m.basis();
    widest = std::max(widest, texts[i].size());
  }
  out.basis = py::array(py::dtype("U" + std::to_string(widest)), std::vector<py::ssize_t>{n});
  auto* chars = static_cast<std::uint32_t*>(out.basis.mutable_data());
  for (std::size_t i = 0; i < given.size(); ++i) {
    std::uint32_t* row = chars + widest * i;
    for (std::size_t k = 0; k < widest; ++k) row[k] = k < texts[i].size() ? static_cast<unsigned char>(texts[i][k]) : 0;
  }
  for (py::array* a : {&out.solution, &out.group, &out.to_group, &out.basis, &out.misfit})
    a->attr("flags").attr("writeable") = false;
}

Grouping group_of(const py::object& solutions_value, const py::object& centring, const py::object& index,
                  const py::object& length_tol, const py::object& angle_tol, const py::object& crit,
                  const py::object& metr, const py::object& precision_value) {
  const korvex::Precision precision = precision_argument(precision_value);
  korvex::Settings settings = settings_argument(crit, metr, precision, py::bool_(false));
  const korvex::GroupSettings grouping = group_settings_argument(index, length_tol, angle_tol);
  const bool path = py::isinstance<py::str>(solutions_value) || py::isinstance<py::bytes>(solutions_value) ||
                    py::hasattr(solutions_value, "__fspath__");
  if (path && !centring.is_none())
    throw py::type_error("centring: a summary file brings the centring letters of its solutions");
  if (!path && !py::isinstance<py::iterable>(solutions_value) && !is_array(solutions_value))
    throw py::type_error("solutions: " + repr_text(solutions_value) +
                         " is neither a summary file's path nor an iterable of cells or SummaryRecords");
  const std::vector<korvex::SolutionCell> solutions =
      path ? summary_solutions(solutions_value, precision)
      : is_array(solutions_value)
          ? array_solutions(solutions_value, centring, precision)
          : given_solutions(py::reinterpret_borrow<py::iterable>(solutions_value), centring, precision);
  korvex::Grouping found;
  try {
    py::gil_scoped_release unlocked;
    found = korvex::group_members(solutions, grouping, settings);
  } catch (const std::invalid_argument& e) {
    throw py::value_error(std::string("solutions: ") + e.what());
  }
  Grouping out;
  member_columns(out, solutions, found.members);
  // Each group as its data: its JSON with the whole reals written with their point.
  for (const korvex::SolutionGroup& g : found.groups)
    out.groups.append(py::str(korvex::to_json(g, {.whole_reals_with_point = true})));
  return out;
}

}  // namespace

void bind_group(py::module_& m) {
  m.def(
      "group",
      [](const py::object& solutions, const py::object& centring, const py::object& index,
         const py::object& length_tol, const py::object& angle_tol, const py::object& crit, const py::object& metr,
         const py::object& precision) {
        const Grouping g = group_of(solutions, centring, index, length_tol, angle_tol, crit, metr, precision);
        py::dict columns;
        columns["solution"] = g.solution;
        columns["group"] = g.group;
        columns["to_group"] = g.to_group;
        columns["basis"] = g.basis;
        columns["misfit"] = g.misfit;
        return py::make_tuple(g.groups, columns);
      },
      py::arg("solutions"), py::arg("centring"), py::arg("index"), py::arg("length_tol"), py::arg("angle_tol"),
      py::arg("crit"), py::arg("metr"), py::arg("precision"),
      "korvex.group: the groups as their JSON texts, and the members' columns.");
}

}  // namespace korvex::python
