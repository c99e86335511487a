// korvex.group: the solutions of a summary file, or any cells, grouped by
// lattice, with the supercells and subcells among the groups.  A group's
// dictionary is the JSON object of one line of `korvex group --json`.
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

py::list group_of(const py::object& solutions_value, const py::object& centring,
                            const py::object& index, const py::object& length_tol, const py::object& angle_tol,
                            const py::object& crit, const py::object& metr, const py::object& precision_value) {
  const korvex::Precision precision = precision_argument(precision_value);
  korvex::Settings settings = settings_argument(crit, metr, precision, py::bool_(false));
  const korvex::GroupSettings grouping = group_settings_argument(index, length_tol, angle_tol);
  const bool path = py::isinstance<py::str>(solutions_value) || py::isinstance<py::bytes>(solutions_value) ||
                    py::hasattr(solutions_value, "__fspath__");
  if (path && !centring.is_none())
    throw py::type_error("centring: a summary file brings the centring letters of its solutions");
  if (!path && !py::isinstance<py::iterable>(solutions_value))
    throw py::type_error("solutions: " + repr_text(solutions_value) +
                         " is neither a summary file's path nor an iterable of cells or SummaryRecords");
  const std::vector<korvex::SolutionCell> solutions =
      path ? summary_solutions(solutions_value, precision)
           : given_solutions(py::reinterpret_borrow<py::iterable>(solutions_value), centring, precision);
  std::vector<korvex::SolutionGroup> groups;
  try {
    py::gil_scoped_release unlocked;
    groups = korvex::group_solutions(solutions, grouping, settings);
  } catch (const std::invalid_argument& e) {
    throw py::value_error(std::string("solutions: ") + e.what());
  }
  py::list out;
  for (korvex::SolutionGroup& g : groups) out.append(py::cast(Group{std::move(g), single_precision(settings)}));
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

  m.def("group", &group_of, py::arg("solutions"), py::arg("centring") = py::none(), py::arg("index") = 4,
        py::arg("length_tol") = 0.002, py::arg("angle_tol") = 0.2, py::arg("crit") = 2.5, py::arg("metr") = 0.01,
        py::arg("precision") = "double",
        R"(Group solutions by lattice, with the supercells and subcells among the groups.

solutions   the path of a summary file (str, bytes or os.PathLike), whose
            solutions are numbered by their lines; or an iterable of cells
            (six numbers, or cell objects as analyse() takes them),
            numbered from 1 in order, and SummaryRecords of read_summary(),
            numbered by their lines.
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

Returns a list of Group, in the order of their first solutions, equal to the
lines of `korvex group --json` for the same file and options.  A solution
joins the first group whose first solution it is one lattice with; a group
is a supercell of index n of another when a sublattice of index n of the
other's first solution is one lattice with its own, and both list the
relation.  A record of the file that cannot be read is a UserWarning naming
its line, and the others are grouped.  Raises OSError when the file cannot be
read, ValueError for settings out of range, a cell outside the limits of the
precision or a number given twice, TypeError for what is no cell.)");
}

}  // namespace kxpy
