// One result as Python sees it: the class Analysis, its parts, and its
// dictionary.  The attributes and the dictionary hold the values of the JSON
// object of the library's writer, member for member, chosen by the same
// rules (what the analysis reached, the words of the writer) and built
// straight from the result, without the detour through text.
#include <charconv>
#include <cstdlib>
#include <cstring>
#include <type_traits>
#include <utility>
#include <vector>

#include "korvex/monoclinic.h"
#include "parts.h"

namespace kxpy {

namespace {

py::dict axis_dict(const DictBuilder& b, const korvex::Axis& axis, const Objects& r) {
  py::dict d = dict_for(5);
  b.set(d, k_direct, ints<py::list>(axis.direct));
  b.set(d, k_reciprocal, ints<py::list>(axis.reciprocal));
  b.set(d, k_length, r.real(axis.length));
  b.set(d, k_dot, py::int_(axis.dot));
  b.set(d, k_delta, r.real(axis.delta));
  return d;
}

py::dict pass_dict(const DictBuilder& b, const korvex::Pass& pass, const Objects& r) {
  py::dict d = dict_for(pass.succeeded ? 10 : 3);
  b.set(d, k_axes, py::int_(pass.axes_used));
  if (!pass.succeeded) {
    b.set(d, k_lattice, py::none());
    b.set(d, k_failed, text_object(korvex::pass_failure(pass)));
    return d;
  }
  b.set(d, k_system, text_object(korvex::system_name(pass.system)));
  b.set(d, k_lattice, text_object(pass.lattice()));
  b.set(d, k_metrical, py::bool_(pass.metrical));
  b.set(d, k_fom, r.real(pass.fom));
  b.set(d, k_cell, r.reals<py::list>(pass.cell));
  b.set(d, k_volume, r.real(pass.volume));
  b.set(d, k_from_input, r.matrix<py::list>(pass.from_input));
  b.set(d, k_to_input, r.matrix<py::list>(pass.to_input));
  b.set(d, k_basis, text_object(pass.basis()));
  return d;
}

// The C and I settings of a centred monoclinic cell as a list of
// dictionaries (Out = py::list) or a tuple of parts (py::tuple); None for
// any other lattice.
template <class Out>
py::object monoclinic_settings(const DictBuilder* b, korvex::CrystalSystem system, korvex::Centring centring,
                               const korvex::Cell& cell, const korvex::Matrix& from_input, const Objects& r) {
  if (!korvex::has_monoclinic_settings(system, centring, cell)) return py::none();
  return sequence_of<Out>(korvex::monoclinic_settings(cell, from_input, centring),
                          [&](const korvex::MonoclinicSetting& m) -> py::object {
                            const std::string letter(1, static_cast<char>(m.centring));
                            if constexpr (std::is_same_v<Out, py::list>) {
                              py::dict d = dict_for(4);
                              b->set(d, k_centring, text_object(letter));
                              b->set(d, k_cell, r.reals<py::list>(m.cell));
                              b->set(d, k_from_input, r.matrix<py::list>(m.from_input));
                              b->set(d, k_basis, text_object(m.basis));
                              return d;
                            } else {
                              return py::cast(Part<monoclinic_tag>{
                                  py::make_tuple(letter, r.reals(m.cell), r.matrix(m.from_input), m.basis)});
                            }
                          });
}

// The members of a fit to the uncertainties, None without one; its reals
// in double precision whatever the precision of the analysis.
void set_fit_members(const DictBuilder& b, py::dict& d, const std::optional<korvex::SymmetryFit>& fit,
                     const Objects& doubles) {
  b.set(d, k_constrained_cell, fit ? py::object(doubles.reals<py::list>(fit->cell)) : py::none());
  b.set(d, k_constrained_su, fit ? py::object(doubles.reals<py::list>(fit->su)) : py::none());
  b.set(d, k_chi2, fit ? doubles.real(fit->chi2) : py::none());
  b.set(d, k_dof, fit ? py::object(py::int_(fit->dof)) : py::none());
  b.set(d, k_p, fit ? doubles.real(fit->p) : py::none());
}

py::dict verdict_dict(const DictBuilder& b, const korvex::Verdict& v, const Objects& r, const Objects& doubles) {
  py::dict d = dict_for(13);
  b.set(d, k_lattice, text_object(v.lattice()));
  b.set(d, k_system, text_object(korvex::system_name(v.system)));
  b.set(d, k_by, text_object(korvex::verdict_rule_name(v.by)));
  const Objects& cell_reals = v.fit ? doubles : r;
  b.set(d, k_cell, cell_reals.reals<py::list>(v.cell));
  b.set(d, k_su, v.fit ? py::object(doubles.reals<py::list>(v.fit->su)) : py::none());
  b.set(d, k_volume, cell_reals.real(v.volume));
  b.set(d, k_from_input, r.matrix<py::list>(v.from_input));
  b.set(d, k_to_input, r.matrix<py::list>(v.to_input));
  b.set(d, k_basis, text_object(v.basis()));
  b.set(d, k_max_delta, r.real(v.max_delta));
  b.set(d, k_chi2, v.fit ? doubles.real(v.fit->chi2) : py::none());
  b.set(d, k_dof, v.fit ? py::object(py::int_(v.fit->dof)) : py::none());
  b.set(d, k_p, v.fit ? doubles.real(v.fit->p) : py::none());
  return d;
}

py::dict candidate_dict(const DictBuilder& b, const korvex::Candidate& c, const Objects& r, const Objects& doubles) {
  py::dict d = dict_for(15);
  b.set(d, k_lattice, text_object(c.lattice()));
  b.set(d, k_max_delta, r.real(c.max_delta));
  b.set(d, k_axes, ints<py::list>(c.axes));
  b.set(d, k_cell, r.reals<py::list>(c.cell));
  b.set(d, k_volume, r.real(c.volume));
  b.set(d, k_from_input, r.matrix<py::list>(c.from_input));
  b.set(d, k_to_input, r.matrix<py::list>(c.to_input));
  b.set(d, k_basis, text_object(c.basis()));
  b.set(d, k_ideal_cell, r.reals<py::list>(c.ideal_cell));
  b.set(d, k_monoclinic, monoclinic_settings<py::list>(&b, c.system, c.centring, c.cell, c.from_input, r));
  set_fit_members(b, d, c.fit, doubles);
  return d;
}

py::dict derived_dict(const DictBuilder& b, const korvex::DerivedLattice& e, const Objects& r) {
  py::dict d = dict_for(11);
  b.set(d, k_kind, text_object(korvex::derived_kind_name(e.kind)));
  b.set(d, k_index, py::int_(e.index));
  b.set(d, k_count, py::int_(e.count));
  b.set(d, k_basis, text_object(e.basis));
  py::dict reduced = dict_for(3);
  b.set(reduced, k_cell, r.reals<py::list>(e.reduced.cell));
  b.set(reduced, k_volume, r.real(e.reduced.volume));
  b.set(reduced, k_from_input, r.matrix<py::list>(e.reduced.from_input));
  b.set(d, k_reduced, reduced);
  const bool classified = e.result.classified;
  b.set(d, k_lattice, classified ? text_object(e.result.lattice()) : py::none());
  b.set(d, k_metrical, classified ? py::object(py::bool_(e.result.metrical)) : py::none());
  b.set(d, k_fom, classified ? r.real(e.result.fom) : py::none());
  b.set(d, k_cell, classified ? py::object(r.reals<py::list>(e.cell)) : py::none());
  b.set(d, k_volume, classified ? r.real(e.volume) : py::none());
  b.set(d, k_from_input, classified ? py::object(r.matrix<py::list>(e.from_input)) : py::none());
  return d;
}

// The lattice character of the reduced cell as a dictionary (Out =
// py::dict) or a LatticeCharacterMatch; None where it was not reached.
template <class Out>
py::object character_object(const DictBuilder* b, const korvex::CharacterMatch& c, const Objects& r) {
  if (c.number == 0) return py::none();
  if constexpr (std::is_same_v<Out, py::dict>) {
    py::dict d = dict_for(5);
    b->set(d, k_number, py::int_(c.number));
    b->set(d, k_lattice, text_object(c.lattice()));
    b->set(d, k_basis, text_object(c.basis()));
    b->set(d, k_distance, r.real(c.distance));
    b->set(d, k_others, ints<py::list>(c.others));
    return d;
  } else {
    return py::cast(Part<character_tag>{
        py::make_tuple(c.number, c.lattice(), c.basis(), r.real(c.distance), ints<py::tuple>(c.others))});
  }
}

// The members and their order are those of korvex::to_json and
// korvex::unreadable_json.
py::dict result_dict(const Result& result) {
  const DictBuilder b;
  py::dict d = dict_for(result.analysis ? 20 : 4);
  if (!result.analysis) {
    b.set(d, k_solution, py::int_(result.source ? result.source->solution : 0));
    b.set(d, k_line, py::int_(result.line));
    b.set(d, k_status, text_object("unreadable"));
    b.set(d, k_message, text_object(result.message));
    return d;
  }
  const korvex::Analysis& a = *result.analysis;
  const Objects r(a);
  const Objects doubles(false);
  if (result.source) {
    b.set(d, k_solution, py::int_(result.source->solution));
    b.set(d, k_title, record_text(result.source->title));
  }
  b.set(d, k_status, text_object(korvex::status_name(a.status)));
  b.set(
      d, k_message,
      a.status == korvex::Status::analysed ? py::object(py::none()) : text_object(korvex::status_message(a)));
  const korvex::Reached reached = korvex::reached(a);

  py::dict input = dict_for(4);
  b.set(input, k_centring, record_text({&a.letter, 1}));
  b.set(input, k_cell, r.reals<py::list>(a.input));
  b.set(input, k_volume, reached.input_volume ? r.real(a.input_volume) : py::none());
  b.set(input, k_su, a.input_su ? py::object(doubles.reals<py::list>(*a.input_su)) : py::none());
  b.set(d, k_input, input);

  if (reached.primitive) {
    py::dict primitive = dict_for(2);
    b.set(primitive, k_cell, r.reals<py::list>(a.primitive));
    b.set(primitive, k_volume, r.real(a.primitive_volume));
    b.set(d, k_primitive, primitive);
  } else {
    b.set(d, k_primitive, py::none());
  }
  if (reached.reduced) {
    py::dict reduced = dict_for(3);
    b.set(reduced, k_cell, r.reals<py::list>(a.reduced));
    b.set(reduced, k_volume, r.real(a.reduced_volume));
    b.set(reduced, k_from_input, r.matrix<py::list>(a.reduced_from_input));
    b.set(d, k_reduced, reduced);
    b.set(d, k_axes,
          sequence_of<py::list>(a.axes, [&](const korvex::Axis& x) { return axis_dict(b, x, r); }));
    b.set(d, k_passes,
          sequence_of<py::list>(a.passes, [&](const korvex::Pass& x) { return pass_dict(b, x, r); }));
  } else {
    b.set(d, k_reduced, py::none());
    b.set(d, k_axes, py::list());
    b.set(d, k_passes, py::list());
  }

  const korvex::Pass* outcome = reached.reduced ? a.result() : nullptr;
  if (outcome != nullptr) {
    b.set(d, k_lattice, text_object(outcome->lattice()));
    b.set(d, k_metrical, py::bool_(outcome->metrical));
    b.set(d, k_fom, r.real(outcome->fom));
    b.set(d, k_cell, r.reals<py::list>(outcome->cell));
    b.set(d, k_volume, r.real(outcome->volume));
    b.set(d, k_from_input, r.matrix<py::list>(outcome->from_input));
    b.set(d, k_basis, text_object(outcome->basis()));
    b.set(d, k_monoclinic, monoclinic_settings<py::list>(&b, outcome->system, outcome->centring, outcome->cell,
                                                         outcome->from_input, r));
  } else {
    for (const Key key : {k_lattice, k_metrical, k_fom, k_cell, k_volume, k_from_input, k_basis, k_monoclinic})
      b.set(d, key, py::none());
  }
  b.set(d, k_character, character_object<py::dict>(&b, a.character, r));
  b.set(d, k_verdict, a.verdict ? py::object(verdict_dict(b, *a.verdict, r, doubles)) : py::none());
  if (a.candidates.empty()) {
    b.set(d, k_candidates, py::none());
  } else {
    b.set(d, k_candidates, sequence_of<py::list>(a.candidates, [&](const korvex::Candidate& c) {
            return candidate_dict(b, c, r, doubles);
          }));
  }
  if (reached.derived) {
    b.set(d, k_derived, sequence_of<py::list>(a.derived, [&](const korvex::DerivedLattice& e) {
            return derived_dict(b, e, r);
          }));
  } else {
    b.set(d, k_derived, py::none());
  }
  return d;
}


const std::vector<Field> input_fields = {
    {"centring", "The centring letter the cell was given with."},
    {"cell", "The cell as analysed (zeros replaced by their defaults): a, b, c, alpha, beta, gamma."},
    {"volume", "Its volume in cubic Angstrom; None when the analysis stopped before it."},
    {"su", "The standard uncertainties the candidates were judged with (the rounding of a value's last digit "
           "where it had none); None for a cell given without them."},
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
    {"basis", "from_input as text, e.g. 'a+b,-a+b,c'."},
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
    {"basis", "from_input as text, e.g. 'a+b,-a+b,c'."},
    {"ideal_cell", "The symmetry-exact cell: the metric averaged over the lattice's rotations."},
    {"monoclinic", "For a centred monoclinic lattice (mC, mI) its C and I settings, the one whose beta is "
                   "nearer 90 degrees first: a tuple of two MonoclinicSetting; None for any other, and for a "
                   "cell without a volume (a flat one in single precision)."},
    {"constrained_cell", "With s.u.s: the generalised least-squares projection of the cell's metric onto the "
                         "lattice's conditions, in its conventional axes; None without s.u.s."},
    {"constrained_su", "The standard uncertainties of the constrained cell (0 for the values the lattice fixes)."},
    {"chi2", "The weighted residual of the projection: the same in every setting."},
    {"dof", "The number of the lattice's conditions: 0 aP, 2 monoclinic, 3 orthorhombic, 4 tetragonal, "
            "rhombohedral and hexagonal, 5 cubic."},
    {"p", "The probability of a chi2 at least as large for a cell of this lattice."},
};

const std::vector<Field> verdict_fields = {
    {"lattice", "The Bravais symbol of the most symmetric candidate that is metrical."},
    {"system", "Its crystal system."},
    {"by", "The rule that found it metrical: 'uncertainties' (p >= alpha) or 'tolerance' (max_delta <= metr)."},
    {"cell", "Its cell: the constrained cell by uncertainties, the ideal cell by tolerance."},
    {"su", "The standard uncertainties of the constrained cell; None by tolerance."},
    {"volume", "The volume of that cell in cubic Angstrom."},
    {"from_input", "Its conventional axes in terms of the input axes."},
    {"to_input", "The input axes in terms of its conventional axes."},
    {"basis", "from_input as text."},
    {"max_delta", "The largest delta of its axes, in degrees."},
    {"chi2", "By uncertainties, the candidate's chi2; None by tolerance."},
    {"dof", "By uncertainties, the number of its conditions; None by tolerance."},
    {"p", "By uncertainties, the probability of its chi2; None by tolerance."},
};

const std::vector<Field> monoclinic_fields = {
    {"centring", "'C' or 'I'."},
    {"cell", "The cell in this setting, unique axis b, beta not below 90 degrees."},
    {"from_input", "Its axes in terms of the input axes."},
    {"basis", "from_input as text."},
};

const std::vector<Field> character_fields = {
    {"number", "The number of the character, 1 to 44."},
    {"lattice", "Its Bravais lattice."},
    {"basis", "Its conventional axes in terms of the input axes, as text."},
    {"distance", "Its distance from the reduced cell: the largest relative misfit of its equalities."},
    {"others", "The numbers of the other characters within the tolerance, most symmetric first."},
};

const std::vector<Field> derived_fields = {
    {"kind", "'supercell' (index times the volume) or 'subcell' (1/index of it)."},
    {"index", "The ratio of the volumes, 2 to 8."},
    {"count", "How many derived lattices of this kind and index have this reduced cell."},
    {"basis", "from_input as text, e.g. 'a+b,-a+b,2c'; that of the reduced cell where there is no lattice."},
    {"reduced", "The primitive reduced cell of the first of them: a ReducedCell (from_input: fractions for a "
                "subcell)."},
    {"lattice", "The Bravais symbol of its analysis; None where it could not be analysed."},
    {"metrical", "Whether the figure of merit is within the metrical limit."},
    {"fom", "The figure of merit of its analysis, in degrees."},
    {"cell", "Its conventional cell: a, b, c, alpha, beta, gamma."},
    {"volume", "Its volume in cubic Angstrom."},
    {"from_input", "The conventional axes in terms of the input axes."},
};

py::object axis_part(const korvex::Axis& axis, const Objects& r) {
  return py::cast(
      Part<axis_tag>{py::make_tuple(ints<py::tuple>(axis.direct), ints<py::tuple>(axis.reciprocal),
                                    r.real(axis.length), axis.dot, r.real(axis.delta))});
}

py::object pass_part(const korvex::Pass& pass, const Objects& r) {
  if (!pass.succeeded) {
    const py::object none = py::none();
    return py::cast(Part<pass_tag>{py::make_tuple(pass.axes_used, none, none, none, none, none, none, none,
                                                  none, none, korvex::pass_failure(pass))});
  }
  return py::cast(Part<pass_tag>{
      py::make_tuple(pass.axes_used, std::string(korvex::system_name(pass.system)), pass.lattice(),
                     pass.metrical, r.real(pass.fom), r.reals(pass.cell), r.real(pass.volume),
                     r.matrix(pass.from_input), r.matrix(pass.to_input), pass.basis(), py::none())});
}

py::object candidate_part(const korvex::Candidate& candidate, const Objects& r) {
  const Objects doubles(false);
  const std::optional<korvex::SymmetryFit>& fit = candidate.fit;
  const py::object none = py::none();
  return py::cast(Part<candidate_tag>{py::make_tuple(
      candidate.lattice(), r.real(candidate.max_delta), ints<py::tuple>(candidate.axes), r.reals(candidate.cell),
      r.real(candidate.volume), r.matrix(candidate.from_input), r.matrix(candidate.to_input), candidate.basis(),
      r.reals(candidate.ideal_cell),
      monoclinic_settings<py::tuple>(nullptr, candidate.system, candidate.centring, candidate.cell,
                                     candidate.from_input, r),
      fit ? py::object(doubles.reals(fit->cell)) : none, fit ? py::object(doubles.reals(fit->su)) : none,
      fit ? doubles.real(fit->chi2) : none, fit ? py::object(py::int_(fit->dof)) : none,
      fit ? doubles.real(fit->p) : none)});
}

py::object verdict_part(const korvex::Verdict& v, const Objects& r) {
  const Objects doubles(false);
  const Objects& cell_reals = v.fit ? doubles : r;
  const py::object none = py::none();
  return py::cast(Part<verdict_tag>{py::make_tuple(
      v.lattice(), std::string(korvex::system_name(v.system)), std::string(korvex::verdict_rule_name(v.by)),
      cell_reals.reals(v.cell), v.fit ? py::object(doubles.reals(v.fit->su)) : none, cell_reals.real(v.volume),
      r.matrix(v.from_input), r.matrix(v.to_input), v.basis(), r.real(v.max_delta),
      v.fit ? doubles.real(v.fit->chi2) : none, v.fit ? py::object(py::int_(v.fit->dof)) : none,
      v.fit ? doubles.real(v.fit->p) : none)});
}

py::object derived_part(const korvex::DerivedLattice& e, const Objects& r) {
  const py::object reduced = py::cast(Part<reduced_tag>{
      py::make_tuple(r.reals(e.reduced.cell), r.real(e.reduced.volume), r.matrix(e.reduced.from_input))});
  const std::string kind(korvex::derived_kind_name(e.kind));
  if (!e.result.classified) {
    const py::object none = py::none();
    return py::cast(
        Part<derived_tag>{py::make_tuple(kind, e.index, e.count, e.basis, reduced, none, none, none, none, none, none)});
  }
  return py::cast(Part<derived_tag>{py::make_tuple(kind, e.index, e.count, e.basis, reduced, e.result.lattice(),
                                                   e.result.metrical, r.real(e.result.fom), r.reals(e.cell),
                                                   r.real(e.volume), r.matrix(e.from_input))});
}

// ---------------------------------------------------------------------------
// The attributes of a result

std::string status(const Result& r) {
  return r.analysis ? std::string(korvex::status_name(r.analysis->status)) : std::string("unreadable");
}

py::object message(const Result& r) {
  if (!r.analysis) return py::str(r.message);
  if (r.analysis->status == korvex::Status::analysed) return py::none();
  return py::str(korvex::status_message(*r.analysis));
}

py::object solution(const Result& r) {
  return r.source ? py::object(py::int_(r.source->solution)) : py::none();
}
py::object title(const Result& r) {
  return text_or_none(r.source && r.analysis, r.source ? r.source->title : std::string());
}
py::object line(const Result& r) { return r.analysis ? py::none() : py::object(py::int_(r.line)); }

korvex::Reached reached(const Result& r) {
  return r.analysis ? korvex::reached(*r.analysis) : korvex::Reached{};
}

py::object input(const Result& r) {
  if (!r.analysis) return py::none();
  const korvex::Analysis& a = *r.analysis;
  const Objects reals(a);
  const py::object volume = reached(r).input_volume ? reals.real(a.input_volume) : py::none();
  const py::object su = a.input_su ? py::object(Objects(false).reals(*a.input_su)) : py::none();
  return py::cast(
      Part<input_tag>{py::make_tuple(record_text({&a.letter, 1}), reals.reals(a.input), volume, su)});
}

py::object primitive(const Result& r) {
  if (!reached(r).primitive) return py::none();
  const Objects reals(*r.analysis);
  return py::cast(Part<primitive_tag>{
      py::make_tuple(reals.reals(r.analysis->primitive), reals.real(r.analysis->primitive_volume))});
}

py::object reduced(const Result& r) {
  if (!reached(r).reduced) return py::none();
  const korvex::Analysis& a = *r.analysis;
  const Objects reals(a);
  return py::cast(Part<reduced_tag>{py::make_tuple(reals.reals(a.reduced), reals.real(a.reduced_volume),
                                                   reals.matrix(a.reduced_from_input))});
}

template <class Item>
py::object tuple_of(const Result& r, const std::vector<Item>& items,
                    py::object (*make)(const Item&, const Objects&)) {
  if (!reached(r).reduced) return py::tuple();
  const Objects reals(*r.analysis);
  return sequence_of<py::tuple>(items, [&](const Item& item) { return make(item, reals); });
}

py::object axes(const Result& r) {
  return r.analysis ? tuple_of(r, r.analysis->axes, &axis_part) : py::none();
}
py::object passes(const Result& r) {
  return r.analysis ? tuple_of(r, r.analysis->passes, &pass_part) : py::none();
}

py::object candidates(const Result& r) {
  if (!r.analysis || r.analysis->candidates.empty()) return py::none();
  const Objects reals(*r.analysis);
  return sequence_of<py::tuple>(r.analysis->candidates,
                                [&](const korvex::Candidate& c) { return candidate_part(c, reals); });
}

// The last successful pass, where the JSON takes the result from.
const korvex::Pass* outcome(const Result& r) { return reached(r).reduced ? r.analysis->result() : nullptr; }

template <class Value>
py::object from_outcome(const Result& r, Value value) {
  const korvex::Pass* pass = outcome(r);
  return pass ? py::object(value(*pass, Objects(*r.analysis))) : py::object(py::none());
}

py::object lattice(const Result& r) {
  return from_outcome(r, [](const korvex::Pass& p, const Objects&) { return py::str(p.lattice()); });
}
py::object metrical(const Result& r) {
  return from_outcome(r, [](const korvex::Pass& p, const Objects&) { return py::bool_(p.metrical); });
}
py::object fom(const Result& r) {
  return from_outcome(r, [](const korvex::Pass& p, const Objects& reals) { return reals.real(p.fom); });
}
py::object cell(const Result& r) {
  return from_outcome(r, [](const korvex::Pass& p, const Objects& reals) { return reals.reals(p.cell); });
}
py::object volume(const Result& r) {
  return from_outcome(r, [](const korvex::Pass& p, const Objects& reals) { return reals.real(p.volume); });
}
py::object from_input(const Result& r) {
  return from_outcome(r,
                      [](const korvex::Pass& p, const Objects& reals) { return reals.matrix(p.from_input); });
}
py::object basis(const Result& r) {
  return from_outcome(r, [](const korvex::Pass& p, const Objects&) { return py::str(p.basis()); });
}
py::object monoclinic(const Result& r) {
  return from_outcome(r, [](const korvex::Pass& p, const Objects& reals) {
    return monoclinic_settings<py::tuple>(nullptr, p.system, p.centring, p.cell, p.from_input, reals);
  });
}
py::object character(const Result& r) {
  if (!r.analysis) return py::none();
  return character_object<py::tuple>(nullptr, r.analysis->character, Objects(*r.analysis));
}
py::object derived(const Result& r) {
  if (!r.analysis || !korvex::reached(*r.analysis).derived) return py::none();
  const Objects reals(*r.analysis);
  return sequence_of<py::tuple>(r.analysis->derived,
                                [&](const korvex::DerivedLattice& e) { return derived_part(e, reals); });
}

py::object verdict(const Result& r) {
  if (!r.analysis || !r.analysis->verdict) return py::none();
  return verdict_part(*r.analysis->verdict, Objects(*r.analysis));
}

std::string json(const Result& r) {
  if (!r.analysis) return korvex::unreadable_json(r.source ? r.source->solution : 0, r.line, r.message);
  return korvex::to_json(*r.analysis, r.source ? &*r.source : nullptr);
}

std::string repr(const Result& r) {
  return repr_of("Analysis", {{"solution", solution(r)},
                              {"title", title(r)},
                              {"line", line(r)},
                              {"status", py::str(status(r))},
                              {"message", message(r)},
                              {"lattice", lattice(r)},
                              {"metrical", metrical(r)},
                              {"fom", fom(r)},
                              {"cell", cell(r)}});
}

}  // namespace

Reals::Reals(bool single) : single_(single) {
  if (single_) bits_.fill(0x7FFFFFFFu);  // a NaN, which never comes here
}

// The shortest decimal of the float is D * 10^E with D of at most nine
// digits; while |E| <= 22 both factors are exact doubles, so one
// multiplication or division rounds it correctly.  Whole numbers below 2^24
// are their own shortest decimal.
double Reals::shortest(double value) const {
  const auto number = static_cast<float>(value);
  if (std::abs(number) < 16777216.0f && std::trunc(number) == number) return static_cast<double>(number);
  std::uint32_t bits = 0;
  std::memcpy(&bits, &number, sizeof bits);
  const std::size_t place = (bits ^ (bits >> 11) ^ (bits >> 22)) % remembered;
  if (bits_[place] == bits) return values_[place];

  char text[32];
  const char* const end = std::to_chars(text, text + sizeof text, number).ptr;
  const char* c = text;
  const bool negative = *c == '-';
  if (negative) ++c;
  std::uint64_t digits = 0;
  int exponent = 0;
  bool point = false;
  for (; c != end && *c != 'e'; ++c) {
    if (*c == '.') {
      point = true;
      continue;
    }
    digits = digits * 10 + static_cast<std::uint64_t>(*c - '0');
    if (point) --exponent;
  }
  if (c != end) exponent += std::atoi(c + 1);
  static constexpr std::array<double, 23> powers = {1e0,  1e1,  1e2,  1e3,  1e4,  1e5,  1e6,  1e7,
                                                    1e8,  1e9,  1e10, 1e11, 1e12, 1e13, 1e14, 1e15,
                                                    1e16, 1e17, 1e18, 1e19, 1e20, 1e21, 1e22};
  double result = 0.0;
  if (exponent >= -22 && exponent <= 22 && digits < (std::uint64_t{1} << 53)) {
    const auto d = static_cast<double>(digits);
    result = exponent >= 0 ? d * powers[static_cast<std::size_t>(exponent)]
                           : d / powers[static_cast<std::size_t>(-exponent)];
    if (negative) result = -result;
  } else {
    std::from_chars(text, end, result);
  }
  bits_[place] = bits;
  values_[place] = result;
  return result;
}

std::string trimmed_title(const std::string& title) {
  const std::size_t end = title.find_last_not_of(' ');
  return end == std::string::npos ? std::string() : title.substr(0, end + 1);
}

void bind_results(py::module_& m) {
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
      candidate_fields, {"lattice", "max_delta", "axes", "cell", "p"});
  bind_part<verdict_tag>(
      m, "Verdict",
      "The most symmetric candidate that is metrical: by the cell's uncertainties (p >= alpha) when it has "
      "them, else by the tolerance (max_delta <= metr).  Of equal holohedry the larger p, or the smaller "
      "max_delta, wins.",
      verdict_fields, {"lattice", "by", "cell", "p"});
  bind_part<monoclinic_tag>(m, "MonoclinicSetting",
                            "The C or I setting of a centred monoclinic lattice, with the unique axis b.",
                            monoclinic_fields, {"centring", "cell", "basis"});
  bind_part<derived_tag>(
      m, "DerivedLattice",
      "A supercell or subcell of small index of the input lattice, reduced and analysed.\n\n"
      "Supercells of index n are the sublattices with n times the volume (the cells whose axes are "
      "integer combinations of the input axes), subcells the superlattices with 1/n of it.",
      derived_fields, {"kind", "index", "count", "basis", "lattice", "fom"});
  bind_part<character_tag>(
      m, "LatticeCharacterMatch",
      "The Niggli lattice character of the reduced cell: the most symmetric of the 44 characters whose "
      "equalities hold within the tolerance (crit in radians, relative), and the others that hold.",
      character_fields, {"number", "lattice", "basis", "distance"});

  py::class_<Result>(
      m, "Analysis",
      "The analysis of one cell.\n\n"
      "Its attributes are the members of its JSON object (to_dict()), with tuples for lists and "
      "objects for the parts; a member the object does not have is None.  The result of the "
      "analysis is the last successful pass: lattice, metrical, fom, cell, volume, from_input.")
      .def_property_readonly("status", &status,
                             "How far the analysis got: 'analysed', 'outside-limits', 'reduction-failed', "
                             "'stopped', 'failed' (a fault of the program; the message gives it) or "
                             "'unreadable' (a summary record that could not be read).")
      .def_property_readonly("message", &message, "Why the analysis did not complete; None when it did.")
      .def_property_readonly(
          "solution", &solution,
          "The position of the solution in its summary file, from 1; None for a cell given "
          "directly.")
      .def_property_readonly(
          "title", &title,
          "The description of the solution, trailing blanks removed; None for a cell given "
          "directly and for an unreadable record.")
      .def_property_readonly("line", &line, "The line of an unreadable record; None otherwise.")
      .def_property_readonly("input", &input, "The input cell: an InputCell.")
      .def_property_readonly("primitive", &primitive,
                             "The primitive cell: a PrimitiveCell, None when the analysis did not get there.")
      .def_property_readonly(
          "reduced", &reduced,
          "The Niggli reduced cell: a ReducedCell, None when the analysis did not get there.")
      .def_property_readonly("axes", &axes, "The two-fold axes found: a tuple of Axis.")
      .def_property_readonly("passes", &passes, "The classification passes in order: a tuple of Pass.")
      .def_property_readonly(
          "lattice", &lattice,
          "The Bravais symbol of the result (aP mP mC mI oP oC oI oF tP tI hP hR cP cI cF).")
      .def_property_readonly("metrical", &metrical,
                             "True when the result is metrical symmetry, False when the chain ends pseudo.")
      .def_property_readonly("fom", &fom,
                             "The figure of merit of the result: the largest delta of its axes, in degrees.")
      .def_property_readonly("cell", &cell,
                             "The conventional cell of the result: a, b, c, alpha, beta, gamma.")
      .def_property_readonly("volume", &volume, "The volume of the conventional cell in cubic Angstrom.")
      .def_property_readonly("from_input", &from_input,
                             "The conventional axes of the result in terms of the input axes.")
      .def_property_readonly("basis", &basis, "from_input as text, e.g. 'a+b,-a+b,c'.")
      .def_property_readonly(
          "monoclinic", &monoclinic,
          "For a centred monoclinic result (mC, mI) its C and I settings, the one whose beta is nearer 90 "
          "degrees first: a tuple of two MonoclinicSetting; None for any other.")
      .def_property_readonly(
          "character", &character,
          "The lattice character of the reduced cell: a LatticeCharacterMatch; None when the analysis did "
          "not reach the reduced cell.  Its lattice may differ from the result's on a noisy cell.")
      .def_property_readonly(
          "candidates", &candidates,
          "Every lattice whose axes are among those found, highest symmetry first: a tuple of "
          "Candidate; None when they were not asked for (candidates=False) or the analysis did not "
          "complete.")
      .def_property_readonly(
          "derived", &derived,
          "The derived lattices asked for (supercells=, subcells=): a tuple of DerivedLattice, by symmetry, "
          "then index, then figure of merit; None when none were asked for or the analysis did not reach the "
          "reduced cell.")
      .def_property_readonly(
          "verdict", &verdict,
          "The most symmetric metrical candidate: a Verdict (by uncertainties when the cell has s.u.s, else "
          "by the tolerance); None when the analysis did not complete.  The chain (lattice, metrical, fom) "
          "is the listing's path and stays as it is.")
      .def("to_dict", &result_dict,
           "The result as the JSON object of the korvex command (`korvex cell --json`, or for a result of "
           "analyse_summary its line of `korvex sum --json`): equal to json.loads(to_json()), with every "
           "real a float (json.loads reads a whole number such as 90 as an int).  \"candidates\" is None "
           "when they were not asked for.")
      .def("to_json", &json, "The result as the JSON text of the korvex command (one line, no end of line).")
      .def("__repr__", &repr);
}

}  // namespace kxpy
