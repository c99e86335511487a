#include "command/human.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <string>
#include <vector>

#include "korvex/basis.h"
#include "korvex/characters.h"
#include "korvex/derived.h"
#include "korvex/json.h"
#include "korvex/monoclinic.h"
#include "korvex/quote.h"

namespace korvex::command {

namespace {

// Appends `v` with `decimals` decimals, right-justified in `width` columns,
// with a blank at least before it so that it never runs into the column on
// its left.  A value too long for its column in that form keeps the column:
// with fewer decimals ("  1234.500" for an edge of 1234.5), and where even
// none leave a blank, in scientific notation with as many digits as fit
// after a blank (" 1.00e+57" in 9 columns).  A width of 0 has no column to
// keep.
inline void append_fixed(std::string& out, double v, int width, int decimals) {
  char buf[400];
  int shown = decimals;
  // The value's own length, without the blanks that pad it.
  const auto length = [&buf, v](int d) { return std::snprintf(buf, sizeof buf, "%.*f", d, v); };
  if (width > 0)
    while (shown > 0 && length(shown) >= width) --shown;
  int n = 0;
  if (width > 0 && length(shown) >= width) {
    int digits = decimals;
    while (digits > 0 && std::snprintf(buf, sizeof buf, "%.*e", digits, v) >= width) --digits;
    n = std::snprintf(buf, sizeof buf, "%*.*e", width, digits, v);
  } else {
    n = std::snprintf(buf, sizeof buf, "%*.*f", width, shown, v);
  }
  if (n > 0) out.append(buf, static_cast<std::size_t>(n) < sizeof buf ? static_cast<std::size_t>(n) : sizeof buf - 1);
}

// A value of a cell or a volume: as append_fixed, and a value that is not
// zero but would show as zero with `decimals` decimals (an edge of 1e-100)
// in scientific notation, in the same column.
inline void append_measure(std::string& out, double v, int width, int decimals) {
  if (v == 0.0 || !std::isfinite(v) || std::fabs(v) >= 0.5 * std::pow(10.0, -decimals)) {
    append_fixed(out, v, width, decimals);
    return;
  }
  char buf[64];
  int digits = decimals;
  while (digits > 0 && std::snprintf(buf, sizeof buf, "%.*e", digits, v) >= width) --digits;
  const int n = std::snprintf(buf, sizeof buf, "%*.*e", width, digits, v);
  if (n > 0) out.append(buf, static_cast<std::size_t>(n) < sizeof buf ? static_cast<std::size_t>(n) : sizeof buf - 1);
}

// Appends `text` and blanks up to `width` columns.
inline void append_padded(std::string& out, std::string_view text, std::size_t width) {
  out.append(text);
  if (text.size() < width) out.append(width - text.size(), ' ');
}

using korvex::Cell;
using korvex::Matrix;
using korvex::Pass;
using korvex::Analysis;

// Edges in 9 columns with 4 decimals, angles in 9 with 3; a tiny value
// (1e-100) in scientific notation rather than as zero.
void append_cell(std::string& out, const Cell& cell) {
  for (std::size_t k = 0; k < 3; ++k) append_measure(out, cell[k], 9, 4);
  for (std::size_t k = 3; k < 6; ++k) append_measure(out, cell[k], 9, 3);
}

constexpr std::size_t kCellWidth = 54;
constexpr std::size_t kChainWidth = 32;
constexpr std::size_t kResultWidth = 14;
constexpr std::size_t kCountWidth = 10;

void append_cell_heading(std::string& out) {
  out += "        a        b        c    alpha     beta    gamma";
}

// A matrix coefficient: whole numbers without decimals, others with up to
// three.
std::string coefficient(double v) {
  const double whole = std::round(v);
  char buf[32];
  if (std::fabs(v - whole) < 0.0005) {
    std::snprintf(buf, sizeof buf, "%d", static_cast<int>(whole));
  } else {
    std::snprintf(buf, sizeof buf, "%.3f", v);
    std::string s = buf;
    while (s.back() == '0') s.pop_back();
    return s;
  }
  return buf;
}

// "a' = ( 1  1  0)   b' = (-1  1  0)   c' = ( 0  0  1)"
std::string matrix_text(const Matrix& m) {
  std::string texts[3][3];
  std::size_t width = 1;
  for (std::size_t i = 0; i < 3; ++i) {
    for (std::size_t j = 0; j < 3; ++j) {
      texts[i][j] = coefficient(m[i][j]);
      width = std::max(width, texts[i][j].size());
    }
  }
  std::string out;
  static constexpr const char* kNames[] = {"a'", "b'", "c'"};
  for (std::size_t i = 0; i < 3; ++i) {
    if (i > 0) out += "   ";
    out += kNames[i];
    out += " = (";
    for (std::size_t j = 0; j < 3; ++j) {
      if (j > 0) out += ' ';
      out.append(width - texts[i][j].size(), ' ');
      out += texts[i][j];
    }
    out += ')';
  }
  return out;
}

void append_row(std::string& out, const korvex::Row& row, char open, char close) {
  char buf[48];
  std::snprintf(buf, sizeof buf, "%c%3d%3d%3d%c", open, row[0], row[1], row[2], close);
  out += buf;
}

void append_cell_line(std::string& out, std::string_view name, std::string_view letter, const Cell& cell,
                      double volume, bool with_volume) {
  out += "  ";
  append_padded(out, name, 16);
  out += letter;
  append_cell(out, cell);
  if (with_volume) append_measure(out, volume, 12, 3);
  out += '\n';
}

// The centring letter as given, in UTF-8 as the JSON output has it (a byte
// that is no UTF-8 is its Latin-1 character), a control character escaped.
std::string input_letter(const Analysis& a) { return korvex::escaped_text(std::string_view(&a.letter, 1)); }

// The lattice as the output names it (shown_lattice): the Bravais lattice in
// double precision.
std::string lattice_name(korvex::CrystalSystem system, korvex::Centring centring, korvex::Precision precision) {
  return korvex::shown_lattice(system, centring, precision);
}
// The same in a table, with the centring of the cell shown where the name
// does not say it: "mC (I)" for the I setting of an mC lattice.
std::string lattice_label(korvex::CrystalSystem system, korvex::Centring centring, korvex::Precision precision) {
  std::string name = lattice_name(system, centring, precision);
  if (name != korvex::bravais_symbol(system, centring)) name += std::string(" (") + static_cast<char>(centring) + ')';
  return name;
}
// "monoclinic", with the setting where the name does not say it:
// "monoclinic, I setting".
std::string system_words(korvex::CrystalSystem system, korvex::Centring centring, korvex::Precision precision) {
  std::string words(korvex::system_name(system));
  if (lattice_name(system, centring, precision) != korvex::bravais_symbol(system, centring))
    words += std::string(", ") + static_cast<char>(centring) + " setting";
  return words;
}

std::string metrical_word(bool metrical) { return metrical ? "metrical" : "pseudo"; }

// "1,4,5": the numbers of a candidate's axes.
std::string axis_list(const std::vector<int>& axes) {
  std::string out;
  for (const int k : axes) {
    if (!out.empty()) out += ',';
    out += std::to_string(k);
  }
  return out.empty() ? "-" : out;
}

// The setting of a centred monoclinic cell whose beta is nearer 90 degrees,
// C or I, on a line of its own: `indent` blanks, then its name in `width`
// columns, the cell, volume and basis.
void append_monoclinic_line(std::string& out, const std::optional<korvex::MonoclinicSettings>& settings,
                            std::size_t indent, std::size_t width) {
  if (!settings) return;
  const korvex::MonoclinicSetting& first = (*settings)[0];
  out.append(indent, ' ');
  append_padded(out, std::string(1, static_cast<char>(first.centring)) + " setting", width);
  append_cell(out, first.cell);
  append_measure(out, first.volume, 12, 3);
  out += "   " + first.basis + "\n";
}

// Every candidate lattice on two lines: its conventional cell with its axes
// as text, then its symmetry-exact cell; a centred monoclinic one also with
// its setting of beta nearest 90 degrees.
void append_candidates(std::string& out, const Analysis& a) {
  if (a.candidates.empty()) return;
  out += "\nCandidates: " + std::to_string(a.candidates.size()) +
         " (conventional cell; ideal: the metric averaged over the lattice's rotations" +
         (a.input_su ? std::string("; p: the constrained cell and its test against the s.u.s") : std::string()) +
         ")\n";
  out += "  lattice max delta  axes             ";
  append_cell_heading(out);
  out += "      volume   basis\n";
  for (const korvex::Candidate& c : a.candidates) {
    out += "  ";
    append_padded(out, lattice_label(c.system, c.centring, a.settings.precision), 7);
    append_fixed(out, c.max_delta, 10, 3);
    out += "  ";
    append_padded(out, axis_list(c.axes), 17);
    append_cell(out, c.cell);
    append_measure(out, c.volume, 12, 3);
    out += "   " + c.basis + '\n';
    out.append(21, ' ');
    append_padded(out, "ideal", 17);
    append_cell(out, c.ideal_cell);
    append_measure(out, c.ideal_volume, 12, 3);
    out += '\n';
    // With s.u.s, the constrained cell with p and chi2 over its conditions.
    if (c.fit) {
      char p[48];
      std::snprintf(p, sizeof p, "p %-8.3g", c.fit->p);
      out.append(21, ' ');
      append_padded(out, p, 17);
      append_cell(out, c.fit->cell);
      append_measure(out, c.fit->volume, 12, 3);
      std::snprintf(p, sizeof p, "   chi2 %.3g / %d", c.fit->chi2, c.fit->dof);
      out += p;
      out += '\n';
    }
    append_monoclinic_line(out, c.monoclinic, 21, 17);
  }
}

// The derived lattices more symmetric than the cell's own result, and how
// many others there are.
void append_derived(std::string& out, const Analysis& a) {
  if (a.settings.supercells < 2 && a.settings.subcells < 2) return;
  const korvex::Classification own = korvex::classification(a);
  std::size_t shown = 0;
  for (const korvex::DerivedLattice& d : a.derived) shown += korvex::more_symmetric(d.result, own) ? 1 : 0;
  const auto indices = [](int most) { return most == 2 ? std::string("2") : "2 to " + std::to_string(most); };
  std::string kinds;
  if (a.settings.supercells > 1) kinds = "supercells of index " + indices(a.settings.supercells);
  if (a.settings.subcells > 1)
    kinds += (kinds.empty() ? "" : ", ") + std::string("subcells of index ") + indices(a.settings.subcells);
  const std::string own_lattice = own.classified ? lattice_name(own.system, own.centring, a.settings.precision)
                                                  : std::string("no lattice");
  out += "\nDerived lattices: " + std::to_string(a.derived.size()) + " (" + kinds + "); " + std::to_string(shown) +
         " more symmetric than " + own_lattice + "\n";
  if (shown > 0) {
    out += "  lattice     FOM            kind       index  count";
    append_cell_heading(out);
    out += "      volume   basis\n";
    for (const korvex::DerivedLattice& d : a.derived) {
      if (!korvex::more_symmetric(d.result, own)) continue;
      out += "  ";
      append_padded(out, lattice_label(d.result.system, d.result.centring, a.settings.precision), 7);
      append_fixed(out, d.result.fom, 8, 3);
      out += "  ";
      append_padded(out, d.result.metrical ? "metrical" : "pseudo", 10);
      append_padded(out, korvex::derived_kind_name(d.kind), 9);
      char buf[32];
      std::snprintf(buf, sizeof buf, "%7d%7d", d.index, d.count);
      out += buf;
      append_cell(out, d.cell);
      append_measure(out, d.volume, 12, 3);
      out += "   " + d.basis + "\n";
    }
  }
  const std::size_t rest = a.derived.size() - shown;
  if (rest > 0)
    out += "  and " + std::to_string(rest) + " more, none more symmetric than " + own_lattice +
           " (all of them in --json)\n";
}

// A value with its s.u. in the notation 5.43115(21): the s.u. to two
// digits when the first is 1, else to one; a value the lattice fixes (s.u.
// 0) as it is, without trailing zeros.
std::string with_su(double v, double su) {
  char buf[64];
  if (!(su > 0.0) || !std::isfinite(su)) {
    std::snprintf(buf, sizeof buf, "%.6f", v);
    std::string s = buf;
    while (s.back() == '0') s.pop_back();
    if (s.back() == '.') s.pop_back();
    return s;
  }
  int decimals = -static_cast<int>(std::floor(std::log10(su)));
  if (su * std::pow(10.0, decimals) < 1.95) ++decimals;
  decimals = std::clamp(decimals, 0, 12);
  const double units = std::round(su * std::pow(10.0, decimals));
  std::snprintf(buf, sizeof buf, "%.*f(%.0f)", decimals, v, units);
  return buf;
}

// The verdict first: the lattice, the rule that found it metrical and the
// figures of that rule, its cell, and its axes.
void append_verdict(std::string& out, const Analysis& a) {
  if (!a.verdict) return;
  const korvex::Verdict& v = *a.verdict;
  out += "Verdict: " + lattice_name(v.system, v.centring, a.settings.precision) + " (" +
         system_words(v.system, v.centring, a.settings.precision) + "), ";
  if (v.fit) {
    char buf[160];
    std::snprintf(buf, sizeof buf, "metrical by the uncertainties: chi2 %.3g for %d condition%s, p %.3g >= alpha %g\n",
                  v.fit->chi2, v.fit->dof, v.fit->dof == 1 ? "" : "s", v.fit->p, a.settings.alpha);
    out += buf;
    out += "                    ";
    static constexpr const char* kNames[] = {"a", "b", "c", "alpha", "beta", "gamma"};
    for (const char* name : kNames) {
      out.append(14 - std::string_view(name).size(), ' ');
      out += name;
    }
    out += "      volume\n  constrained cell  ";
    for (std::size_t k = 0; k < 6; ++k) {
      const std::string text = with_su(v.cell[k], v.fit->su[k]);
      out.append(text.size() < 14 ? 14 - text.size() : 1, ' ');
      out += text;
    }
    append_measure(out, v.volume, 12, 3);
    out += '\n';
    // The more symmetric candidates that the uncertainties reject.
    std::string rejected;
    for (const korvex::Candidate& c : a.candidates) {
      if (!c.fit || korvex::holohedry_order(c.system) <= korvex::holohedry_order(v.system)) continue;
      char p[48];
      std::snprintf(p, sizeof p, " p %.2g", c.fit->p);
      rejected += (rejected.empty() ? "" : ", ") + lattice_name(c.system, c.centring, a.settings.precision) + p;
    }
    if (!rejected.empty()) out += "  rejected: " + rejected + "\n";
  } else {
    out += "metrical within the tolerance: max delta ";
    append_fixed(out, v.max_delta, 0, 3);
    out += " <= ";
    append_fixed(out, a.settings.metr, 0, 3);
    out += " degrees\n                    ";
    append_cell_heading(out);
    out += "      volume\n  ideal cell        ";
    append_cell(out, v.cell);
    append_measure(out, v.volume, 12, 3);
    out += '\n';
  }
  out += "  from the input axes:  " + matrix_text(v.from_input) + "   " + v.basis + "\n\n";
}

// The lattice character of the reduced cell, with the others that hold, and
// a word where its lattice is not the result's.
void append_character(std::string& out, const Analysis& a) {
  const korvex::CharacterMatch& c = a.character;
  if (c.number == 0) return;
  const std::string lattice = lattice_name(c.system, c.centring, a.settings.precision);
  out += "\nLattice character: " + std::to_string(c.number) + " (" + lattice + "), distance ";
  append_fixed(out, c.distance, 0, 4);
  out += ", conventional cell " + c.basis + "\n";
  if (!korvex::character_agrees(a))
    out += "  its lattice " + lattice + " differs from " +
           lattice_name(korvex::first_lattice(a)->system, korvex::first_lattice(a)->centring, a.settings.precision) +
           ", the most symmetric lattice of the two-fold axes within the tolerance\n";
  if (!c.others.empty()) {
    out += "  also within the tolerance:";
    for (const int n : c.others) {
      out += ' ';
      out += std::to_string(n);
    }
    out += '\n';
  }
}

}  // namespace

std::string characters_table(const Analysis& a) {
  if (!korvex::reached(a).reduced) return "";
  std::string out = "\nLattice characters of the reduced cell: * within the tolerance ";
  append_fixed(out, korvex::character_tolerance(a.settings.crit), 0, 4);
  out += " (--crit in radians)\n";
  out += "   no  type  conditions                                   lattice  distance   basis\n";
  const std::vector<double> distances = korvex::character_distances(a.reduced);
  for (const korvex::LatticeCharacter& c : korvex::lattice_characters()) {
    const double d = distances[static_cast<std::size_t>(c.number - 1)];
    char buf[16];
    const std::vector<int>& others = a.character.others;
    const bool holds =
        c.number == a.character.number || std::find(others.begin(), others.end(), c.number) != others.end();
    std::snprintf(buf, sizeof buf, "%5d%c ", c.number, holds ? '*' : ' ');
    out += buf;
    append_padded(out, c.type_one ? "I" : "II", 5);
    std::string conditions = c.edges.empty() ? std::string() : std::string(c.edges) + "; ";
    conditions += c.scalars;
    if (!c.extra.empty()) conditions += "; " + std::string(c.extra);
    append_padded(out, conditions, 45);
    append_padded(out, c.lattice(), 7);
    append_fixed(out, d, 10, 4);
    Matrix from_input = {};
    for (std::size_t i = 0; i < 3; ++i)
      for (std::size_t j = 0; j < 3; ++j)
        for (std::size_t k = 0; k < 3; ++k) from_input[i][j] += c.conventional[i][k] * a.reduced_from_input[k][j];
    out += "   " + korvex::basis_text(from_input) + "\n";
  }
  return out;
}

std::string chain_text(const Analysis& a) {
  std::string out;
  for (const Pass& pass : a.passes) {
    if (!pass.succeeded) continue;
    if (!out.empty()) out += " > ";
    out += lattice_name(pass.system, pass.centring, a.settings.precision);
    out += ' ';
    append_fixed(out, pass.fom, 0, 3);
  }
  return out;
}

std::string cell_report(const Analysis& a) {
  const korvex::Reached reached = korvex::reached(a);
  std::string out;
  for (const korvex::Warning w : a.warnings) out += "Warning: " + std::string(korvex::warning_text(w)) + "\n\n";
  out += "Two-fold axes within ";
  append_fixed(out, a.settings.crit, 0, 3);
  out += " degrees, metrical within ";
  append_fixed(out, a.settings.metr, 0, 3);
  out += " degrees\n\n";
  append_verdict(out, a);

  out += "                  L";
  append_cell_heading(out);
  out += "      volume\n";
  append_cell_line(out, "input cell", input_letter(a), a.input, a.input_volume, reached.input_volume);
  if (reached.primitive) append_cell_line(out, "primitive cell", "P", a.primitive, a.primitive_volume, true);
  if (reached.reduced) {
    append_cell_line(out, "reduced cell", "P", a.reduced, a.reduced_volume, true);
    out += "  reduced cell from the input axes:  " + matrix_text(a.reduced_from_input) + "\n";
  }

  if (a.status != korvex::Status::analysed) {
    out += "\n";
    out += std::string(korvex::status_name(a.status)) + ": " + korvex::status_message(a) + "\n";
  }
  if (!reached.reduced) return out;

  out += "\nTwo-fold axes: ";
  out += a.axes.empty() ? std::string("none") : std::to_string(a.axes.size());
  out += '\n';
  if (!a.axes.empty()) {
    out += "   no   direct      reciprocal    length  dot   delta\n";
    for (std::size_t k = 0; k < a.axes.size(); ++k) {
      const korvex::Axis& axis = a.axes[k];
      char buf[32];
      std::snprintf(buf, sizeof buf, "%5zu  ", k + 1);
      out += buf;
      append_row(out, axis.direct, '[', ']');
      out += "  ";
      append_row(out, axis.reciprocal, '(', ')');
      append_fixed(out, axis.length, 9, 3);
      std::snprintf(buf, sizeof buf, "%5d", axis.dot);
      out += buf;
      append_fixed(out, axis.delta, 8, 3);
      out += '\n';
    }
  }

  out += "\nPasses:\n";
  out += "  axes  lattice     FOM           ";
  append_cell_heading(out);
  out += "      volume\n";
  for (const Pass& pass : a.passes) {
    char buf[16];
    std::snprintf(buf, sizeof buf, "%6d  ", pass.axes_used);
    out += buf;
    if (!pass.succeeded) {
      out += "--       ";
      out += korvex::pass_failure(pass);
      out += '\n';
      continue;
    }
    append_padded(out, lattice_label(pass.system, pass.centring, a.settings.precision), 7);
    append_fixed(out, pass.fom, 8, 3);
    out += "  ";
    append_padded(out, metrical_word(pass.metrical), 9);
    append_cell(out, pass.cell);
    append_measure(out, pass.volume, 12, 3);
    out += '\n';
  }

  out += "\nResult: ";
  if (!a.outcome) {
    out += "no lattice\n";
    append_character(out, a);
    append_derived(out, a);
    return out;
  }
  const korvex::Outcome& result = *a.outcome;
  out += lattice_name(result.system, result.centring, a.settings.precision) + " (" +
         system_words(result.system, result.centring, a.settings.precision) + "), " +
         metrical_word(result.metrical) + ", FOM ";
  append_fixed(out, result.fom, 0, 3);
  out += "\n                    ";
  append_cell_heading(out);
  out += "      volume\n";
  out += "  conventional cell ";
  append_cell(out, result.cell);
  append_measure(out, result.volume, 12, 3);
  out += "\n  from the input axes:  " + matrix_text(result.from_input) + "   " + result.basis + "\n";
  append_monoclinic_line(out, result.monoclinic, 2, 18);
  append_character(out, a);
  append_candidates(out, a);
  append_derived(out, a);
  return out;
}

std::string sum_heading(std::string_view numbered, bool candidates) {
  // The solution lines: number and letter in 10 columns, the two cells with
  // 2 columns between, the chain, the result.
  constexpr std::size_t kInput = 10;
  constexpr std::size_t kReduced = kInput + kCellWidth + 2;
  constexpr std::size_t kChain = kReduced + kCellWidth + 2;
  constexpr std::size_t kResult = kChain + kChainWidth;
  constexpr std::size_t kCandidates = kResult + kResultWidth;
  std::string out;
  const auto place = [&out](std::string_view label, std::size_t column) {
    if (out.size() < column) out.append(column - out.size(), ' ');
    out += label;
  };
  place("input cell", kInput + 4);
  place("reduced cell", kReduced + 4);
  place("chain", kChain);
  place("result", kResult);
  if (candidates) place("candidates", kCandidates);
  place("verdict", kCandidates + (candidates ? kCountWidth + 2 : 0));
  out += numbered == "solution" ? "\n    no  L " : "\n  line  L ";
  append_cell_heading(out);
  out += "  ";
  append_cell_heading(out);
  out += '\n';
  return out;
}

// "  [Si-std]": the identifier of a list's line at the end of its line, as
// the JSON escapes it.
static void append_id(std::string& out, std::string_view id) {
  if (id.empty()) return;
  out += "  [";
  out += korvex::escaped_text(id);
  out += ']';
}

void append_sum_line(std::string& out, int solution, const Analysis& a, std::string_view id) {
  const korvex::Reached reached = korvex::reached(a);
  char buf[24];
  std::snprintf(buf, sizeof buf, "%6d  ", solution);
  out += buf;
  out += input_letter(a);
  out += ' ';
  append_cell(out, a.input);
  out += "  ";
  if (reached.reduced) {
    append_cell(out, a.reduced);
  } else {
    out.append(kCellWidth, ' ');
  }
  out += "  ";
  if (a.status != korvex::Status::analysed) {
    out += korvex::status_name(a.status);
    out += ": ";
    out += korvex::status_message(a);
    append_id(out, id);
    out += '\n';
    return;
  }
  // A chain longer than its column pushes the result to the right.
  const std::string chain = chain_text(a);
  out += chain;
  out.append(chain.size() + 2 < kChainWidth ? kChainWidth - chain.size() : 2, ' ');
  std::string shown = "no lattice";
  if (a.outcome)
    shown = lattice_name(a.outcome->system, a.outcome->centring, a.settings.precision) + " " +
            metrical_word(a.outcome->metrical);
  out += shown;
  // The number of candidate lattices, when the analysis lists them.
  out.append(shown.size() < kResultWidth ? kResultWidth - shown.size() : 1, ' ');
  if (!a.candidates.empty()) {
    char count[16];
    std::snprintf(count, sizeof count, "%10zu", a.candidates.size());
    out += count;
    out += "  ";
  }
  // The verdict's lattice, with its p when judged by the uncertainties.
  if (a.verdict) {
    out += lattice_name(a.verdict->system, a.verdict->centring, a.settings.precision);
    if (a.verdict->fit) {
      char p[32];
      std::snprintf(p, sizeof p, " p %.3g", a.verdict->fit->p);
      out += p;
    }
  }
  while (!out.empty() && out.back() == ' ') out.pop_back();
  append_id(out, id);
  out += '\n';
}

std::string group_report(const std::vector<korvex::SolutionGroup>& groups, std::size_t solutions,
                         const korvex::GroupSettings& grouping) {
  std::string out = std::to_string(solutions) + (solutions == 1 ? " solution" : " solutions") + " in " +
                    std::to_string(groups.size()) + (groups.size() == 1 ? " group" : " groups") +
                    " (one lattice: edges within ";
  append_fixed(out, 100.0 * grouping.length_tol, 0, 2);
  out += " %, angles within ";
  append_fixed(out, grouping.angle_tol, 0, 3);
  out += " degrees; relations up to index " + std::to_string(grouping.index) + ")\n\n";
  if (groups.empty()) return out;
  out += " group  lattice     FOM   reduced cell";
  append_cell_heading(out);
  out += "      volume  solutions\n";
  for (const korvex::SolutionGroup& g : groups) {
    char buf[24];
    std::snprintf(buf, sizeof buf, "%6d  ", g.group);
    out += buf;
    if (g.result.classified) {
      append_padded(out, lattice_name(g.result.system, g.result.centring, g.precision), 7);
      append_fixed(out, g.result.fom, 8, 3);
    } else {
      append_padded(out, "--", 15);
    }
    out.append(15, ' ');
    if (g.reduced.volume > 0.0) {
      append_cell(out, g.reduced.cell);
      append_measure(out, g.reduced.volume, 12, 3);
    } else {
      append_padded(out, "   " + std::string(korvex::status_name(g.result.status)), kCellWidth + 12);
    }
    out += "  ";
    for (std::size_t k = 0; k < g.solutions.size(); ++k) {
      if (k > 0) out += ' ';
      out += std::to_string(g.solutions[k]);
    }
    out += '\n';
    for (const korvex::GroupRelation& r : g.related) {
      out += "          a " + std::string(korvex::derived_kind_name(r.relation)) + " of index " +
             std::to_string(r.index) + " of group " + std::to_string(r.group) + "\n";
    }
  }
  return out;
}

void append_sum_unreadable(std::string& out, int solution, int line, std::string_view message, std::string_view id) {
  char buf[64];
  if (line > 0)
    std::snprintf(buf, sizeof buf, "%6d  unreadable record (line %d): ", solution, line);
  else
    std::snprintf(buf, sizeof buf, "%6d  unreadable: ", solution);
  out += buf;
  out += message;
  append_id(out, id);
  out += '\n';
}

}  // namespace korvex::command
