/*
 * Runs the analysis over the built-in test lattices and reports, as text or as one JSON object per
 * line, whether each gave its expected lattice and character. run_test first writes the
 * derived-cell request into its copy of the settings. It then tests either one lattice or every
 * entry of test_lattices(). Each part of the report is built in one buffer, which emit writes and
 * clears, so output streams out lattice by lattice. The exit status is 0 when all agreed, 1
 * otherwise, and 2 when writing failed.
 */
#include "command/test_command.h"

#include <charconv>
#include <cstdio>
#include <string>
#include <vector>

#include "command/human.h"
#include "korvex/characters.h"
#include "korvex/json.h"
#include "korvex/test_lattices.h"

namespace korvex::command {

namespace {

// Only single precision counts as single; any other precision is reported as double.
bool single(const korvex::Settings& s) { return s.precision == korvex::Precision::single_precision; }

void append_number(std::string& out, double v) {
  char buf[32];
  // Without a format, to_chars gives the shortest form that reads back to the same double; only
  // buf up to the returned end pointer is appended, so no terminator is needed.
  out.append(buf, std::to_chars(buf, buf + sizeof buf, v).ptr);
}

std::string degrees(double v) {
  char buf[32];
  // Three decimals, e.g. 2.5 gives "2.500".
  std::snprintf(buf, sizeof buf, "%.3f", v);
  return buf;
}

std::string result_lattice(const korvex::TestOutcome& t) {
  const korvex::Classification c = korvex::classification(t.analysis);
  return c.classified ? c.lattice() : std::string("none");
}

// "supercells of index 2 to 4" for the derived lattices of the request.
std::string derived_words(const korvex::Settings& s) {
  // Supercells win: when supercells > 1, subcells are ignored. Examples: supercells 4 gives
  // "supercells of index 2 to 4"; supercells 0 with subcells 2 gives "subcells of index 2"; both
  // below 2 gives "", which callers take as no derived lattices.
  const bool super = s.supercells > 1;
  const int most = super ? s.supercells : s.subcells;
  if (most < 2) return "";
  return std::string(super ? "supercells" : "subcells") + " of index " +
         (most == 2 ? std::string("2") : "2 to " + std::to_string(most));
}

std::string settings_line(const korvex::Settings& s) {
  return "two-fold axes within " + degrees(s.crit) + " degrees, metrical within " + degrees(s.metr) +
         " degrees, " + (single(s) ? "single" : "double") + " precision";
}

// What a disagreement is, in words.
std::string disagreement_text(const korvex::DerivedDisagreement& d) {
  return std::string(korvex::derived_kind_name(d.kind)) + " of index " + std::to_string(d.index) + " (" + d.basis +
         "): the analysis gives " + (d.result.classified ? d.result.lattice() : std::string("no lattice")) +
         ", its character " + std::to_string(d.character.number) + " is " + d.character.lattice();
}

// The closing line of a test of one lattice.
std::string verdict(const korvex::TestOutcome& t) {
  // Test numbers are 1-based and index test_lattices() at number - 1. The expected character is
  // the test number itself.
  const korvex::TestLattice& lattice = korvex::test_lattices()[static_cast<std::size_t>(t.number - 1)];
  std::string out = "Test lattice " + std::to_string(t.number) + ": expected " + lattice.lattice() +
                    ", character " + std::to_string(t.number) + "; the analysis gives " + result_lattice(t) +
                    ", character " + std::to_string(t.analysis.character.number);
  // Agreeing lattices are the checked ones minus the disagreements, e.g. 6 checked with 1
  // disagreement gives "5 of 6".
  if (t.derived_checked > 0)
    out += "; " + std::to_string(t.derived_checked - static_cast<int>(t.disagreements.size())) + " of " +
           std::to_string(t.derived_checked) + " derived lattices agree with their characters";
  out += t.passed() ? ": agrees\n" : ": DOES NOT AGREE\n";
  return out;
}

// Writes one JSON object and its newline. "lattice" is null when the analysis is unclassified, and
// the full analysis goes last through append_json.
void append_json_outcome(std::string& out, const korvex::TestOutcome& t) {
  const korvex::TestLattice& lattice = korvex::test_lattices()[static_cast<std::size_t>(t.number - 1)];
  out += "{\"test\":";
  out += std::to_string(t.number);
  out += ",\"expected\":{\"lattice\":\"" + lattice.lattice() + "\",\"character\":" + std::to_string(t.number) + "}";
  const korvex::Classification c = korvex::classification(t.analysis);
  out += ",\"lattice\":";
  out += c.classified ? "\"" + c.lattice() + "\"" : std::string("null");
  out += ",\"character\":" + std::to_string(t.analysis.character.number);
  out += ",\"passed\":";
  out += t.passed() ? "true" : "false";
  out += ",\"derived_checked\":" + std::to_string(t.derived_checked);
  out += ",\"disagreements\":[";
  for (std::size_t k = 0; k < t.disagreements.size(); ++k) {
    const korvex::DerivedDisagreement& d = t.disagreements[k];
    if (k > 0) out += ',';
    out += "{\"kind\":\"" + std::string(korvex::derived_kind_name(d.kind)) + "\",\"index\":" +
           std::to_string(d.index) + ",\"basis\":\"" + d.basis + "\",\"lattice\":";
    if (d.result.classified) {
      out += '"';
      out += d.result.lattice();
      out += '"';
    } else {
      out += "null";
    }
    out += ",\"character\":{\"number\":" + std::to_string(d.character.number) + ",\"lattice\":\"" +
           d.character.lattice() + "\"}}";
  }
  out += "],\"analysis\":";
  korvex::append_json(out, t.analysis);
  out += "}\n";
}

// The buffer is cleared whether or not the write succeeded, so the next part starts empty; the
// result is the stream's state after the write.
bool emit(std::ostream& out, std::string& text) {
  out.write(text.data(), static_cast<std::streamsize>(text.size()));
  text.clear();
  return static_cast<bool>(out);
}

}  // namespace

int run_test(const TestRequest& request, korvex::Settings settings, std::ostream& out, std::ostream& err) {
  // which -1 asks for supercells and -2 for subcells, up to request.index; any other value clears
  // both, so derived requests in the caller's settings never reach other modes.
  settings.supercells = request.which == -1 ? request.index : 0;
  settings.subcells = request.which == -2 ? request.index : 0;
  // The caveat exists only in single precision; when it is empty, failures are reported without
  // it.
  const std::string caveat =
      single(settings) ? "single precision is the arithmetic of korvex14, which is not expected to pass every case"
                       : "";
  std::string text;
  // A positive which names one lattice; 0, -1 and -2 run them all.
  if (request.which > 0) {
    const korvex::TestOutcome t = korvex::run_test_lattice(request.which, settings);
    if (request.json) {
      append_json_outcome(text, t);
    } else {
      text = cell_report(t.analysis);
      for (const korvex::DerivedDisagreement& d : t.disagreements) text += "  disagrees: " + disagreement_text(d) + "\n";
      text += "\n" + verdict(t);
      if (!t.passed() && !caveat.empty()) text += "(" + caveat + ")\n";
    }
    // Flushing exposes buffered write failures before the status is chosen.
    if (!emit(out, text) || !out.flush()) {
      err << "korvex: cannot write the results to the standard output\n";
      return 2;
    }
    return t.passed() ? 0 : 1;
  }

  // Both the extra header clause and the derived column depend on this being non-empty.
  const std::string derived = derived_words(settings);
  if (!request.json) {
    text = "Test lattices: one of each of the 44 lattice characters (" + settings_line(settings) + ")";
    if (!derived.empty()) text += ";\nwith their " + derived + ", each checked against its own character";
    text += "\n\n   no  expected  character   result  character";
    if (!derived.empty()) text += "   derived agree";
    text += "\n";
  }
  // failed keeps the numbers of failing tests in test order for the JSON summary.
  int passed = 0, derived_checked = 0, derived_agreeing = 0;
  std::vector<int> failed;
  for (const korvex::TestLattice& lattice : korvex::test_lattices()) {
    const korvex::TestOutcome t = korvex::run_test_lattice(lattice.number, settings);
    passed += t.passed() ? 1 : 0;
    if (!t.passed()) failed.push_back(t.number);
    derived_checked += t.derived_checked;
    derived_agreeing += t.derived_checked - static_cast<int>(t.disagreements.size());
    if (request.json) {
      append_json_outcome(text, t);
    } else {
      // snprintf truncates at the 128-byte buffer; the widths line the row up under the header
      // columns.
      char buf[128];
      std::snprintf(buf, sizeof buf, "%5d  %-8s  %9d   %-6s  %9d", t.number, lattice.lattice().c_str(), t.number,
                    result_lattice(t).c_str(), t.analysis.character.number);
      text += buf;
      if (!derived.empty()) {
        std::snprintf(buf, sizeof buf, "   %7d %5d", t.derived_checked,
                      t.derived_checked - static_cast<int>(t.disagreements.size()));
        text += buf;
      }
      text += t.passed() ? "   ok\n" : "   DOES NOT AGREE\n";
      for (const korvex::DerivedDisagreement& d : t.disagreements) text += "         " + disagreement_text(d) + "\n";
    }
    // Each lattice's rows are written as soon as they are built; the single flush comes after the
    // summary.
    if (!emit(out, text)) {
      err << "korvex: cannot write the results to the standard output\n";
      return 2;
    }
  }
  // The total is the number of lattice characters, not a count of the loop, so every test passing
  // compares equal only when test_lattices() holds that many entries.
  const int total = korvex::lattice_character_count;
  if (request.json) {
    // The summary is one more JSON line after the per-lattice objects.
    text += "{\"summary\":{\"tests\":" + std::to_string(total) + ",\"passed\":" + std::to_string(passed) +
            ",\"failed\":[";
    for (std::size_t k = 0; k < failed.size(); ++k) text += (k > 0 ? "," : "") + std::to_string(failed[k]);
    text += "],\"derived_checked\":" + std::to_string(derived_checked) +
            ",\"derived_agreeing\":" + std::to_string(derived_agreeing) + ",\"precision\":\"" +
            (single(settings) ? "single" : "double") + "\",\"crit\":";
    append_number(text, settings.crit);
    text += ",\"metr\":";
    append_number(text, settings.metr);
    text += "}}\n";
  } else {
    text += "\n" + std::to_string(passed) + " of " + std::to_string(total) + " test lattices agree";
    if (!derived.empty())
      text += "; " + std::to_string(derived_agreeing) + " of " + std::to_string(derived_checked) +
              " derived lattices agree with their characters";
    // A failure without a caveat, as in double precision, is labelled "a fault".
    text += passed == total ? "\n" : " (" + (caveat.empty() ? std::string("a fault") : caveat) + ")\n";
  }
  if (!emit(out, text) || !out.flush()) {
    err << "korvex: cannot write the results to the standard output\n";
    return 2;
  }
  return passed == total ? 0 : 1;
}

}  // namespace korvex::command
