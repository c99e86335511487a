// The JSON form of an analysis.  The members and their order are those the
// korvex manual page documents; scripts rely on them.
#include "korvex/json.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <cstdint>
#include <string>

#include "io/numbers.h"
#include "io/utf8.h"
#include "korvex/monoclinic.h"

namespace korvex {

namespace {

// Appends a string literal, its length known at compile time.
template <std::size_t N>
void append_literal(std::string& out, const char (&text)[N]) {
  // N counts the literal's terminating null, so N - 1 bytes are appended: "null" has N = 5 and
  // adds 4.
  out.append(text, N - 1);
}

// "[...]" of the items, each written by `append_item`.
template <class Items, class AppendItem>
void append_array(std::string& out, const Items& items, AppendItem append_item) {
  // The comma goes before every item except the first, so an empty range writes "[]".
  out += '[';
  bool first = true;
  for (const auto& item : items) {
    if (!first) out += ',';
    first = false;
    append_item(item);
  }
  out += ']';
}

using kernel::append_escape;
using kernel::read_text;

// A JSON string of a text of the analysis' own (a lattice symbol, a name, a
// basis): printable ASCII without quotes or backslashes, written as it is.
void append_own_text(std::string& out, std::string_view s) {
  // A short text is built in a stack buffer and appended in one call; 96 bytes hold up to 94
  // characters plus the two quotes. Longer texts take three appends. Nothing is escaped, so only
  // text that is already printable ASCII without quotes or backslashes may come here.
  char quoted[96];
  if (s.size() + 2 > sizeof quoted) {
    out += '"';
    out += s;
    out += '"';
    return;
  }
  quoted[0] = '"';
  std::memcpy(quoted + 1, s.data(), s.size());
  quoted[s.size() + 1] = '"';
  out.append(quoted, s.size() + 2);
}

// A JSON string of record text: the characters of utf8_text, with the
// Latin-1 characters of bytes that are no UTF-8 and the control characters
// escaped.
void append_string(std::string& out, std::string_view s) {
  // Printable ASCII without quotes or backslashes, as every symbol, basis
  // and message of the analysis is, goes as it is.
  bool plain = true;
  // One disallowed byte sends the whole string down the escaping path; otherwise it goes out
  // unchanged through append_own_text.
  for (const char c : s) plain = plain && c >= 0x20 && c < 0x7F && c != '"' && c != '\\';
  if (plain) {
    append_own_text(out, s);
    return;
  }
  out += '"';
  // Sequences handed to the first callback are copied as they are. Single bytes reach the second
  // callback, which escapes them.
  read_text(
      s, [&out](std::string_view sequence) { out.append(sequence); },
      [&out](unsigned char c) {
        // Quote and backslash get a backslash, newline and tab get their short escapes, and every
        // other byte below 0x20 or from 0x7F up goes to append_escape.
        if (c == '"' || c == '\\') {
          out += '\\';
          out += static_cast<char>(c);
        } else if (c == '\n') {
          append_literal(out, "\\n");
        } else if (c == '\t') {
          append_literal(out, "\\t");
        } else if (c < 0x20 || c >= 0x7F) {
          append_escape(out, c);
        } else {
          out += static_cast<char>(c);
        }
      });
  out += '"';
}

// The writer of the reals of one result: single-precision numbers are
// written as the shortest text of that number.
struct Reals {
  // Only a pointer is held, so copying a Reals by value still shares one writer. The writers
  // belong to the calling append_json and live longer than every helper call that uses them.
  kernel::ShortestWriter* writer;
};

// A real, null where it is not finite.
void append_real(std::string& out, double v, Reals r) {
  // JSON has no NaN or infinity, so those values become null.
  if (std::isfinite(v)) {
    r.writer->append(out, v);
  } else {
    append_literal(out, "null");
  }
}

void append_cell(std::string& out, const Cell& cell, Reals r) {
  // The six values go through a GatheredText that appends to out; put_list is given "null" for the
  // entries that are not finite numbers.
  kernel::GatheredText text(out);
  r.writer->put_list(text, cell.data(), cell.size(), "null");
}

void append_row(std::string& out, const Row& row) {
  // Rows are whole numbers and never go through a real writer: [1,0,-1].
  out += '[';
  kernel::append_int(out, row[0]);
  out += ',';
  kernel::append_int(out, row[1]);
  out += ',';
  kernel::append_int(out, row[2]);
  out += ']';
}

// Each row is a three-element list, so the result is a nested 3-by-3 array such as
// [[1,0,0],[0,1,0],[0,0,1]].
void append_matrix(std::string& out, const Matrix& m, Reals r) {
  kernel::GatheredText text(out);
  text.put('[');
  for (std::size_t i = 0; i < 3; ++i) {
    if (i > 0) text.put(',');
    r.writer->put_list(text, m[i].data(), 3, "null");
  }
  text.put(']');
}

// The key is written without escaping, so only the fixed ASCII member names of this file are
// passed.
void append_key(std::string& out, std::string_view key) {
  out += '"';
  out += key;
  append_literal(out, "\":");
}

// {"cell":...,"volume":...} with, when given, "from_input".
void append_cell_object(std::string& out, const Cell& cell, double volume, Reals r, const Matrix* from_input = nullptr) {
  // from_input is left out entirely, not written as null, when no matrix is given: the primitive
  // cell has none, the reduced cell has one.
  append_literal(out, "{\"cell\":");
  append_cell(out, cell, r);
  append_literal(out, ",\"volume\":");
  append_real(out, volume, r);
  if (from_input != nullptr) {
    append_literal(out, ",\"from_input\":");
    append_matrix(out, *from_input, r);
  }
  out += '}';
}

// "lattice":..., the lattice of a system and centring as the output names
// it (shown_lattice).
void append_lattice_name(std::string& out, CrystalSystem system, Centring centring, Precision precision) {
  append_literal(out, "\"lattice\":");
  append_own_text(out, shown_lattice(system, centring, precision));
}
// In double precision ,"centring":..., the centring of the cell that
// follows it (an mC lattice with "I": its I setting); nothing in single
// precision.
void append_centring(std::string& out, Centring centring, Precision precision) {
  // In single precision the member is absent, not null; append_no_lattice follows the same rule so
  // both forms have the same keys.
  if (precision == Precision::single_precision) return;
  append_literal(out, ",\"centring\":\"");
  out += static_cast<char>(centring);
  out += '"';
}

// The members of a classification's conventional cell, from ,"lattice" to
// "from_input".
void append_lattice_members(std::string& out, CrystalSystem system, Centring centring, Precision precision,
                            bool metrical, double fom, const Cell& cell, double volume, const Matrix& from_input,
                            Reals r) {
  // The leading comma exists because these members always follow others in an object that the
  // caller has already opened.
  out += ',';
  append_lattice_name(out, system, centring, precision);
  append_literal(out, ",\"metrical\":");
  out += metrical ? "true" : "false";
  append_literal(out, ",\"fom\":");
  append_real(out, fom, r);
  append_centring(out, centring, precision);
  append_literal(out, ",\"cell\":");
  append_cell(out, cell, r);
  append_literal(out, ",\"volume\":");
  append_real(out, volume, r);
  append_literal(out, ",\"from_input\":");
  append_matrix(out, from_input, r);
}
// The same members, null, where there is no lattice.
void append_no_lattice(std::string& out, Precision precision) {
  // The keys and their order match append_lattice_members, so a reader sees the same keys whether
  // or not a lattice was found.
  append_literal(out, ",\"lattice\":null,\"metrical\":null,\"fom\":null");
  if (precision == Precision::double_precision) append_literal(out, ",\"centring\":null");
  append_literal(out, ",\"cell\":null,\"volume\":null,\"from_input\":null");
}

void append_axis(std::string& out, const Axis& axis, Reals r) {
  append_literal(out, "{\"direct\":");
  append_row(out, axis.direct);
  append_literal(out, ",\"reciprocal\":");
  append_row(out, axis.reciprocal);
  append_literal(out, ",\"length\":");
  append_real(out, axis.length, r);
  append_literal(out, ",\"dot\":");
  kernel::append_int(out, axis.dot);
  append_literal(out, ",\"delta\":");
  append_real(out, axis.delta, r);
  out += '}';
}

void append_pass(std::string& out, const Pass& pass, Precision precision, Reals r) {
  append_literal(out, "{\"axes\":");
  kernel::append_int(out, pass.axes_used);
  // A failed pass writes only its axis count, a null lattice and the failure text, then closes the
  // object early.
  if (!pass.succeeded) {
    append_literal(out, ",\"lattice\":null,\"failed\":");
    append_own_text(out, pass_failure(pass));
    out += '}';
    return;
  }
  append_literal(out, ",\"system\":");
  append_own_text(out, system_name(pass.system));
  append_lattice_members(out, pass.system, pass.centring, precision, pass.metrical, pass.fom, pass.cell, pass.volume,
                         pass.from_input, r);
  append_literal(out, ",\"to_input\":");
  append_matrix(out, pass.to_input, r);
  append_literal(out, ",\"basis\":");
  append_own_text(out, pass.basis);
  out += '}';
}

// The C and I settings of a centred monoclinic cell; null for any other.
void append_monoclinic(std::string& out, const std::optional<MonoclinicSettings>& settings, Reals r) {
  // For any cell other than a centred monoclinic one, the whole member is null, not an empty
  // array.
  if (!settings) {
    append_literal(out, "null");
    return;
  }
  // Each setting becomes an object with its centring letter, cell, matrix from the input and basis
  // text.
  append_array(out, *settings, [&](const MonoclinicSetting& m) {
    append_literal(out, "{\"centring\":\"");
    out += static_cast<char>(m.centring);
    append_literal(out, "\",\"cell\":");
    append_cell(out, m.cell, r);
    append_literal(out, ",\"from_input\":");
    append_matrix(out, m.from_input, r);
    append_literal(out, ",\"basis\":");
    append_own_text(out, m.basis);
    out += '}';
  });
}

// The members of a candidate's fit to the cell's uncertainties, null
// without them; from ,"constrained_cell" to "p".  Computed in double
// precision whatever the precision of the analysis, they are written so.
// The figures of a fit's test: chi2, dof and p, null without a fit.
void append_test_members(std::string& out, const std::optional<SymmetryFit>& fit, Reals d) {
  // Without a fit, all three figures are null, so the keys are the same either way.
  if (!fit) {
    append_literal(out, ",\"chi2\":null,\"dof\":null,\"p\":null");
    return;
  }
  append_literal(out, ",\"chi2\":");
  append_real(out, fit->chi2, d);
  append_literal(out, ",\"dof\":");
  kernel::append_int(out, fit->dof);
  append_literal(out, ",\"p\":");
  append_real(out, fit->p, d);
}

void append_fit_members(std::string& out, const std::optional<SymmetryFit>& fit, Reals d) {
  if (!fit) {
    append_literal(out, ",\"constrained_cell\":null,\"constrained_su\":null");
  } else {
    append_literal(out, ",\"constrained_cell\":");
    append_cell(out, fit->cell, d);
    append_literal(out, ",\"constrained_su\":");
    append_cell(out, fit->su, d);
  }
  append_test_members(out, fit, d);
}

void append_verdict(std::string& out, const Verdict& v, Precision precision, Reals r, Reals d) {
  out += '{';
  append_lattice_name(out, v.system, v.centring, precision);
  append_literal(out, ",\"system\":");
  append_own_text(out, system_name(v.system));
  append_literal(out, ",\"by\":");
  append_own_text(out, verdict_rule_name(v.by));
  append_centring(out, v.centring, precision);
  append_literal(out, ",\"cell\":");
  // With a fit, the cell and volume come from the fit's double-precision computation and use the
  // double writer d. Without one they use the analysis writer r; the matrices and max_delta always
  // use r.
  append_cell(out, v.cell, v.fit ? d : r);
  append_literal(out, ",\"su\":");
  if (v.fit) {
    append_cell(out, v.fit->su, d);
  } else {
    append_literal(out, "null");
  }
  append_literal(out, ",\"volume\":");
  append_real(out, v.volume, v.fit ? d : r);
  append_literal(out, ",\"from_input\":");
  append_matrix(out, v.from_input, r);
  append_literal(out, ",\"to_input\":");
  append_matrix(out, v.to_input, r);
  append_literal(out, ",\"basis\":");
  append_own_text(out, v.basis);
  append_literal(out, ",\"max_delta\":");
  append_real(out, v.max_delta, r);
  append_test_members(out, v.fit, d);
  out += '}';
}

void append_candidate(std::string& out, const Candidate& c, Precision precision, Reals r, Reals d) {
  out += '{';
  append_lattice_name(out, c.system, c.centring, precision);
  append_literal(out, ",\"max_delta\":");
  append_real(out, c.max_delta, r);
  append_literal(out, ",\"axes\":");
  append_array(out, c.axes, [&](int axis) { kernel::append_int(out, axis); });
  append_centring(out, c.centring, precision);
  append_literal(out, ",\"cell\":");
  append_cell(out, c.cell, r);
  append_literal(out, ",\"volume\":");
  append_real(out, c.volume, r);
  append_literal(out, ",\"from_input\":");
  append_matrix(out, c.from_input, r);
  append_literal(out, ",\"to_input\":");
  append_matrix(out, c.to_input, r);
  append_literal(out, ",\"basis\":");
  append_own_text(out, c.basis);
  append_literal(out, ",\"ideal_cell\":");
  append_cell(out, c.ideal_cell, r);
  append_literal(out, ",\"monoclinic\":");
  append_monoclinic(out, c.monoclinic, r);
  append_fit_members(out, c.fit, d);
  out += '}';
}

// {"number":...,"lattice":...,"basis":...,"distance":...,"others":[...]}, or
// null where the reduced cell was not reached.
void append_character(std::string& out, const CharacterMatch& c, Precision precision, Reals r) {
  // A number of 0 marks a reduced cell that was not reached, and the whole member becomes null.
  if (c.number == 0) {
    append_literal(out, "null");
    return;
  }
  append_literal(out, "{\"number\":");
  kernel::append_int(out, c.number);
  append_literal(out, ",\"lattice\":");
  append_own_text(out, shown_lattice(c.system, c.centring, precision));
  append_literal(out, ",\"basis\":");
  append_own_text(out, c.basis);
  append_literal(out, ",\"distance\":");
  append_real(out, c.distance, r);
  append_literal(out, ",\"others\":");
  append_array(out, c.others, [&](int n) { kernel::append_int(out, n); });
  out += '}';
}

void append_derived(std::string& out, const DerivedLattice& d, Precision precision, Reals r) {
  append_literal(out, "{\"kind\":");
  append_own_text(out, derived_kind_name(d.kind));
  append_literal(out, ",\"index\":");
  kernel::append_int(out, d.index);
  append_literal(out, ",\"count\":");
  kernel::append_int(out, d.count);
  append_literal(out, ",\"basis\":");
  append_own_text(out, d.basis);
  append_literal(out, ",\"reduced\":");
  append_cell_object(out, d.reduced.cell, d.reduced.volume, r, &d.reduced.from_input);
  if (d.result.classified) {
    append_lattice_members(out, d.result.system, d.result.centring, precision, d.result.metrical, d.result.fom, d.cell,
                           d.volume, d.from_input, r);
  } else {
    append_no_lattice(out, precision);
  }
  out += '}';
}

}  // namespace

std::string to_json(const Analysis& a, const SolutionSource* source, JsonOptions options) {
  std::string out;
  // The reservation is only a size estimate, 2048 bytes plus 256 per candidate; the string still
  // grows past it if needed.
  out.reserve(2048 + 256 * a.candidates.size());
  append_json(out, a, source, options);
  return out;
}

void append_json(std::string& out, const Analysis& a, const SolutionSource* source, JsonOptions options) {
  const Precision precision = a.settings.precision;
  // Two writers are made: r follows the analysis precision, while d always writes double precision
  // for the figures of the uncertainties.
  kernel::ShortestWriter writer(precision == Precision::single_precision, options.whole_reals_with_point);
  const Reals r{&writer};
  // The figures of the uncertainties, in double precision.
  kernel::ShortestWriter double_writer(false, options.whole_reals_with_point);
  const Reals d{&double_writer};
  out += '{';
  // The solution and title appear only for a positive solution number, and the line and id only
  // for a positive line. Each ends with a comma because "status" always follows.
  if (source != nullptr && source->solution > 0) {
    append_literal(out, "\"solution\":");
    kernel::append_int(out, source->solution);
    append_literal(out, ",\"title\":");
    append_string(out, source->title);
    out += ',';
  }
  if (source != nullptr && source->line > 0) {
    append_literal(out, "\"line\":");
    kernel::append_int(out, source->line);
    out += ',';
    if (!source->id.empty()) {
      append_literal(out, "\"id\":");
      append_string(out, source->id);
      out += ',';
    }
  }
  append_key(out, "status");
  append_own_text(out, status_name(a.status));
  append_literal(out, ",\"message\":");
  // The message is null for an analysed entry and a JSON string for every other status.
  if (a.status != Status::analysed) {
    append_string(out, status_message(a));
  } else {
    append_literal(out, "null");
  }
  // What the analysis noticed about the input (double precision): an array,
  // empty when nothing.
  if (precision == Precision::double_precision) {
    // The warnings member exists only in double precision, so single-precision output lacks the
    // key.
    append_literal(out, ",\"warnings\":");
    append_array(out, a.warnings, [&](Warning w) { append_own_text(out, warning_text(w)); });
  }
  const Reached reached = korvex::reached(a);

  append_literal(out, ",\"input\":{\"centring\":");
  // The centring byte goes through append_string, so a byte that is not ASCII comes out as its
  // Latin-1 character, as in the CSV output.
  append_string(out, std::string_view(&a.letter, 1));
  append_literal(out, ",\"cell\":");
  append_cell(out, a.input, r);
  append_literal(out, ",\"volume\":");
  if (reached.input_volume) {
    append_real(out, a.input_volume, r);
  } else {
    append_literal(out, "null");
  }
  append_literal(out, ",\"su\":");
  if (a.input_su) {
    append_cell(out, *a.input_su, d);
  } else {
    append_literal(out, "null");
  }
  append_literal(out, "},\"primitive\":");
  if (reached.primitive) {
    append_cell_object(out, a.primitive, a.primitive_volume, r);
  } else {
    append_literal(out, "null");
  }
  append_literal(out, ",\"reduced\":");
  if (reached.reduced) {
    append_cell_object(out, a.reduced, a.reduced_volume, r, &a.reduced_from_input);
  } else {
    append_literal(out, "null");
  }

  // Axes and passes are empty arrays, not null, when the reduced cell was not reached.
  append_literal(out, ",\"axes\":");
  if (reached.reduced) {
    append_array(out, a.axes, [&](const Axis& axis) { append_axis(out, axis, r); });
  } else {
    append_literal(out, "[]");
  }
  append_literal(out, ",\"passes\":");
  if (reached.reduced) {
    append_array(out, a.passes, [&](const Pass& pass) { append_pass(out, pass, precision, r); });
  } else {
    append_literal(out, "[]");
  }

  if (a.outcome) {
    const Outcome& o = *a.outcome;
    // The outcome's members go directly into the top-level object rather than into a nested one,
    // so the following basis and monoclinic members share that level.
    append_lattice_members(out, o.system, o.centring, precision, o.metrical, o.fom, o.cell, o.volume, o.from_input, r);
    append_literal(out, ",\"basis\":");
    append_own_text(out, o.basis);
    append_literal(out, ",\"monoclinic\":");
    append_monoclinic(out, o.monoclinic, r);
  } else {
    append_no_lattice(out, precision);
    // With no outcome, basis and monoclinic are also null, so the top-level keys are the same with
    // or without one.
    append_literal(out, ",\"basis\":null,\"monoclinic\":null");
  }
  append_literal(out, ",\"character\":");
  append_character(out, a.character, precision, r);

  // The most symmetric metrical candidate; null where the analysis did not
  // reach the candidates.
  append_literal(out, ",\"verdict\":");
  if (a.verdict) {
    append_verdict(out, *a.verdict, precision, r, d);
  } else {
    append_literal(out, "null");
  }
  // Every analysed cell has candidates (the reduced cell is always one) when
  // the settings ask for them; null where none were listed.
  append_literal(out, ",\"candidates\":");
  // An empty candidate list is written as null, not as [].
  if (!a.candidates.empty()) {
    append_array(out, a.candidates, [&](const Candidate& c) { append_candidate(out, c, precision, r, d); });
  } else {
    append_literal(out, "null");
  }
  // Likewise the derived lattices, when the settings ask for them.
  append_literal(out, ",\"derived\":");
  if (reached.derived) {
    append_array(out, a.derived, [&](const DerivedLattice& lattice) { append_derived(out, lattice, precision, r); });
  } else {
    append_literal(out, "null");
  }
  out += '}';
}

void append_json(std::string& out, const SolutionGroup& g, JsonOptions options) {
  // A group's reals follow the precision stored in the group, not any analysis's settings.
  kernel::ShortestWriter writer(g.precision == Precision::single_precision, options.whole_reals_with_point);
  const Reals r{&writer};
  append_literal(out, "{\"group\":");
  kernel::append_int(out, g.group);
  append_literal(out, ",\"solutions\":");
  append_array(out, g.solutions, [&](int solution) { kernel::append_int(out, solution); });
  append_literal(out, ",\"status\":");
  append_own_text(out, status_name(g.result.status));
  append_literal(out, ",\"lattice\":");
  if (g.result.classified) {
    append_own_text(out, shown_lattice(g.result.system, g.result.centring, g.precision));
    append_literal(out, ",\"fom\":");
    append_real(out, g.result.fom, r);
  } else {
    append_literal(out, "null,\"fom\":null");
  }
  append_literal(out, ",\"reduced\":");
  // A reduced volume that is not positive means the group has no reduced cell, and the member is
  // null.
  if (g.reduced.volume > 0.0) {
    append_cell_object(out, g.reduced.cell, g.reduced.volume, r);
  } else {
    append_literal(out, "null");
  }
  append_literal(out, ",\"related\":");
  append_array(out, g.related, [&](const GroupRelation& related) {
    append_literal(out, "{\"group\":");
    kernel::append_int(out, related.group);
    append_literal(out, ",\"relation\":");
    append_own_text(out, derived_kind_name(related.relation));
    append_literal(out, ",\"index\":");
    kernel::append_int(out, related.index);
    out += '}';
  });
  out += '}';
}

std::string to_json(const SolutionGroup& group, JsonOptions options) {
  std::string out;
  append_json(out, group, options);
  return out;
}

void append_json(std::string& out, const GroupMember& member, const SolutionGroup& group) {
  // This writer is always double precision and is built without the JSON options, so
  // whole_reals_with_point has no effect on member output.
  kernel::ShortestWriter writer(false);
  const Reals r{&writer};
  append_literal(out, "{\"solution\":");
  kernel::append_int(out, member.solution);
  append_literal(out, ",\"group\":");
  kernel::append_int(out, member.group);
  // A member that was not placed gets four nulls, and its object is closed here.
  if (!member.placed) {
    append_literal(out, ",\"to_group\":null,\"basis\":null,\"misfit\":null,\"monoclinic\":null}");
    return;
  }
  append_literal(out, ",\"to_group\":");
  append_matrix(out, member.to_group, r);
  append_literal(out, ",\"basis\":");
  append_own_text(out, member.basis());
  append_literal(out, ",\"misfit\":{\"edge\":");
  append_real(out, member.misfit.edge, r);
  append_literal(out, ",\"angle\":");
  append_real(out, member.misfit.angle, r);
  append_literal(out, "},\"monoclinic\":");
  // A group holds no settings of its members: they are found here.
  append_monoclinic(out, has_monoclinic_settings(group.result.system, group.result.centring, group.setting.cell)
                             ? std::optional(monoclinic_settings(group.setting.cell, member.to_group,
                                                                 group.result.centring))
                             : std::nullopt,
                    r);
  out += '}';
}

std::string to_json(const GroupMember& member, const SolutionGroup& group) {
  std::string out;
  append_json(out, member, group);
  return out;
}

std::string utf8_text(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  read_text(
      text, [&out](std::string_view sequence) { out.append(sequence); },
      [&out](unsigned char c) {
        // Each byte that is not part of valid UTF-8 is read as Latin-1: below 0x80 it is kept,
        // otherwise it becomes two bytes. For example, 0xE9 becomes 0xC3 0xA9.
        if (c < 0x80) {
          out += static_cast<char>(c);
        } else {
          out += static_cast<char>(0xC0 | (c >> 6));
          out += static_cast<char>(0x80 | (c & 0x3F));
        }
      });
  return out;
}

// Writes the record of an unreadable entry: the solution only when positive, the line always, the
// id only when not empty, then status "unreadable" and the message.
std::string unreadable_json(int solution, int line, std::string_view message, std::string_view id) {
  std::string out = "{";
  if (solution > 0) {
    append_literal(out, "\"solution\":");
    kernel::append_int(out, solution);
    out += ',';
  }
  append_literal(out, "\"line\":");
  kernel::append_int(out, line);
  if (!id.empty()) {
    append_literal(out, ",\"id\":");
    append_string(out, id);
  }
  append_literal(out, ",\"status\":\"unreadable\",\"message\":");
  append_string(out, message);
  out += '}';
  return out;
}

}  // namespace korvex
