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
#include "parts.h"
#include "summary_lines.h"

namespace kxpy {

namespace {

struct Group {
  korvex::SolutionGroup group;
  bool single = false;  // of the single-precision analysis
};

// What korvex.group returns: the Group objects, and each solution as a
// member in columns, in the order the solutions were given.
struct Grouping {
  py::list groups;
  py::array solution;  // (N,) int64: the solution's number
  py::array group;     // (N,) int64: its group's number
  py::array to_group;  // (N, 3, 3) float64; NaN where not placed
  py::array basis;     // (N,) str; '' where not placed
  py::array misfit;    // (N, 2) float64: edge, angle; NaN where not placed
};

const std::vector<Field> lattice_cell_fields = {
    {"cell", "The primitive reduced cell: a, b, c, alpha, beta, gamma."},
    {"volume", "Its volume in cubic Angstrom."},
};

const std::vector<Field> relation_fields = {
    {"group", "The number of the other group."},
    {"relation", "'supercell': this group's lattice is a supercell of the other's, with index times its "
                 "volume; 'subcell': with 1/index of it."},
    {"index", "The ratio of the volumes."},
};

py::object lattice(const Group& g) {
  return g.group.result.classified ? py::object(py::str(g.group.result.lattice())) : py::none();
}
py::object fom(const Group& g) {
  return g.group.result.classified ? Objects(g.single).real(g.group.result.fom) : py::none();
}
py::object reduced(const Group& g) {
  if (!(g.group.reduced.volume > 0.0)) return py::none();
  const Objects r(g.single);
  return py::cast(
      Part<lattice_cell_tag>{py::make_tuple(r.reals(g.group.reduced.cell), r.real(g.group.reduced.volume))});
}
py::tuple related(const Group& g) {
  return sequence_of<py::tuple>(g.group.related, [](const korvex::GroupRelation& x) {
    return py::cast(Part<relation_tag>{
        py::make_tuple(x.group, std::string(korvex::derived_kind_name(x.relation)), x.index)});
  });
}

// The members and their order are those of korvex::to_json.
py::dict group_dict(const Group& g) {
  const DictBuilder b;
  const Objects r(g.single);
  py::dict d = dict_for(7);
  b.set(d, k_group, py::int_(g.group.group));
  b.set(d, k_solutions, ints<py::list>(g.group.solutions));
  b.set(d, k_status, text_object(korvex::status_name(g.group.result.status)));
  b.set(d, k_lattice, lattice(g));
  b.set(d, k_fom, fom(g));
  if (g.group.reduced.volume > 0.0) {
    py::dict cell = dict_for(2);
    b.set(cell, k_cell, r.reals<py::list>(g.group.reduced.cell));
    b.set(cell, k_volume, r.real(g.group.reduced.volume));
    b.set(d, k_reduced, cell);
  } else {
    b.set(d, k_reduced, py::none());
  }
  b.set(d, k_related, sequence_of<py::list>(g.group.related, [&](const korvex::GroupRelation& x) {
          py::dict relation = dict_for(3);
          b.set(relation, k_group, py::int_(x.group));
          b.set(relation, k_relation, text_object(korvex::derived_kind_name(x.relation)));
          b.set(relation, k_index, py::int_(x.index));
          return relation;
        }));
  return d;
}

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
  for (korvex::SolutionGroup& g : found.groups)
    out.groups.append(py::cast(Group{std::move(g), single_precision(settings)}));
  return out;
}

}  // namespace

void bind_group(py::module_& m) {
  bind_part<lattice_cell_tag>(m, "LatticeCell", "A primitive reduced cell with its volume.", lattice_cell_fields,
                              {"cell", "volume"});
  bind_part<relation_tag>(m, "Relation", "How a group's lattice relates to another group's.", relation_fields,
                          {"group", "relation", "index"});
  py::class_<Group>(m, "Group",
                    "Solutions of one lattice.\n\n"
                    "Its attributes are the members of its JSON object (to_dict()), the object of one line "
                    "of `korvex group --json`.")
      .def_property_readonly(
          "group", [](const Group& g) { return g.group.group; }, "The group's number, from 1.")
      .def_property_readonly(
          "solutions", [](const Group& g) { return ints<py::tuple>(g.group.solutions); },
          "The numbers of its solutions, ascending.")
      .def_property_readonly(
          "status", [](const Group& g) { return std::string(korvex::status_name(g.group.result.status)); },
          "The status of the analysis of its first solution: 'analysed', 'outside-limits', "
          "'reduction-failed' or 'stopped'.")
      .def_property_readonly("lattice", &lattice,
                             "The Bravais symbol of its first solution; None where its analysis found none.")
      .def_property_readonly("fom", &fom, "The figure of merit of its first solution, in degrees.")
      .def_property_readonly("reduced", &reduced,
                             "The primitive reduced cell of its first solution: a LatticeCell, or None.")
      .def_property_readonly("related", &related,
                             "Its relations to other groups: a tuple of Relation, by group.")
      .def("to_dict", &group_dict, "The group as the JSON object of `korvex group --json`.")
      .def(
          "to_json", [](const Group& g) { return korvex::to_json(g.group); },
          "The group as the JSON text of `korvex group --json` (one line, no end of line).")
      .def("__repr__", [](const Group& g) {
        return repr_of("Group", {{"group", py::int_(g.group.group)},
                                 {"solutions", ints<py::tuple>(g.group.solutions)},
                                 {"lattice", lattice(g)},
                                 {"related", related(g)}});
      });

  py::class_<Grouping>(m, "Grouping",
                       "The groups of korvex.group(), and each solution as a member in columns.\n\n"
                       "A sequence of Group in the order of their first solutions; the columns have a row for "
                       "each solution in the order given.")
      .def_readonly("groups", &Grouping::groups, "The Group objects, a list.")
      .def_readonly("solution", &Grouping::solution, "(N,) int64: the number of each solution.")
      .def_readonly("group", &Grouping::group, "(N,) int64: the number of its group.")
      .def_readonly("to_group", &Grouping::to_group,
                    "(N, 3, 3) float64: its input axes into its group's setting (the conventional cell of "
                    "the group's first solution), row j for axis j; NaN for a solution whose analysis "
                    "reached no reduced cell.")
      .def_readonly("basis", &Grouping::basis, "(N,) str: to_group as text, e.g. 'a+b,-a+b,c'; '' where NaN.")
      .def_readonly("misfit", &Grouping::misfit,
                    "(N, 2) float64: the largest relative difference of an edge and the largest difference "
                    "of an angle (degrees) of its cell in the group's setting from the setting's cell.")
      .def("__len__", [](const Grouping& g) { return py::len(g.groups); })
      .def("__getitem__", [](const Grouping& g, const py::object& i) { return g.groups.attr("__getitem__")(i); })
      .def("__iter__", [](const Grouping& g) { return g.groups.attr("__iter__")(); })
      .def("__repr__", [](const Grouping& g) {
        return "Grouping(" + std::to_string(py::len(g.groups)) + " groups, " + std::to_string(g.solution.shape(0)) +
               " solutions)";
      });

  m.def("group", &group_of, py::arg("solutions"), py::arg("centring") = py::none(), py::arg("index") = 4,
        py::arg("length_tol") = 0.002, py::arg("angle_tol") = 0.2, py::arg("crit") = 2.5, py::arg("metr") = 0.01,
        py::arg("precision") = "double",
        R"(Group solutions by lattice, with the supercells and subcells among the groups.

solutions   the path of a summary file (str, bytes or os.PathLike), whose
            solutions are numbered by their lines; an (N, 6) array of cells
            as analyse_many() takes them, numbered from 1 in order; or an
            iterable of cells (six numbers, or cell objects as analyse()
            takes them), numbered from 1 in order, and SummaryRecords of
            read_summary(), numbered by their lines.
centring    for cells: one letter of P A B C I F R for all, a sequence of
            letters, one per item, or None (the default: P).  A summary
            file and its records bring their own.
index       seek relations of index 2 up to this, from 1 (none) to 8.
length_tol  two solutions are one lattice when an integer matrix of
            determinant 1 carries one's reduced cell onto the other's with
            the edges within this, relative (above 0, at most 0.1) ...
angle_tol   ... and the angles within this, in degrees (above 0, at most
            10).  Lattices are compared, not parameter lists: two reduced
            cells of one lattice on either side of a boundary of the
            reduction are one lattice.
crit, metr, precision  the analysis of each solution, as for analyse().

Returns a Grouping: a sequence of Group (len, index, iterate), in the order
of their first solutions, equal to the lines of `korvex group --json` for
the same file and options, and each solution as a member in numpy columns,
row i for the i-th solution given: solution and group (N,) numbers,
to_group (N, 3, 3), basis (N,) and misfit (N, 2), the lines of `korvex
group --members`.  A solution
joins the first group whose first solution it is one lattice with; a group
is a supercell of index n of another when a sublattice of index n of the
other's first solution is one lattice with its own, and both list the
relation.  A record of the file that cannot be read is a UserWarning naming
its line, and the others are grouped.  Raises OSError when the file cannot be
read, ValueError for settings out of range, a cell outside the limits of the
precision or a number given twice, TypeError for what is no cell.)");
}

}  // namespace kxpy
