// The lattice characters and the built-in test lattices for Python:
// lattice_characters, character_distances, test_lattices and test.
#include <string>

#include "korvex/characters.h"
#include "korvex/test_lattices.h"
#include "module.h"

namespace korvex::python {

namespace {

// Builds one dict per lattice character, in the order korvex::lattice_characters gives them; the
// type is "I" when type_one is set and "II" otherwise, and the text fields become Python str.
py::list lattice_characters() {
  py::list out;
  for (const korvex::LatticeCharacter& c : korvex::lattice_characters()) {
    py::dict d;
    d["number"] = c.number;
    d["type"] = c.type_one ? "I" : "II";
    d["edges"] = std::string(c.edges);
    d["scalars"] = std::string(c.scalars);
    d["extra"] = std::string(c.extra);
    d["lattice"] = c.lattice();
    d["basis"] = std::string(c.basis);
    out.append(d);
  }
  return out;
}

// The cell is always read in double precision, whatever precision other calls use, and its
// distances come back as floats in the library's order.
py::list character_distances(const py::object& cell) {
  const korvex::Cell reduced = cell_argument(cell, korvex::Precision::double_precision);
  py::list out;
  for (const double d : korvex::character_distances(reduced)) out.append(d);
  return out;
}

// Each test lattice becomes a tuple (number, six cell values, lattice), with the six values
// flattened into one inner tuple.
py::list test_lattices() {
  py::list out;
  for (const korvex::TestLattice& t : korvex::test_lattices())
    out.append(py::make_tuple(t.number, py::make_tuple(t.cell[0], t.cell[1], t.cell[2], t.cell[3], t.cell[4], t.cell[5]),
                              t.lattice()));
  return out;
}

py::dict run_test(const py::object& number, const py::object& crit, const py::object& metr,
                  const py::object& precision, const py::object& supercells, const py::object& subcells) {
  // bool is a subclass of int in Python, so it is refused here; otherwise True would run test 1.
  if (!py::isinstance<py::int_>(number) || py::isinstance<py::bool_>(number))
    throw py::type_error("n: a whole number from 1 to 44 expected");
  const long n = number.cast<long>();
  // Test numbers start at 1, so this range check keeps the index n - 1 used below within the
  // table.
  if (n < 1 || n > korvex::lattice_character_count) throw py::value_error("n: there is no test lattice " + std::to_string(n) + " (1 to 44)");
  const korvex::Settings settings =
      settings_argument(crit, metr, precision_argument(precision), py::bool_(true), supercells, subcells);
  korvex::TestOutcome t;
  {
    // The GIL is released only while the test runs, which touches no Python objects, so other
    // Python threads can run meanwhile.
    py::gil_scoped_release unlocked;
    t = korvex::run_test_lattice(static_cast<int>(n), settings);
  }
  const korvex::TestLattice& lattice = korvex::test_lattices()[static_cast<std::size_t>(n - 1)];
  // The classification is read before t.analysis is moved into the Result below; reading it after
  // the move would see a moved-from analysis.
  const korvex::Classification result = korvex::classification(t.analysis);
  py::dict d;
  d["test"] = n;
  py::dict expected;
  expected["lattice"] = lattice.lattice();
  expected["character"] = n;
  d["expected"] = expected;
  // An unclassified result is reported as None instead of a lattice name.
  d["lattice"] = result.classified ? py::object(py::str(result.lattice())) : py::none();
  d["character"] = t.analysis.character.number;
  d["passed"] = t.passed();
  d["derived_checked"] = t.derived_checked;
  py::list disagreements;
  for (const korvex::DerivedDisagreement& x : t.disagreements) {
    py::dict e;
    e["kind"] = std::string(korvex::derived_kind_name(x.kind));
    e["index"] = x.index;
    e["basis"] = x.basis;
    e["lattice"] = x.result.classified ? py::object(py::str(x.result.lattice())) : py::none();
    py::dict character;
    character["number"] = x.character.number;
    character["lattice"] = x.character.lattice();
    e["character"] = character;
    disagreements.append(e);
  }
  d["disagreements"] = disagreements;
  Result analysis;
  // This move must stay last: every field of t.analysis used above is read before it.
  analysis.analysis = std::move(t.analysis);
  d["analysis"] = py::cast(std::move(analysis));
  return d;
}

}  // namespace

void bind_characters(py::module_& m) {
  m.def("lattice_characters", &lattice_characters,
        "korvex.lattice_characters.");
  m.def("character_distances", &character_distances, py::arg("reduced"),
        "korvex.character_distances.");
  m.def("test_lattices", &test_lattices,
        "korvex.test_lattices.");
  m.def("test", &run_test, py::arg("n"), py::arg("crit") = 2.5, py::arg("metr") = 0.01,
        py::arg("precision") = "double", py::arg("supercells") = 0, py::arg("subcells") = 0,
        "korvex.test.");
}

}  // namespace korvex::python
