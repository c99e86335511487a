// The lattice characters and the built-in test lattices for Python:
// lattice_characters, character_distances, test_lattices and test.
#include <string>

#include "korvex/characters.h"
#include "korvex/test_lattices.h"
#include "parts.h"

namespace kxpy {

namespace {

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

py::list character_distances(const py::object& cell) {
  const korvex::Cell reduced = cell_argument(cell, korvex::Precision::double_precision);
  py::list out;
  for (const double d : korvex::character_distances(reduced)) out.append(d);
  return out;
}

py::list test_lattices() {
  py::list out;
  for (const korvex::TestLattice& t : korvex::test_lattices())
    out.append(py::make_tuple(t.number, py::make_tuple(t.cell[0], t.cell[1], t.cell[2], t.cell[3], t.cell[4], t.cell[5]),
                              t.lattice()));
  return out;
}

py::dict run_test(const py::object& number, const py::object& crit, const py::object& metr,
                  const py::object& precision, const py::object& supercells, const py::object& subcells) {
  if (!py::isinstance<py::int_>(number) || py::isinstance<py::bool_>(number))
    throw py::type_error("n: a whole number from 1 to 44 expected");
  const long n = number.cast<long>();
  if (n < 1 || n > korvex::lattice_character_count) throw py::value_error("n: there is no test lattice " + std::to_string(n) + " (1 to 44)");
  const korvex::Settings settings =
      settings_argument(crit, metr, precision_argument(precision), py::bool_(true), supercells, subcells);
  korvex::TestOutcome t;
  {
    py::gil_scoped_release unlocked;
    t = korvex::run_test_lattice(static_cast<int>(n), settings);
  }
  const korvex::TestLattice& lattice = korvex::test_lattices()[static_cast<std::size_t>(n - 1)];
  const korvex::Classification result = korvex::classification(t.analysis);
  py::dict d;
  d["test"] = n;
  py::dict expected;
  expected["lattice"] = lattice.lattice();
  expected["character"] = n;
  d["expected"] = expected;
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
  analysis.analysis = std::move(t.analysis);
  d["analysis"] = py::cast(std::move(analysis));
  return d;
}

}  // namespace

void bind_characters(py::module_& m) {
  m.def("lattice_characters", &lattice_characters,
        R"(The 44 lattice characters of Niggli's classification of reduced cells.

A list of dictionaries in the order of their numbers: number, type ('I': D,
E, F all above 0; 'II': none above 0), edges (the equalities of A B C: 'A=B=C',
'A=B', 'B=C' or ''), scalars (D E F as the printed tables give them, e.g.
'D -A/2 0'), extra (a further condition or ''), lattice (the Bravais
lattice) and basis (the conventional axes in terms of the reduced axes).
A = a.a, B = b.b, C = c.c, D = b.c, E = a.c, F = a.b of the reduced cell.)");
  m.def("character_distances", &character_distances, py::arg("reduced"),
        R"(The distance of a Niggli reduced cell from each of the 44 lattice characters.

A list of 44 floats in the order of the numbers: the largest relative misfit
of each character's equalities and signs (see the korvex manual page); 0 for
the characters an exact cell satisfies.  A character holds at the tolerance
crit (degrees) when its distance is within crit in radians.)");
  m.def("test_lattices", &test_lattices,
        R"(The built-in test lattices: one exact reduced cell of each lattice character.

A list of (number, cell, lattice): the character's number, the cell (a, b, c,
alpha, beta, gamma) and the Bravais lattice it must give.)");
  m.def("test", &run_test, py::arg("n"), py::arg("crit") = 2.5, py::arg("metr") = 0.01,
        py::arg("precision") = "double", py::arg("supercells") = 0, py::arg("subcells") = 0,
        R"(Analyse test lattice n (1 to 44) and check the result, as `korvex test n` does.

Returns the dictionary of one line of `korvex test --json`: test, expected
{lattice, character}, lattice and character (of the analysis), passed,
derived_checked, disagreements (the derived lattices whose analysis is not
the lattice of their own character) and analysis, here an Analysis.  With
supercells or subcells (up to 8) the derived lattices of index 2 to that are
checked as well.  passed is True when the analysis gave the lattice and the
character of the test lattice and every derived lattice agreed.  In
single precision (the arithmetic of korvex14) not every case is expected to
pass.  ValueError for another n or settings out of range.)");
}

}  // namespace kxpy
