#include "command/command.h"

#include <CLI/CLI.hpp>
#include <algorithm>
#include <array>
#include <cctype>
#include <cerrno>
#include <sys/stat.h>
#include <charconv>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <iostream>
#include <memory>
#include <optional>
#include <span>
#include <thread>
#include <atomic>
#include <exception>
#include <functional>
#include <type_traits>
#include <utility>
#include <stdexcept>
#include <string_view>

#include "command/human.h"
#include "command/progress.h"
#include "command/test_command.h"
#include "korvex/analysis.h"
#include "korvex/cells.h"
#include "korvex/characters.h"
#include "korvex/csv.h"
#include "korvex/group.h"
#include "korvex/json.h"
#include "korvex/limits.h"
#include "korvex/lines.h"
#include "korvex/quote.h"
#include "korvex/summary.h"
#include "korvex/uncertainty.h"
#include "korvex/version.h"

namespace korvex::command {

namespace {

// A bad argument: the message names it.
struct ArgumentError : std::runtime_error {
  using std::runtime_error::runtime_error;
};

enum class Format { human, json, csv };

// A word of the input as the user gave it, quoted in messages: escaped as
// the JSON escapes it, at most korvex::kQuotedCharacters characters of it.
std::string in_quotes(std::string_view text) { return korvex::quoted(text); }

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
  if (!v) throw ArgumentError(std::string(name) + ": " + in_quotes(text) + " " + std::string(korvex::kNotANumber));
  return *v;
}

// The checks of the options, as CLI11 validators: each either passes the
// text or says what is wrong with it, CLI11 naming the option first
// ("--crit: '11' is out of range (above 0, at most 10 degrees)").
using Check = std::function<std::string(std::string_view text)>;
CLI::Validator validator(Check check) {
  return CLI::Validator([check = std::move(check)](std::string& text) { return check(text); }, "");
}

// A real within the range of `setting`; metr's ends at the crit read so far.
std::string real_fault(std::string_view text, korvex::Setting setting, double crit) {
  const std::optional<Real> v = parse_real<double>(text);
  if (!v) return in_quotes(text) + " " + std::string(korvex::kNotANumber);
  if (!korvex::within_range(setting, v->value, crit))
    return in_quotes(text) + " " + korvex::out_of_range_text(setting, "--crit");
  return {};
}

// A whole number: digits with an optional sign.
std::optional<int> parse_whole(std::string_view text, bool& too_large) {
  int v = 0;
  const char* end = text.data() + text.size();
  const std::from_chars_result r = std::from_chars(text.data() + (text.starts_with('+') ? 1 : 0), end, v);
  too_large = r.ec == std::errc::result_out_of_range;
  if (text.empty() || r.ptr != end || (r.ec != std::errc() && !too_large)) return std::nullopt;
  return v;
}

// A whole number from `least` to `most`.
std::string whole_fault(std::string_view text, int least, int most) {
  bool too_large = false;
  const std::optional<int> v = parse_whole(text, too_large);
  if (!v) return in_quotes(text) + " " + std::string(korvex::kNotAWholeNumber);
  if (too_large || *v < least || *v > most) return in_quotes(text) + " " + korvex::out_of_range_text(least, most);
  return {};
}

// A number of the command line: CLI11 assigns the text once the option's
// check has passed, and it is read as the command reads numbers.
template <class Number>
struct Given {
  Given& operator=(const std::string& given) {
    text = given;
    if constexpr (std::is_same_v<Number, int>) {
      bool too_large = false;
      value = parse_whole(given, too_large).value_or(0);
    } else {
      value = parse_real<double>(given).value_or(Real{}).value;
    }
    return *this;
  }
  std::string text;
  Number value{};
};
static_assert(CLI::detail::classify_object<Given<double>>::value == CLI::detail::object_category::string_assignable);

// --su EDGE,ANGLE: the s.u.s of the values written without one, relative
// for the edges and in degrees for the angles.
std::optional<korvex::DefaultSu> read_default_su(std::string_view text, std::string& fault) {
  const std::size_t comma = text.find(',');
  if (comma == std::string_view::npos || text.find(',', comma + 1) != std::string_view::npos) {
    fault = in_quotes(text) + " is not EDGE,ANGLE (e.g. 0.0002,0.02)";
    return std::nullopt;
  }
  const std::optional<Real> edge = parse_real<double>(text.substr(0, comma));
  const std::optional<Real> angle = parse_real<double>(text.substr(comma + 1));
  if (!edge || !angle) {
    fault = in_quotes(!edge ? text.substr(0, comma) : text.substr(comma + 1)) + " " + std::string(korvex::kNotANumber);
    return std::nullopt;
  }
  const korvex::DefaultSu su{edge->value, angle->value};
  if (!korvex::default_su_within_limits(su)) {
    fault = in_quotes(text) + " " + korvex::out_of_range_text(korvex::Setting::default_su);
    return std::nullopt;
  }
  return su;
}

std::string centring_fault(std::string_view text) {
  return korvex::parse_centring(text) ? std::string() : korvex::centring_letter_fault(in_quotes(text));
}

constexpr std::array<const char*, 6> kCellNames = {"A", "B", "C", "ALPHA", "BETA", "GAMMA"};

// The six values of `korvex cell`, with the zero defaults of the analysis
// (b = a, c = b, right angles) taken into account for the limits; each may
// carry its s.u. in the notation 5.4307(3).
struct GivenCell {
  korvex::Cell cell = {};
  korvex::WrittenSu su;
};
GivenCell cell_from(const std::vector<std::string>& values, korvex::Precision precision) {
  if (values.size() != 6)
    throw ArgumentError("6 cell values expected (A B C ALPHA BETA GAMMA), " + std::to_string(values.size()) +
                        " given");
  GivenCell given;
  korvex::Cell& cell = given.cell;
  std::array<bool, 6> underflowed = {};
  for (std::size_t k = 0; k < 6; ++k) {
    const std::optional<korvex::WrittenNumber> written = korvex::read_written_number(values[k]);
    if (!written)
      throw ArgumentError(std::string(kCellNames[k]) + ": " + in_quotes(values[k]) +
                          " is not a number (an s.u. is written in brackets of digits: 5.4307(3))");
    const Real v = real_argument(kCellNames[k], written->value, precision);
    cell[k] = v.value;
    underflowed[k] = v.underflowed;
    given.su.su[k] = written->su;
    given.su.rounding[k] = written->rounding;
  }
  const int outside = korvex::first_value_outside_limits(cell, precision, underflowed);
  if (outside >= 0) {
    const auto k = static_cast<std::size_t>(outside);
    throw ArgumentError(std::string(kCellNames[k]) + ": " + in_quotes(values[k]) + " " +
                        korvex::outside_limits_text(k < 3 ? korvex::CellPart::edge : korvex::CellPart::angle, precision));
  }
  return given;
}

// The values of `korvex cell` as a line of `korvex cells` has them: a
// value holding commas or blanks is parted as the line would be
// ("5.43,5.43,5.43,90,90,90"), and a last value that is a letter is the
// centring (`letter`, unless --centring gave another).
std::vector<std::string> cell_values(const std::vector<std::string>& values, std::string& letter,
                                     bool centring_given) {
  std::vector<std::string> out = values;
  const bool parted = std::any_of(values.begin(), values.end(), [](const std::string& v) {
    return v.find_first_of(", \t") != std::string::npos;
  });
  if (parted) {
    std::string line;
    for (const std::string& v : values) line += (line.empty() ? "" : " ") + v;
    const korvex::CellWords split = korvex::split_cell_line(line);
    if (!split.reason.empty()) throw ArgumentError(split.reason);
    if (!split.id.empty())
      throw ArgumentError("the text " + in_quotes(split.id) + " after the cell and its letter is no value");
    out.assign(split.words.begin(), split.words.end());
  }
  if (out.size() == 7 && out.back().size() == 1 && std::isalpha(static_cast<unsigned char>(out.back()[0]))) {
    if (centring_given && out.back() != letter)
      throw ArgumentError("the centring " + in_quotes(out.back()) + " after the cell differs from --centring " +
                          in_quotes(letter));
    letter = out.back();
    out.pop_back();
  }
  return out;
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

// The analysis `a` as one that failed because it could not be written:
// its input and settings, and the reason.
korvex::Analysis failed_in_writing(const korvex::Analysis& a, std::string_view why) {
  korvex::Analysis failed;
  failed.status = korvex::Status::failed;
  failed.failure = "its result could not be written: " + std::string(why);
  failed.letter = a.letter;
  failed.input = a.input;
  failed.settings = a.settings;
  return failed;
}

// The analysis of one cell.  A cell that cannot be analysed (an impossible
// or a degenerate cell) has its result written as well, and the reason on
// the standard error: exit status 1.
int run_cell(const korvex::Cell& cell, const std::optional<korvex::CellCovariance>& covariance, char centring,
             const korvex::Settings& settings, Format format, bool characters, std::ostream& out, std::ostream& err) {
  korvex::Analysis analysis;
  try {
    korvex::analyse(cell, centring, settings, covariance ? &*covariance : nullptr, analysis);
  } catch (const std::invalid_argument& refused) {
    err << "korvex cell: the uncertainties cannot be used: " << refused.what() << '\n';
    return 1;
  }
  for (const korvex::Warning w : analysis.warnings) err << "korvex cell: warning: " << korvex::warning_text(w) << '\n';
  const auto render = [format, characters](const korvex::Analysis& a) {
    if (format == Format::json) return korvex::to_json(a) + "\n";
    if (format == Format::csv) {
      std::string row = korvex::csv_header("line", "id");
      korvex::append_csv_row(row, 1, a);
      return row;
    }
    std::string report = cell_report(a);
    if (characters) report += characters_table(a);
    return report;
  };
  std::string text;
  try {
    text = render(analysis);
  } catch (const std::exception& e) {
    analysis = failed_in_writing(analysis, e.what());
    text = render(analysis);
  }
  if (!emit(out, text) || !out.flush()) return write_failure(err);
  if (analysis.status == korvex::Status::analysed) return 0;
  err << "korvex cell: " << korvex::status_name(analysis.status) << ": " << korvex::status_message(analysis) << '\n';
  return 1;
}

// What a list is made of: the solutions of a summary file, or the cells of
// a plain list, one per line.
enum class ListKind { summary, cells };

// The columns of a line of a list of cells that it is read from; a longer
// line is no cell.
constexpr std::size_t kCellColumnsKept = 4096;

// The entries of a list, in order, in the format asked for; the text is
// handed to `out` in blocks.
class ListWriter {
 public:
  ListWriter(ListKind kind, Format format, bool candidates, std::ostream& out)
      : kind_(kind), format_(format), out_(out) {
    text_.reserve(2 * kBlock);
    const std::string_view numbered = kind == ListKind::summary ? "solution" : "line";
    if (format == Format::human) text_ += sum_heading(numbered, candidates);
    if (format == Format::csv) text_ += korvex::csv_header(numbered, kind == ListKind::summary ? "title" : "id");
  }

  // An analysis: of solution `number` of a summary with its title, or of
  // the cell on line `number` with its identifier (`name` either way).  An
  // analysis that cannot be written is written as failed, with the reason.
  // Returns what became of an analysis that failed, either way; empty for
  // any other.
  std::string analysis(int number, const korvex::Analysis& a, std::string_view name) {
    const std::size_t mark = text_.size();
    try {
      append(number, a, name);
      return a.status == korvex::Status::failed ? korvex::status_message(a) : std::string();
    } catch (const std::exception& e) {
      text_.resize(mark);
      const korvex::Analysis failed = failed_in_writing(a, e.what());
      append(number, failed, name);
      return korvex::status_message(failed);
    }
  }

  // An entry that could not be read: number `number`, on `line`, with the
  // identifier of its line where it has one.
  void unreadable(int number, int line, std::string_view why, std::string_view id) {
    if (format_ == Format::json) {
      text_ += korvex::unreadable_json(kind_ == ListKind::summary ? number : 0, line, why, id);
      text_ += '\n';
    } else if (format_ == Format::csv) {
      korvex::append_csv_unreadable(text_, number, why, id);
    } else {
      append_sum_unreadable(text_, number, kind_ == ListKind::summary ? line : 0, why, id);
    }
  }

  // Hands a full block on; false when the output failed.
  bool pass_on() { return text_.size() < kBlock || emit(out_, text_); }
  bool finish() { return emit(out_, text_) && static_cast<bool>(out_.flush()); }

 private:
  void append(int number, const korvex::Analysis& a, std::string_view name) {
    const bool summary = kind_ == ListKind::summary;
    if (format_ == Format::json) {
      source_.solution = summary ? number : 0;
      source_.line = summary ? 0 : number;
      source_.title.assign(summary ? name : std::string_view());
      source_.id.assign(summary ? std::string_view() : name);
      korvex::append_json(text_, a, &source_);
      text_ += '\n';
    } else if (format_ == Format::csv) {
      korvex::append_csv_row(text_, number, a, name);
    } else {
      append_sum_line(text_, number, a, summary ? std::string_view() : name);
    }
  }

  static constexpr std::size_t kBlock = 1 << 16;
  ListKind kind_;
  Format format_;
  std::ostream& out_;
  std::string text_;
  korvex::SolutionSource source_;
};

// The records of a summary file or the lines of a list of cells, from the
// file `file` or, for "-", from `input`, one at a time, so that memory stays
// the same whatever the length of the input: `on_cell(number, cell,
// centring, name, su)` for each entry read (name: the title of a record,
// the identifier of a line), `on_unreadable(number, why, id, message)` for
// each that cannot be read, with its line for the standard error (which it
// writes), `on_read_failure(message)` when the input
// fails part-way (the message for the standard error), `after_each()` after
// every line, which stops the reading when it returns false (`on_cell` also
// takes the s.u.s written with the values of a line); messages begin
// with `prefix`.  Returns 0
// done, 1 some entry could not be read, 2 the input could not be read
// (reported; what came before was handed on), or -1 after_each stopped it.
// How much of the input has been read, of how much when that is known.
struct InputRead {
  std::size_t bytes = 0;
  std::optional<std::size_t> size;
  // The part read, below 0 when the size is not known.
  double fraction() const { return size && *size > 0 ? static_cast<double>(bytes) / static_cast<double>(*size) : -1.0; }
};

template <class OnCell, class OnUnreadable, class AfterEach, class OnReadFailure>
int read_list(ListKind kind, const std::string& prefix, const std::string& file, const InputBytes& input,
              korvex::Precision precision, std::ostream& err, InputRead& read, OnCell on_cell,
              OnUnreadable on_unreadable, AfterEach after_each, OnReadFailure on_read_failure) {
  const std::string shown = file == "-" ? "the standard input" : korvex::escaped_text(file);
  const std::size_t keep = kind == ListKind::summary ? korvex::kSummaryColumnsKept : kCellColumnsKept;
  struct Bytes {
    std::optional<korvex::FileBytes> file;
    const InputBytes* input = nullptr;
    std::size_t* count = nullptr;
    std::size_t read(char* into, std::size_t size) {
      const std::size_t n = file ? file->read(into, size) : (*input)(into, size);
      *count += n;
      return n;
    }
  };
  Bytes bytes;
  bytes.count = &read.bytes;
  if (file == "-") {
    bytes.input = &input;
  } else {
    int open_error = 0;
    std::optional<korvex::FileBytes> opened = korvex::FileBytes::open(file, open_error);
    if (opened) bytes.file.emplace(std::move(*opened));
    if (!bytes.file) {
      err << prefix << "cannot read " << shown << ": " << std::strerror(open_error) << '\n';
      return 2;
    }
    struct stat status = {};
    if (::fstat(bytes.file->descriptor(), &status) == 0 && S_ISREG(status.st_mode))
      read.size = static_cast<std::size_t>(status.st_size);
  }
  korvex::LineReader<Bytes> lines(std::move(bytes), keep);
  bool unreadable = false;
  int number = 0;
  std::string line;
  const auto report_unreadable = [&](std::string_view why, std::string_view id) {
    unreadable = true;
    on_unreadable(number, why, id,
                  prefix + shown + ", line " + std::to_string(number) + ": " +
                      (kind == ListKind::summary ? "the record" : "the cell") + " cannot be read: " +
                      std::string(why) + '\n');
  };
  try {
    while (lines.next(line)) {
      ++number;
      if (kind == ListKind::summary) {
        const std::optional<korvex::SummaryRecord> record = korvex::parse_summary_record(line, precision);
        if (!record) {
          report_unreadable(korvex::kUnreadableRecordReason, {});
        } else {
          on_cell(number, record->cell, record->centring, korvex::trimmed_title(record->title), korvex::WrittenSu{});
        }
      } else {
        const korvex::CellLine cell = lines.cut()
                                          ? korvex::CellLine{korvex::CellLine::Kind::unreadable, {}, 'P',
                                                             "the line is longer than " +
                                                                 std::to_string(kCellColumnsKept) + " characters",
                                                             {}, {}}
                                          : korvex::parse_cell_line(line, precision, number == 1);
        if (cell.kind == korvex::CellLine::Kind::unreadable) {
          report_unreadable(cell.reason, cell.id);
        } else if (cell.kind == korvex::CellLine::Kind::cell) {
          on_cell(number, cell.cell, cell.centring, cell.id, cell.su);
        }
      }
      if (!after_each()) return -1;
    }
  } catch (const korvex::ReadError& f) {
    on_read_failure(prefix + "cannot read " + shown + ": " + std::strerror(f.error) + '\n');
    return 2;
  }
  return unreadable ? 1 : 0;
}

// An entry of a list as read, then as analysed: a cell, or a line that
// could not be read with its reason and its message for the standard error.
struct ListEntry {
  int number = 0;
  bool readable = true;
  korvex::Cell cell = {};
  char centring = 'P';
  std::string name;  // the title of a record, the identifier of a line
  korvex::WrittenSu su;
  std::string why;
  std::string message;
  korvex::Analysis analysis;
  std::exception_ptr fault;  // what the analysis threw, thrown on when it is written
};

// Analyses the readable entries of `entries` on up to `threads` threads,
// each entry on one of them; what an analysis throws is kept with its entry.
void analyse_entries(std::span<ListEntry> entries, const korvex::Settings& settings,
                     const std::optional<korvex::DefaultSu>& default_su, int threads) {
  const auto analyse_one = [&](ListEntry& e) {
    if (!e.readable) return;
    try {
      const std::optional<korvex::CellCovariance> covariance = korvex::cell_covariance(e.cell, e.su, default_su);
      korvex::analyse(e.cell, e.centring, settings, covariance ? &*covariance : nullptr, e.analysis);
    } catch (const std::invalid_argument& refused) {
      // S.u.s the analysis cannot take (a covariance beyond the doubles):
      // the entry is not analysed, and says why; the list goes on.
      e.readable = false;
      e.why = std::string("the uncertainties cannot be used: ") + refused.what();
      e.message.clear();
    } catch (...) {
      e.fault = std::current_exception();
    }
  };
  const std::size_t workers = std::min(entries.size(), static_cast<std::size_t>(std::max(threads, 1)));
  if (workers <= 1) {
    for (ListEntry& e : entries) analyse_one(e);
    return;
  }
  std::atomic<std::size_t> next{0};
  const auto work = [&] {
    for (std::size_t k = next++; k < entries.size(); k = next++) analyse_one(entries[k]);
  };
  std::vector<std::jthread> helpers;
  helpers.reserve(workers - 1);
  for (std::size_t k = 1; k < workers; ++k) helpers.emplace_back(work);
  work();
}

// The most threads --threads takes.
constexpr int kMostThreads = 256;

// Entries in flight per thread: analysed together, then written in order.
constexpr std::size_t kEntriesPerThread = 32;

// Each entry of a list analysed and written in the order of the input.  With
// more than one thread, up to kEntriesPerThread entries per thread are read,
// analysed at once and written, so that memory stays bounded whatever the
// length of the input, and the output, standard error included, is that of
// one thread.  Exit status 1 when an entry could not be read, 2 when the
// input could not be read (what came before is written).
int run_list(ListKind kind, const std::string& file, const InputBytes& input, const korvex::Settings& settings,
             const std::optional<korvex::DefaultSu>& default_su, int threads, Format format, std::ostream& out,
             std::ostream& err, const Surroundings& surroundings, bool quiet) {
  ListWriter writer(kind, format, settings.candidates, out);
  InputRead read;
  if (file == "-") read.size = surroundings.input_size;
  Progress progress(err, kind == ListKind::summary ? "korvex sum: " : "korvex cells: ",
                    kind == ListKind::summary ? "solutions" : "cells", surroundings.error_is_terminal && !quiet,
                    surroundings.seconds);
  std::size_t done = 0;
  bool written = false;
  // An entry whose analysis failed (a fault of the program, not of the
  // cell) is written with its reason, named on the standard error, and the
  // run goes on: exit status 1.
  bool failed = false;
  const char* prefix = kind == ListKind::summary ? "korvex sum: " : "korvex cells: ";
  const std::size_t window = threads > 1 ? kEntriesPerThread * static_cast<std::size_t>(threads) : 1;
  std::vector<ListEntry> entries(window);
  std::size_t held = 0;
  std::string read_failure;
  // "korvex sum: FILE, line N: ", before what is said of an entry.
  const auto at_line = [&](int number) {
    return prefix + (file == "-" ? std::string("the standard input") : file) + ", line " + std::to_string(number) + ": ";
  };
  // Analyses the entries held and writes them; false when the output failed.
  const auto write_held = [&] {
    analyse_entries(std::span<ListEntry>(entries.data(), held), settings, default_su, threads);
    for (std::size_t k = 0; k < held; ++k) {
      ListEntry& e = entries[k];
      written = true;
      ++done;
      if (!e.readable) {
        progress.clear();
        if (e.message.empty()) {
          // Refused in the analysis rather than in reading.
          failed = true;
          err << at_line(e.number) << e.why << '\n';
        }
        err << e.message;
        writer.unreadable(e.number, e.number, e.why, e.name);
      } else {
        if (e.fault) std::rethrow_exception(e.fault);
        const std::string failure = writer.analysis(e.number, e.analysis, e.name);
        if (!failure.empty()) {
          failed = true;
          progress.clear();
          err << at_line(e.number) << failure << '\n';
        }
        if (!e.analysis.warnings.empty()) progress.clear();
        for (const korvex::Warning w : e.analysis.warnings)
          err << at_line(e.number) << "warning: " << korvex::warning_text(w) << '\n';
      }
      if (!writer.pass_on()) return false;
    }
    held = 0;
    progress.update(done, read.fraction());
    return true;
  };
  const int status = read_list(
      kind, prefix, file, input, settings.precision, err, read,
      [&](int number, const korvex::Cell& cell, char centring, std::string_view name, const korvex::WrittenSu& su) {
        ListEntry& e = entries[held++];
        e.number = number;
        e.readable = true;
        e.cell = cell;
        e.centring = centring;
        e.name.assign(name);
        e.su = su;
        e.fault = nullptr;
      },
      [&](int number, std::string_view why, std::string_view id, std::string_view message) {
        ListEntry& e = entries[held++];
        e.number = number;
        e.readable = false;
        e.why.assign(why);
        e.name.assign(id);
        e.message.assign(message);
      },
      [&] { return held < window || write_held(); },
      [&](std::string_view message) { read_failure.assign(message); });
  const bool all_written = status != -1 && write_held();
  progress.clear();
  if (!all_written) return write_failure(err);
  err << read_failure;
  if (status == 2) {
    // An input that could not be read at all gives no output.
    if (written) writer.finish();
    return 2;
  }
  if (!writer.finish()) return write_failure(err);
  return failed ? std::max(status, 1) : status;
}

// The solutions of a summary grouped by lattice, written when all are read:
// the groups (text or JSON), or each solution as a member (JSON).
enum class GroupOutput : std::uint8_t { groups, members };
int run_group(const std::string& file, const InputBytes& input, const korvex::GroupSettings& grouping,
              const korvex::Settings& settings, GroupOutput what, Format format, std::ostream& out,
              std::ostream& err, const Surroundings& surroundings, bool quiet) {
  std::vector<korvex::SolutionCell> solutions;
  InputRead read;
  if (file == "-") read.size = surroundings.input_size;
  Progress progress(err, "korvex group: ", "solutions read", surroundings.error_is_terminal && !quiet,
                    surroundings.seconds);
  const int status = read_list(
      ListKind::summary, "korvex group: ", file, input, settings.precision, err, read,
      [&](int number, const korvex::Cell& cell, char centring, std::string_view, const korvex::WrittenSu&) {
        solutions.push_back({number, cell, centring});
      },
      [&](int, std::string_view, std::string_view, std::string_view message) {
        progress.clear();
        err << message;
      },
      [&] {
        progress.update(solutions.size(), read.fraction());
        return true;
      },
      [&](std::string_view message) {
        progress.clear();
        err << message;
      });
  if (status == 2) return 2;
  // The grouping analyses every solution at once: its line says so.
  progress.waiting("grouping " + std::to_string(solutions.size()) + " solutions");
  const korvex::Grouping grouping_found = korvex::group_members(solutions, grouping, settings);
  progress.clear();
  const std::vector<korvex::SolutionGroup>& groups = grouping_found.groups;
  std::string text;
  if (what == GroupOutput::members) {
    for (const korvex::GroupMember& m : grouping_found.members) {
      korvex::append_json(text, m, groups[static_cast<std::size_t>(m.group - 1)]);
      text += '\n';
    }
  } else if (format == Format::json) {
    for (const korvex::SolutionGroup& g : groups) {
      korvex::append_json(text, g);
      text += '\n';
    }
  } else if (format == Format::csv) {
    text = korvex::csv_group_header();
    for (const korvex::SolutionGroup& g : groups) korvex::append_csv_row(text, g);
  } else {
    text = group_report(groups, solutions.size(), grouping);
  }
  if (!emit(out, text) || !out.flush()) return write_failure(err);
  return status;
}

// The words of the command line as CLI11 is to take them.  CLI11 takes a
// word with a dash before anything but a digit for an option, hands the
// words after "--" in a subcommand whose arguments are all given to the
// program, and takes the word after an empty "--crit=" for its value.  Here
// a word that reads as a negative number ("-inf", "-.5") and every word
// after "--" are values: they reach CLI11 marked (after a NUL, which no
// argument holds), and the options and arguments take the mark off
// (`unmarked`).  An empty value after "=" is the option's value.
constexpr char kValueMark = '\0';

std::string unmarked(const std::string& word) {
  if (!word.empty() && word.front() == kValueMark) return word.substr(1);
  return word;
}

// An option whose value is one of `words`: the word becomes the number of
// its enumerator, which CLI11 reads into the option's enum.
template <class Enum>
CLI::Validator one_of_words(std::vector<std::pair<std::string, Enum>> words, std::string listed_words) {
  return CLI::Validator(
      [words = std::move(words), listed_words = std::move(listed_words)](std::string& text) -> std::string {
        text = unmarked(std::move(text));
        for (const auto& [word, value] : words)
          if (text == word) return text = std::to_string(static_cast<int>(value)), std::string();
        return in_quotes(text) + " is not " + listed_words;
      },
      "");
}

// A dash before a number, or before a point as a number would start: "-.5",
// "-inf", "-nan", "-.5x"; a dash before a digit CLI11 takes as a value.
bool negative_number(const std::string& word) {
  if (word.size() < 2 || word[0] != '-' || word[1] == '-' || (word[1] >= '0' && word[1] <= '9')) return false;
  if (word[1] == '.') return true;
  float v = 0.0f;
  const char* end = word.data() + word.size();
  return std::from_chars(word.data(), end, v, std::chars_format::general).ptr == end;
}

// The words for CLI11's parse by `app`, in the reversed order it takes.
std::vector<std::string> words_for_parser(const std::vector<std::string>& args, CLI::App& app) {
  std::vector<std::string> words;
  bool values_only = false;
  for (std::size_t k = 0; k < args.size(); ++k) {
    const std::string& word = args[k];
    if (k > 0 && !values_only && word == "--") {
      values_only = true;
      continue;
    }
    const CLI::Option* option = nullptr;
    if (word.size() > 3 && word.starts_with("--") && word.find('=') == word.size() - 1)
      for (const CLI::App* command : app.get_subcommands({}))
        if (option == nullptr) option = command->get_option_no_throw(word.substr(0, word.size() - 1));
    if (k > 0 && (values_only || negative_number(word))) {
      words.push_back(kValueMark + word);
    } else if (option != nullptr && option->get_expected_max() > 0) {
      words.push_back(word.substr(0, word.size() - 1));
      words.emplace_back();
    } else {
      words.push_back(word);
    }
  }
  return {words.rbegin(), words.rend()};
}

// "'a' 'b'": arguments in the order given.
std::string listed(const std::vector<std::string>& words) {
  std::string out;
  for (const std::string& w : words) {
    if (!out.empty()) out += ' ';
    out += in_quotes(w);
  }
  return out;
}

constexpr const char* kPrecisionHelp =
    "double (the default: the same lattice in any setting, any cell) or single (the arithmetic and limits "
    "of korvex14, whose results it reproduces)";

constexpr const char* kFooter = R"(
Examples:
  korvex cell 5 5 5 90 90 90.5
  korvex cell 5.4307 5.4307 5.4307 90 90 90 --centring F --json
  korvex cell '5.4307(3)' '5.4316(3)' '7.6802(5)' '90.012(9)' 90 90 --su 0.0002,0.02
  korvex sum SAMPLE.SUM --crit 1.5 --csv
  printf '5.43 5.43 5.43 90 90 90 F Si\n3.3 3.3 3.3 90 90 90 I Nb\n' | korvex cells - --csv
  korvex cell 4.1 4.1 5.8 90 90 90 --supercells 2 --subcells 2
  korvex group SAMPLE.SUM
  korvex test 0

Exit status: 0 done; 1 a bad argument, a cell that cannot be analysed (its
result is written, the reason goes to the standard error), a record or line
of the input that could not be read, or a test lattice that did not
agree; 2 an input that could not be read at all, or output that could not
be written; 3 an internal failure.
See the manual page korvex(1) for the JSON members.)";

// The options of `sum` and `cells`, both lists of cells.
struct ListOptions {
  CLI::App* command = nullptr;
  CLI::Option* json = nullptr;
  CLI::Option* csv = nullptr;
};

}  // namespace

int run_command(const std::vector<std::string>& args, std::ostream& out, std::ostream& err,
                const InputBytes& input, const Surroundings& surroundings) {
  CLI::App app{"Metrical symmetry of a crystal lattice: the Bravais lattice of a cell from its two-fold axes.",
               "korvex"};
  app.set_version_flag("-V,--version", std::string("korvex ") + korvex::version());
  app.require_subcommand(1);
  app.footer(kFooter);

  // What the options give; the numbers checked by their validators.
  std::vector<std::string> values;
  std::string centring = "P", file = "-";
  korvex::Precision precision = korvex::Precision::double_precision;
  korvex::MonoclinicChoice monoclinic = korvex::MonoclinicChoice::best;
  Given<double> crit{{}, korvex::limits::default_crit}, metr{{}, korvex::limits::default_metr},
      alpha{{}, korvex::limits::default_alpha}, length_tol{{}, korvex::GroupSettings{}.length_tol},
      angle_tol{{}, korvex::GroupSettings{}.angle_tol};
  Given<int> supercells, subcells, index, which, threads;
  std::optional<korvex::DefaultSu> default_su;
  bool json = false, csv = false, candidates = false, characters = false;
  bool members = false, quiet = false;

  // Every option and argument takes the mark of a value off first.
  const CLI::Validator unmark([](std::string& text) {
    text = unmarked(std::move(text));
    return std::string();
  }, "");
  const auto real = [&unmark, &crit](CLI::Option* option, korvex::Setting setting) {
    return option->transform(unmark)->check(validator([setting, &crit](std::string_view text) {
      return real_fault(text, setting, crit.value);
    }));
  };
  const auto whole = [&unmark](CLI::Option* option, int least, int most) {
    return option->transform(unmark)->check(
        validator([least, most](std::string_view text) { return whole_fault(text, least, most); }));
  };
  const auto tolerances = [&](CLI::App* command) {
    real(command->add_option("--crit", crit, "Tolerance of a two-fold axis, above 0 up to 10 degrees (default 2.5)"),
         korvex::Setting::crit)
        ->type_name("DEG");
    real(command->add_option("--metr", metr,
                             "Limit between pseudo and metrical, 0 up to --crit degrees (default 0.01)"),
         korvex::Setting::metr)
        ->type_name("DEG");
    command->add_option("--precision", precision, kPrecisionHelp)
        ->type_name("P")
        ->transform(one_of_words<korvex::Precision>({{"double", korvex::Precision::double_precision},
                                  {"single", korvex::Precision::single_precision}},
                                 "double or single"));
    command
        ->add_option("--monoclinic", monoclinic,
                     "Setting of a centred monoclinic result: best (beta nearest 90), C or I (default best)")
        ->type_name("S")
        ->transform(one_of_words<korvex::MonoclinicChoice>({{"best", korvex::MonoclinicChoice::best},
                                  {"C", korvex::MonoclinicChoice::C},
                                  {"I", korvex::MonoclinicChoice::I}},
                                 "best, C or I"));
  };
  const auto derived = [&](CLI::App* command) {
    whole(command->add_option("--supercells", supercells,
                              "Also the supercells of index 2 to N of each cell (N up to 8)"),
          0, korvex::limits::max_derived_index)
        ->type_name("N");
    whole(command->add_option("--subcells", subcells, "Also the subcells of index 2 to N of each cell (N up to 8)"),
          0, korvex::limits::max_derived_index)
        ->type_name("N");
  };
  const auto judging = [&](CLI::App* command) {
    command
        ->add_option_function<std::string>(
            "--su",
            [&default_su](const std::string& text) {
              std::string fault;
              default_su = read_default_su(text, fault);
            },
            "S.u.s of the values written without one: relative for the edges, degrees for the angles "
            "(e.g. 0.0002,0.02); the verdict is then judged by the uncertainties")
        ->type_name("EDGE,ANGLE")
        ->transform(unmark)
        ->check(validator([](std::string_view text) {
          std::string fault;
          read_default_su(text, fault);
          return fault;
        }));
    real(command->add_option("--alpha", alpha, "Significance level of the verdict by uncertainties (default 0.01)"),
         korvex::Setting::alpha)
        ->type_name("A");
  };
  const auto formats = [&](CLI::App* command, const char* json_help, const char* csv_help) {
    return std::pair{command->add_flag("--json", json, json_help), command->add_flag("--csv", csv, csv_help)};
  };
  const auto file_argument = [&](CLI::App* command, const char* help) {
    return command->add_option("FILE", file, help)
        ->type_name("")
        ->transform(unmark)
        ->check(validator([](std::string_view text) {
          return text.empty() ? std::string("'' is no file; give - for the standard input") : std::string();
        }));
  };
  const auto quiet_flag = [&](CLI::App* command) {
    command->add_flag("--quiet", quiet, "No progress on the standard error (shown on a terminal after 2 seconds)");
  };

  CLI::App* cell = app.add_subcommand("cell", "Analyse one cell: a, b, c in Angstrom, alpha, beta, gamma in degrees.");
  cell->add_option("CELL", values,
                   "The six numbers A B C ALPHA BETA GAMMA: edges in Angstrom, angles in degrees, each with its "
                   "s.u. or not (5.4307(3))")
      ->expected(0, CLI::detail::expected_max_vector_size)
      ->type_name("")
      ->transform(unmark);
  CLI::Option* centring_option =
      cell->add_option("--centring", centring, "Centring letter: P A B C I F R (default P)")
          ->type_name("L")
          ->transform(unmark)
          ->check(validator(centring_fault));
  tolerances(cell);
  judging(cell);
  derived(cell);
  formats(cell, "One JSON object instead of the text for people",
          "A header row and the cell's row, as korvex cells writes them");
  cell->add_flag("--characters", characters,
                 "Also the table of the 44 lattice characters, each with its distance from the reduced cell");

  const auto list = [&](const char* name, const char* description, const char* file_help, bool required) {
    ListOptions o;
    o.command = app.add_subcommand(name, description);
    tolerances(o.command);
    judging(o.command);
    derived(o.command);
    std::tie(o.json, o.csv) =
        formats(o.command, "JSON Lines: one object per entry", "A header row and one row per entry");
    o.json->excludes(o.csv);
    o.command->add_flag("--candidates", candidates, "Every candidate lattice of each cell, with its ideal cell");
    whole(o.command->add_option("--threads", threads,
                                "Analyse on N threads, 1 to " + std::to_string(kMostThreads) +
                                    " (default: one per core); the output is the same for any N"),
          1, kMostThreads)
        ->type_name("N");
    quiet_flag(o.command);
    CLI::Option* f = file_argument(o.command, file_help);
    if (required) f->required();
    return o;
  };
  const ListOptions sum = list("sum", "Analyse every solution of a summary file, in file order.",
                               "The summary file, - for the standard input", true);
  const ListOptions cells = list("cells",
                                 "Analyse a plain list of cells, one per line: a b c alpha beta gamma [letter [id]], "
                                 "separated by blanks, tabs or commas; # starts a comment, whose text is the id of "
                                 "a line without one.",
                                 "The file, - (the default) for the standard input", false);
  CLI::App* group = app.add_subcommand(
      "group", "Group the solutions of a summary file by lattice, with the supercells and subcells among them.");
  tolerances(group);
  whole(group->add_option("--index", index, "Relations of index 2 up to N (default 4, up to 8; 1: none)"), 1,
        korvex::limits::max_derived_index)
      ->type_name("N");
  real(group->add_option("--length-tol", length_tol, "Edges of one lattice within this, relative (default 0.002)"),
       korvex::Setting::length_tol)
      ->type_name("R");
  real(group->add_option("--angle-tol", angle_tol, "Angles of one lattice within this, in degrees (default 0.2)"),
       korvex::Setting::angle_tol)
      ->type_name("DEG");
  formats(group, "JSON Lines: one object per group", "A header row and one row per group");
  quiet_flag(group);
  CLI::App* test = app.add_subcommand(
      "test",
      "Analyse the built-in test lattices, one of each of the 44 lattice characters, and check that each gives "
      "its own lattice: N (1 to 44) one of them, 0 (the default) all, -1 all with their supercells, -2 all with "
      "their subcells.");
  tolerances(test);
  whole(test->add_option("N", which, "1 to 44, 0, -1 or -2 (default 0)"), -2, korvex::lattice_character_count)
      ->type_name("");
  test->add_option("--index", index, "With -1 and -2: the derived lattices of index 2 up to N (default 2, up to 8)")
      ->type_name("N")
      ->transform(unmark)
      ->check(validator([&which](std::string_view text) {
        // N comes first: its value is read by now.
        if (which.value >= 0) return std::string("only with -1 (supercells) or -2 (subcells)");
        return whole_fault(text, 2, korvex::limits::max_derived_index);
      }));
  test->add_flag("--json", json, "JSON Lines: one object per lattice, then a summary");
  group->add_flag("--members", members,
                  "JSON Lines: one object per solution, with its group and the change of axes into the group's setting");
  file_argument(group, "The summary file, - for the standard input")->required();

  // Words no option takes are reported below, in the order given.
  app.allow_extras();
  for (CLI::App* command : app.get_subcommands({})) command->allow_extras();

  // A first word that is not an option must name a subcommand, and no
  // option comes before it but those of the program itself.
  CLI::App* named = nullptr;
  if (!args.empty()) {
    const std::string& first = args.front();
    for (CLI::App* command : app.get_subcommands({}))
      if (command->get_name() == first) named = command;
    if (named == nullptr && !first.empty() && first.front() != '-') {
      err << "korvex: " << in_quotes(first) << " is not a subcommand (cell, sum, cells, group or test)\n"
          << "Run 'korvex --help' for the usage.\n";
      return 1;
    }
    if (named == nullptr && first.size() > 1 && first.front() == '-' && first != "-h" && first != "--help" &&
        first != "--version" && first != "-V") {
      err << "korvex: " << in_quotes(first)
          << " is not an option of korvex (--help, --version); a subcommand comes first (cell, sum, cells or group)\n"
          << "Run 'korvex --help' for the usage.\n";
      return 1;
    }
  }
  const auto prefix = [named] { return "korvex " + (named != nullptr ? named->get_name() : std::string()) + ": "; };
  // Words no option takes, named before any value is judged; false when
  // there are none.
  const auto extras_reported = [&] {
    std::vector<std::string> extras;
    for (const std::string& w : app.remaining(true)) extras.push_back(unmarked(w));
    if (!extras.empty()) {
      // Words that look like options are named as options first.
      std::vector<std::string> options, others;
      for (const std::string& w : extras) (w.size() > 1 && w.front() == '-' ? options : others).push_back(w);
      if (!options.empty())
        err << prefix() << (options.size() > 1 ? "unknown options: " : "unknown option: ") << listed(options) << '\n';
      if (!others.empty())
        err << prefix() << (others.size() > 1 ? "arguments not expected: " : "argument not expected: ")
            << listed(others) << '\n';
      if (!options.empty())
        err << "Run 'korvex " << named->get_name() << " --help' for its options.\n";
      else
        err << "Run 'korvex --help' for the usage.\n";
      return true;
    }
    return false;
  };
  try {
    app.parse(words_for_parser(args, app));
  } catch (const CLI::CallForHelp&) {
    out << app.help();
    return out.flush() ? 0 : write_failure(err);
  } catch (const CLI::CallForVersion&) {
    out << app.version() << '\n';
    return out.flush() ? 0 : write_failure(err);
  } catch (const CLI::ExcludesError& e) {
    // Only a list's --json and --csv exclude each other in CLI11 (its help
    // says so): named in the order given.
    const ListOptions& used = named == sum.command ? sum : cells;
    const std::vector<CLI::Option*>& order = used.command->parse_order();
    const bool json_first =
        std::find(order.begin(), order.end(), used.json) < std::find(order.begin(), order.end(), used.csv);
    err << prefix() << (json_first ? "--json excludes --csv" : "--csv excludes --json")
        << "\nRun 'korvex --help' for the usage.\n";
    return 1;
  } catch (const CLI::ValidationError& e) {
    // CLI11 judges the values before it looks for --help: help asked for
    // is shown all the same.
    if ((named != nullptr && named->get_help_ptr()->count() > 0) || app.get_help_ptr()->count() > 0) {
      out << app.help();
      return out.flush() ? 0 : write_failure(err);
    }
    // The words of the checks above, the value quoted and escaped.
    if (!extras_reported()) err << prefix() << e.what() << '\n';
    return 1;
  } catch (const CLI::ParseError& e) {
    // CLI11's words may hold a value as it was given ("--json=x").
    err << "korvex: " << korvex::escaped_text(unmarked(e.what())) << "\nRun 'korvex --help' for the usage.\n";
    return 1;
  }

  if (extras_reported()) return 1;
  try {
    korvex::Settings settings;
    settings.precision = precision;
    settings.crit = crit.value;
    settings.metr = metr.value;
    settings.monoclinic = monoclinic;
    if (korvex::settings_fault(settings) == korvex::SettingsFault::metr)
      throw ArgumentError("--metr: " + korvex::default_metr_above_text("--metr", "--crit", in_quotes(crit.text)));
    const Format format = json ? Format::json : csv ? Format::csv : Format::human;
    if (json && csv) throw ArgumentError("--json excludes --csv");
    if (members && csv) throw ArgumentError("--members writes JSON Lines; it excludes --csv");
    if (named == group) {
      korvex::GroupSettings grouping;
      if (group->count("--index") > 0) grouping.index = index.value;
      grouping.length_tol = length_tol.value;
      grouping.angle_tol = angle_tol.value;
      return run_group(file, input, grouping, settings, members ? GroupOutput::members : GroupOutput::groups, format,
                       out, err, surroundings, quiet);
    }
    if (named == test) {
      TestRequest request;
      request.which = which.value;
      if (test->count("--index") > 0) request.index = index.value;
      request.json = json;
      return run_test(request, settings, out, err);
    }
    settings.supercells = supercells.value;
    settings.subcells = subcells.value;
    settings.alpha = alpha.value;
    if (named == cell) {
      const std::vector<std::string> written = cell_values(values, centring, centring_option->count() > 0);
      if (const std::string fault = centring_fault(centring); !fault.empty())
        throw ArgumentError("--centring: " + fault);
      const GivenCell given_cell = cell_from(written, precision);
      return run_cell(given_cell.cell, korvex::cell_covariance(given_cell.cell, given_cell.su, default_su),
                      centring.front(), settings, format, characters, out, err);
    }
    // In a list the candidate lattices are asked for.
    settings.candidates = candidates;
    const int thread_count = named->count("--threads") > 0
                                 ? threads.value
                                 : static_cast<int>(std::clamp(std::thread::hardware_concurrency(), 1u,
                                                               static_cast<unsigned>(kMostThreads)));
    return run_list(named == sum.command ? ListKind::summary : ListKind::cells, file, input, settings, default_su,
                    thread_count, format, out, err, surroundings, quiet);
  } catch (const ArgumentError& e) {
    err << prefix() << e.what() << '\n';
    return 1;
  }
}

int command_main(int argc, char** argv) {
  std::ios::sync_with_stdio(false);
  std::vector<std::string> args;
  for (int k = 1; k < argc; ++k) args.emplace_back(argv[k]);
  try {
    // The standard input, read as a file is: in blocks, not through the
    // streams.
    auto standard_input = std::make_shared<korvex::FileBytes>(korvex::FileBytes::adopt(0));
    const InputBytes input = [standard_input](char* into, std::size_t size) {
      return standard_input->read(into, size);
    };
    Surroundings surroundings;
    surroundings.error_is_terminal = is_terminal(2);
    struct stat status = {};
    if (::fstat(0, &status) == 0 && S_ISREG(status.st_mode))
      surroundings.input_size = static_cast<std::size_t>(status.st_size);
    return run_command(args, std::cout, std::cerr, input, surroundings);
  } catch (const std::exception& e) {
    std::cerr << "korvex: " << e.what() << '\n';
    return 3;
  }
}

}  // namespace korvex::command
