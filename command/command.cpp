#include "command/command.h"

#include <CLI/CLI.hpp>
#include <algorithm>
#include <array>
#include <cerrno>
#include <charconv>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <iostream>
#include <memory>
#include <optional>
#include <stdexcept>
#include <string_view>

#include "korvex/analysis.h"
#include "korvex/json.h"
#include "korvex/summary.h"
#include "korvex/csv.h"
#include "command/human.h"
#include "korvex/lines.h"

#ifndef KORVEX_VERSION
#define KORVEX_VERSION "unknown"
#endif

namespace kx {

namespace {

// A bad argument: the message names it.
struct ArgumentError : std::runtime_error {
  using std::runtime_error::runtime_error;
};

enum class Format { human, json, csv };

// The text of a real number as the user gave it, quoted in messages.
std::string in_quotes(std::string_view text) { return "'" + std::string(text) + "'"; }

// A real read from the text of an argument.
struct Real {
  double value = 0.0;
  // Written as non-zero but too small for the number type: read as zero.
  bool underflowed = false;
};

// A real from the whole of `text`, as the number type Number reads it;
// nothing when it is not a number.  Values beyond the range of the type
// come back infinite, or zero and marked when they are too small.
template <class Number>
std::optional<Real> parse_real(std::string_view text) {
  if (!text.empty() && text.front() == '+') {
    text.remove_prefix(1);
    if (!text.empty() && (text.front() == '+' || text.front() == '-')) return std::nullopt;
  }
  if (text.empty()) return std::nullopt;
  Number v = 0;
  const char* end = text.data() + text.size();
  const std::from_chars_result r = std::from_chars(text.data(), end, v, std::chars_format::general);
  if (r.ptr != end) return std::nullopt;
  if (r.ec == std::errc::result_out_of_range) {
    // Too large or too small to hold: in long double (whose own range ends
    // in zero or an infinity far beyond) the magnitude tells which.
    const long double wide = std::strtold(std::string(text).c_str(), nullptr);
    const bool negative = text.front() == '-';
    if (std::fabs(wide) < 1.0L) return Real{negative ? -0.0 : 0.0, true};
    return Real{negative ? -HUGE_VAL : HUGE_VAL, false};
  }
  if (r.ec != std::errc()) return std::nullopt;
  if (std::isnan(v)) return std::nullopt;
  return Real{static_cast<double>(v), false};
}

// A real argument as a double; in single precision, as the single-precision
// number the text reads as (the listing programs read their numbers so).
Real real_argument(std::string_view name, std::string_view text,
                   korvex::Precision precision = korvex::Precision::double_precision) {
  const std::optional<Real> v = precision == korvex::Precision::single_precision ? parse_real<float>(text)
                                                                                 : parse_real<double>(text);
  if (!v) throw ArgumentError(std::string(name) + ": " + in_quotes(text) + " is not a number");
  return *v;
}

korvex::Precision precision_from(const std::string& text) {
  if (text == "double") return korvex::Precision::double_precision;
  if (text == "single") return korvex::Precision::single_precision;
  throw ArgumentError("--precision: " + in_quotes(text) + " is not double or single");
}

// The tolerances: --crit above 0 and at most 10 degrees, --metr from 0 to
// --crit.  An option not given is its default; an option given with an
// empty value is no number.
korvex::Settings settings_from(const std::optional<std::string>& crit, const std::optional<std::string>& metr,
                               korvex::Precision precision) {
  korvex::Settings s;
  s.precision = precision;
  if (crit) {
    s.crit = real_argument("--crit", *crit).value;
    if (korvex::settings_fault(s) == korvex::SettingsFault::crit)
      throw ArgumentError("--crit: " + in_quotes(*crit) + " is out of range (above 0, at most 10 degrees)");
  }
  if (metr) {
    s.metr = real_argument("--metr", *metr).value;
    if (korvex::settings_fault(s) == korvex::SettingsFault::metr)
      throw ArgumentError("--metr: " + in_quotes(*metr) + " is out of range (at least 0, at most --crit)");
  } else if (korvex::settings_fault(s) == korvex::SettingsFault::metr) {
    throw ArgumentError("--metr: the default 0.01 is above --crit " + in_quotes(crit.value_or("")) +
                        "; give a --metr of at most --crit");
  }
  return s;
}

constexpr std::array<const char*, 6> kCellNames = {"A", "B", "C", "ALPHA", "BETA", "GAMMA"};

// The six values of `korvex cell`, with the zero defaults of the analysis
// (b = a, c = b, right angles) taken into account for the limits.
korvex::Cell cell_from(const std::vector<std::string>& values, korvex::Precision precision) {
  if (values.size() != 6)
    throw ArgumentError("6 cell values expected (A B C ALPHA BETA GAMMA), " + std::to_string(values.size()) +
                        " given");
  korvex::Cell cell = {};
  std::array<bool, 6> underflowed = {};
  for (std::size_t k = 0; k < 6; ++k) {
    const Real v = real_argument(kCellNames[k], values[k], precision);
    cell[k] = v.value;
    underflowed[k] = v.underflowed;
  }
  const int outside = korvex::first_value_outside_limits(cell, precision, underflowed);
  if (outside >= 0) {
    const auto k = static_cast<std::size_t>(outside);
    throw ArgumentError(std::string(kCellNames[k]) + ": " + in_quotes(values[k]) + " is outside the limits " +
                        std::string(korvex::limits_text(k < 3 ? korvex::CellPart::edge : korvex::CellPart::angle, precision)));
  }
  return cell;
}

char centring_from(const std::string& text) {
  static constexpr std::string_view kLetters = "PABCIFR";
  if (text.size() != 1 || kLetters.find(text[0]) == std::string_view::npos)
    throw ArgumentError("--centring: " + in_quotes(text) + " is not one of P A B C I F R");
  return text[0];
}

std::string_view trim_right(std::string_view text) {
  const std::size_t last = text.find_last_not_of(' ');
  return last == std::string_view::npos ? std::string_view() : text.substr(0, last + 1);
}

// Writes and empties `text`; false when the stream failed.
bool emit(std::ostream& out, std::string& text) {
  out.write(text.data(), static_cast<std::streamsize>(text.size()));
  text.clear();
  return static_cast<bool>(out);
}

int write_failure(std::ostream& err) {
  err << "korvex: cannot write the results to the standard output\n";
  return 2;
}

// The analysis of one cell.  A cell that cannot be analysed (an impossible
// or a degenerate cell) has its result written as well, and the reason on
// the standard error: exit status 1.
int run_cell(const korvex::Cell& cell, char centring, const korvex::Settings& settings, Format format,
             std::ostream& out, std::ostream& err) {
  const korvex::Analysis analysis = korvex::analyse(cell, centring, settings);
  std::string text = format == Format::json ? korvex::to_json(analysis) + "\n" : cell_report(analysis);
  if (!emit(out, text) || !out.flush()) return write_failure(err);
  if (analysis.status == korvex::Status::analysed) return 0;
  err << "korvex cell: " << korvex::status_name(analysis.status) << ": " << korvex::status_message(analysis) << '\n';
  return 1;
}

int run_sum(const std::string& file, const korvex::Settings& settings, Format format, std::ostream& out,
            std::ostream& err) {
  int open_error = 0;
  std::optional<korvex::FileBytes> bytes = korvex::FileBytes::open(file, open_error);
  if (!bytes) {
    err << "korvex sum: cannot read " << file << ": " << std::strerror(open_error) << '\n';
    return 2;
  }
  korvex::LineReader<korvex::FileBytes> input(std::move(*bytes), korvex::kSummaryColumnsKept);
  constexpr std::size_t kBlock = 1 << 16;
  std::string text;
  text.reserve(2 * kBlock);
  if (format == Format::human) text += sum_heading();
  if (format == Format::csv) text += korvex::csv_header();

  korvex::Analysis analysis;
  korvex::SolutionSource source;
  bool unreadable = false;
  int number = 0;
  std::string line;
  try {
    while (input.next(line)) {
      ++number;
      const std::optional<korvex::SummaryRecord> record = korvex::parse_summary_record(line, settings.precision);
      if (!record) {
        static constexpr std::string_view kWhy = "a field does not hold what the summary format asks for";
        unreadable = true;
        err << "korvex sum: " << file << ", line " << number << ": the record cannot be read: " << kWhy << '\n';
        if (format == Format::json) {
          text += korvex::unreadable_json(number, number, kWhy);
          text += '\n';
        } else if (format == Format::csv) {
          korvex::append_csv_unreadable(text, number);
        } else {
          append_sum_unreadable(text, number, number, kWhy);
        }
      } else {
        korvex::analyse(record->cell, record->centring, settings, analysis);
        if (format == Format::json) {
          source.solution = number;
          source.title.assign(trim_right(record->title));
          text += korvex::to_json(analysis, &source);
          text += '\n';
        } else if (format == Format::csv) {
          korvex::append_csv_row(text, number, analysis);
        } else {
          append_sum_line(text, number, analysis);
        }
      }
      if (text.size() >= kBlock && !emit(out, text)) return write_failure(err);
    }
  } catch (const korvex::ReadError& f) {
    // What was analysed before the failure is written; a file that could
    // not be read at all gives no output.
    if (number > 0) {
      emit(out, text);
      out.flush();
    }
    err << "korvex sum: cannot read " << file << ": " << std::strerror(f.error) << '\n';
    return 2;
  }
  if (!emit(out, text) || !out.flush()) return write_failure(err);
  return unreadable ? 1 : 0;
}

// The words of the command line as CLI11 is to see them.  CLI11 takes a
// word with a leading dash for an option unless a digit follows the dash,
// hands the words after "--" in a subcommand to the program, and takes the
// word after an empty "--crit=" for its value.  Here a word that reads as a
// number ("-inf", "-.5"), every word after "--" and the empty value of an
// option are values: they reach CLI11 as stand-ins that it cannot take for
// options, and `original` gives them back.
class Words {
 public:
  explicit Words(const std::vector<std::string>& args) {
    static constexpr std::array<std::string_view, 4> kValueOptions = {"--centring=", "--crit=", "--metr=",
                                                                      "--precision="};
    bool values_only = false;
    for (std::size_t k = 0; k < args.size(); ++k) {
      const std::string& word = args[k];
      if (k == 0) {
        words_.push_back(word);  // the subcommand's name, or an option of the program
      } else if (values_only || looks_like_number(word)) {
        words_.push_back(stand_in(word));
      } else if (word == "--") {
        values_only = true;
      } else if (std::find(kValueOptions.begin(), kValueOptions.end(), word) != kValueOptions.end()) {
        words_.push_back(word.substr(0, word.size() - 1));
        words_.push_back(stand_in(""));
      } else {
        words_.push_back(word);
      }
    }
  }

  // The words in the reversed order CLI11's parse takes.
  std::vector<std::string> for_parser() const { return {words_.rbegin(), words_.rend()}; }

  std::string original(const std::string& word) const {
    if (word.size() < 2 || word.front() != '\0') return word;
    std::size_t index = 0;
    const char* end = word.data() + word.size();
    const std::from_chars_result r = std::from_chars(word.data() + 1, end, index);
    return r.ec == std::errc() && r.ptr == end && index < values_.size() ? values_[index] : word;
  }

 private:
  // A dash before a number, or before a digit or point as a number would
  // start: "-5", "-.5", "-1e-400", "-inf", "-nan", "-.5x".
  static bool looks_like_number(const std::string& word) {
    if (word.size() < 2 || word[0] != '-' || word[1] == '-') return false;
    if (word[1] == '.' || (word[1] >= '0' && word[1] <= '9')) return true;
    float v = 0.0f;
    const char* end = word.data() + word.size();
    const std::from_chars_result r = std::from_chars(word.data(), end, v, std::chars_format::general);
    return r.ptr == end;
  }

  // No argument holds a NUL byte: a NUL and a number name a value.
  std::string stand_in(const std::string& value) {
    values_.push_back(value);
    return std::string(1, '\0') + std::to_string(values_.size() - 1);
  }

  std::vector<std::string> words_;
  std::vector<std::string> values_;
};

// "'a' 'b'": arguments in the order given.
std::string listed(const std::vector<std::string>& words) {
  std::string out;
  for (const std::string& w : words) out += (out.empty() ? "" : " ") + in_quotes(w);
  return out;
}

constexpr const char* kPrecisionHelp =
    "double (the default: the same lattice in any setting, any cell) or single (the arithmetic and limits "
    "of korvex14, whose results it reproduces)";

constexpr const char* kFooter = R"(
Examples:
  korvex cell 5 5 5 90 90 90.5
  korvex cell 5.4307 5.4307 5.4307 90 90 90 --centring F --json
  korvex sum SAMPLE.SUM --crit 1.5 --csv

Exit status: 0 done; 1 a bad argument, a cell that cannot be analysed (its
result is written, the reason goes to the standard error), or a record of
the summary file that could not be read; 2 a summary file that could not be
read at all, or output that could not be written; 3 an internal failure.
See the manual page korvex(1) for the JSON members.)";

}  // namespace

int run_command(const std::vector<std::string>& args, std::ostream& out, std::ostream& err) {
  CLI::App app{"Metrical symmetry of a crystal lattice: the Bravais lattice of a cell from its two-fold axes.",
               "korvex"};
  app.set_version_flag("--version", std::string("korvex ") + KORVEX_VERSION);
  app.require_subcommand(1);
  app.footer(kFooter);

  std::vector<std::string> values;
  std::string centring = "P", crit, metr, file, precision = "double";
  bool json = false, csv = false;

  CLI::App* cell = app.add_subcommand("cell", "Analyse one cell: a, b, c in Angstrom, alpha, beta, gamma in degrees.");
  cell->add_option("CELL", values,
                   "The six numbers A B C ALPHA BETA GAMMA: edges in Angstrom, angles in degrees")
      ->expected(0, CLI::detail::expected_max_vector_size)
      ->type_name("");
  cell->add_option("--centring", centring, "Centring letter: P A B C I F R (default P)")->type_name("L");
  cell->add_option("--crit", crit, "Tolerance of a two-fold axis, above 0 up to 10 degrees (default 2.5)")
      ->type_name("DEG");
  cell->add_option("--metr", metr, "Limit between pseudo and metrical, 0 up to --crit degrees (default 0.01)")
      ->type_name("DEG");
  cell->add_option("--precision", precision, kPrecisionHelp)->type_name("P");
  cell->add_flag("--json", json, "One JSON object instead of the text for people");

  CLI::App* sum = app.add_subcommand("sum", "Analyse every solution of a summary file, in file order.");
  sum->add_option("FILE", file, "The summary file")->required()->type_name("");
  sum->add_option("--crit", crit, "Tolerance of a two-fold axis, above 0 up to 10 degrees (default 2.5)")
      ->type_name("DEG");
  sum->add_option("--metr", metr, "Limit between pseudo and metrical, 0 up to --crit degrees (default 0.01)")
      ->type_name("DEG");
  sum->add_option("--precision", precision, kPrecisionHelp)->type_name("P");
  CLI::Option* json_flag = sum->add_flag("--json", json, "JSON Lines: one object per solution");
  CLI::Option* csv_flag = sum->add_flag("--csv", csv, "A header row and one row per solution");
  json_flag->excludes(csv_flag);
  csv_flag->excludes(json_flag);
  // Words no option takes are reported below, in the order given.
  app.allow_extras();
  cell->allow_extras();
  sum->allow_extras();

  // A first word that is not an option must name a subcommand.
  if (!args.empty() && !args.front().empty() && args.front().front() != '-' && args.front() != "cell" &&
      args.front() != "sum") {
    err << "korvex: " << in_quotes(args.front()) << " is not a subcommand (cell or sum)\n"
        << "Run 'korvex --help' for the usage.\n";
    return 1;
  }
  const Words words(args);
  try {
    app.parse(words.for_parser());
  } catch (const CLI::CallForHelp&) {
    out << app.help();
    return out.flush() ? 0 : write_failure(err);
  } catch (const CLI::CallForVersion&) {
    out << app.version() << '\n';
    return out.flush() ? 0 : write_failure(err);
  } catch (const CLI::ExcludesError&) {
    // CLI11 names the two in the order they were declared; here in the
    // order given.
    const std::vector<CLI::Option*>& order = sum->parse_order();
    const bool json_first = std::find(order.begin(), order.end(), json_flag) <
                            std::find(order.begin(), order.end(), csv_flag);
    err << "korvex sum: " << (json_first ? "--json excludes --csv" : "--csv excludes --json")
        << "\nRun 'korvex --help' for the usage.\n";
    return 1;
  } catch (const CLI::ParseError& e) {
    err << "korvex: " << e.what() << "\nRun 'korvex --help' for the usage.\n";
    return 1;
  }

  const bool is_cell = cell->parsed();
  const std::string prefix = is_cell ? "korvex cell: " : "korvex sum: ";
  std::vector<std::string> extras = app.remaining(true);
  if (!extras.empty()) {
    for (std::string& w : extras) w = words.original(w);
    err << prefix << (extras.size() > 1 ? "arguments not expected: " : "argument not expected: ") << listed(extras)
        << "\nRun 'korvex --help' for the usage.\n";
    return 1;
  }
  for (std::string& v : values) v = words.original(v);
  // An option given is taken as given, an empty value included.
  const CLI::App& used = is_cell ? *cell : *sum;
  const auto given = [&used, &words](const char* option, const std::string& value) {
    return used.count(option) > 0 ? std::optional<std::string>(words.original(value)) : std::nullopt;
  };
  try {
    const korvex::Precision numerics = precision_from(words.original(precision));
    const korvex::Settings settings = settings_from(given("--crit", crit), given("--metr", metr), numerics);
    const Format format = json ? Format::json : csv ? Format::csv : Format::human;
    if (is_cell)
      return run_cell(cell_from(values, numerics), centring_from(words.original(centring)), settings, format, out,
                      err);
    return run_sum(words.original(file), settings, format, out, err);
  } catch (const ArgumentError& e) {
    err << prefix << e.what() << '\n';
    return 1;
  }
}

int command_main(int argc, char** argv) {
  std::ios::sync_with_stdio(false);
  std::vector<std::string> args;
  for (int k = 1; k < argc; ++k) args.emplace_back(argv[k]);
  try {
    return run_command(args, std::cout, std::cerr);
  } catch (const std::exception& e) {
    std::cerr << "korvex: " << e.what() << '\n';
    return 3;
  }
}

}  // namespace kx
