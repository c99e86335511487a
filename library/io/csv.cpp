/*
 * Writes the CSV form of analyses: a header line, one row per analysis, one per solution group,
 * and a row for an entry that could not be read. Each row is appended to the caller's string: the
 * first column is a bare integer and every later field helper writes its own leading comma. An
 * absent part of an analysis is written as that many empty fields, so every row keeps the column
 * count of its header. Reals take their shortest text, in single precision where the analysis ran
 * in it, and a non-finite real leaves its field empty.
 */
#include "korvex/csv.h"

#include <cmath>
#include <string_view>

#include "korvex/derived.h"
#include "korvex/json.h"
#include "io/numbers.h"

namespace korvex {

namespace {

// The comma is written even when the value is not finite, so the column stays in place with
// nothing in it.
void append_real(std::string& out, double v, bool single) {
  out += ',';
  if (std::isfinite(v)) kernel::append_shortest(out, v, single);
}

void append_cell(std::string& out, const Cell& cell, bool single) {
  for (const double v : cell) append_real(out, v, single);
}

// Writes `fields` commas, which are that many empty columns: 6 for an unreached reduced cell, 8
// for lattice, fom and the six conventional values.
void append_empty(std::string& out, int fields) { out.append(static_cast<std::size_t>(fields), ','); }

// A field quoted when it holds a comma, a quote or an end of line.
void append_field(std::string& out, std::string_view text) {
  out += ',';
  // Fields are quoted by the usual CSV rule, with each inner quote doubled: a"b becomes "a""b".
  if (text.find_first_of(",\"\r\n") == std::string_view::npos) {
    out += text;
    return;
  }
  out += '"';
  for (const char c : text) {
    if (c == '"') out += '"';
    out += c;
  }
  out += '"';
}

}  // namespace

std::string csv_header(std::string_view numbered, std::string_view named) {
  // The caller's numbered column comes first and its named column last, in the same places where
  // append_csv_row writes the solution number and the name.
  return std::string(numbered) +
         ",status,centring,a,b,c,alpha,beta,gamma,"
         "reduced_a,reduced_b,reduced_c,reduced_alpha,reduced_beta,reduced_gamma,lattice,fom,"
         "conventional_a,conventional_b,conventional_c,conventional_alpha,conventional_beta,conventional_gamma,"
         "candidates,verdict,verdict_by,p,metrical,basis,volume,message," +
         std::string(named) + "\n";
}

void append_csv_row(std::string& out, int solution, const Analysis& a, std::string_view name) {
  const Reached reached = korvex::reached(a);
  const bool single = a.settings.precision == Precision::single_precision;
  kernel::append_int(out, solution);
  append_field(out, status_name(a.status));
  // The letter as the JSON output has it: a byte that is no UTF-8 as its
  // Latin-1 character, so that the file is valid UTF-8.
  append_field(out, utf8_text(std::string_view(&a.letter, 1)));
  append_cell(out, a.input, single);
  if (reached.reduced) {
    append_cell(out, a.reduced, single);
  } else {
    append_empty(out, 6);
  }
  const std::optional<Outcome>& result = a.outcome;
  if (result) {
    append_field(out, shown_lattice(result->system, result->centring, a.settings.precision));
    append_real(out, result->fom, single);
    append_cell(out, result->cell, single);
  } else {
    append_empty(out, 8);
  }
  // The number of candidate lattices; empty when the analysis lists none.
  out += ',';
  if (!a.candidates.empty()) kernel::append_int(out, static_cast<int>(a.candidates.size()));
  // The verdict: its lattice, the rule that found it metrical, and its p
  // when judged by the uncertainties.
  if (a.verdict) {
    append_field(out, shown_lattice(a.verdict->system, a.verdict->centring, a.settings.precision));
    append_field(out, verdict_rule_name(a.verdict->by));
    if (a.verdict->fit) {
      // `single` is false here, so p is always written as a shortest double, whatever precision
      // the analysis used.
      append_real(out, a.verdict->fit->p, false);
    } else {
      append_empty(out, 1);
    }
  } else {
    append_empty(out, 3);
  }
  // Added after the columns above, which keep their places.
  if (result) {
    append_field(out, result->metrical ? "true" : "false");
    append_field(out, result->basis);
    append_real(out, result->volume, single);
  } else {
    append_empty(out, 3);
  }
  // Analysed entries get an empty message field, not a message.
  append_field(out, a.status == Status::analysed ? std::string() : status_message(a));
  append_field(out, utf8_text(name));
  out += '\n';
}

std::string csv_group_header() {
  return "group,status,lattice,fom,reduced_a,reduced_b,reduced_c,reduced_alpha,reduced_beta,reduced_gamma,"
         "reduced_volume,solutions,related\n";
}

void append_csv_row(std::string& out, const SolutionGroup& g) {
  const bool single = g.precision == Precision::single_precision;
  kernel::append_int(out, g.group);
  append_field(out, status_name(g.result.status));
  if (g.result.classified) {
    append_field(out, shown_lattice(g.result.system, g.result.centring, g.precision));
    append_real(out, g.result.fom, single);
  } else {
    append_empty(out, 2);
  }
  // A group whose reduced volume is not positive gets seven empty fields: the six cell values and
  // the volume.
  if (g.reduced.volume > 0.0) {
    append_cell(out, g.reduced.cell, single);
    append_real(out, g.reduced.volume, single);
  } else {
    append_empty(out, 7);
  }
  std::string solutions;
  for (const int s : g.solutions) {
    // The solution numbers are joined by single spaces, such as "3 7 12", so they fill one field
    // without quoting.
    if (!solutions.empty()) solutions += ' ';
    solutions += std::to_string(s);
  }
  append_field(out, solutions);
  std::string related;
  for (const GroupRelation& r : g.related) {
    if (!related.empty()) related += "; ";
    related += derived_kind_name(r.relation);
    related += ' ';
    // Each relation reads as its kind name, then "index of group"; relations are separated by ";
    // ".
    related += std::to_string(r.index) + " of " + std::to_string(r.group);
  }
  append_field(out, related);
  out += '\n';
}

void append_csv_unreadable(std::string& out, int solution, std::string_view why, std::string_view name) {
  kernel::append_int(out, solution);
  out += ",unreadable";
  // 28 empty fields cover centring through volume: 1 + 6 input + 6 reduced + lattice and fom + 6
  // conventional + candidates + 3 verdict + 3 of metrical, basis and volume. That leaves the
  // message and the name in the same columns as an analysed row.
  append_empty(out, 28);
  append_field(out, utf8_text(why));
  append_field(out, utf8_text(name));
  out += '\n';
}

}  // namespace korvex
