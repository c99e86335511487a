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
#include <stdexcept>
#include <string_view>

#include "command/human.h"
#include "command/progress.h"
#include "command/test_command.h"
#include "korvex/analysis.h"
#include "korvex/cells.h"
#include "korvex/csv.h"
#include "korvex/group.h"
#include "korvex/json.h"
#include "korvex/lines.h"
#include "korvex/quote.h"
#include "korvex/summary.h"
#include "korvex/uncertainty.h"
#include "korvex/version.h"

namespace kx {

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
  if (!v) throw ArgumentError(std::string(name) + ": " + in_quotes(text) + " is not a number");
  return *v;
}

korvex::Precision precision_from(const std::string& text) {
  if (text == "double") return korvex::Precision::double_precision;
  if (text == "single") return korvex::Precision::single_precision;
  throw ArgumentError("--precision: " + in_quotes(text) + " is not double or single");
}

korvex::MonoclinicChoice monoclinic_from(const std::string& text) {
  if (text == "best") return korvex::MonoclinicChoice::best;
  if (text == "C") return korvex::MonoclinicChoice::C;
  if (text == "I") return korvex::MonoclinicChoice::I;
  throw ArgumentError("--monoclinic: " + in_quotes(text) + " is not best, C or I");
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

// A whole number from `least` to `most`.
int whole_argument(std::string_view name, std::string_view text, int least, int most) {
  int v = 0;
  const char* end = text.data() + text.size();
  const std::from_chars_result r = std::from_chars(text.data() + (text.starts_with('+') ? 1 : 0), end, v);
  if (text.empty() || r.ptr != end || (r.ec != std::errc() && r.ec != std::errc::result_out_of_range))
    throw ArgumentError(std::string(name) + ": " + in_quotes(text) + " is not a whole number");
  if (r.ec != std::errc() || v < least || v > most)
    throw ArgumentError(std::string(name) + ": " + in_quotes(text) + " is out of range (" + std::to_string(least) +
                        " to " + std::to_string(most) + ")");
  return v;
}

// The grouping of solutions: --index from 1 to 8, --length-tol above 0 and
// at most 0.1, --angle-tol above 0 and at most 10 degrees.
korvex::GroupSettings grouping_from(const std::optional<std::string>& index, const std::optional<std::string>& length,
                                    const std::optional<std::string>& angle) {
  korvex::GroupSettings g;
  if (index) g.index = whole_argument("--index", *index, 1, korvex::limits::max_derived_index);
  if (length) {
    g.length_tol = real_argument("--length-tol", *length).value;
    if (!(g.length_tol > 0.0 && g.length_tol <= korvex::GroupSettings::max_length_tol))
      throw ArgumentError("--length-tol: " + in_quotes(*length) + " is out of range (above 0, at most 0.1)");
  }
  if (angle) {
    g.angle_tol = real_argument("--angle-tol", *angle).value;
    if (!(g.angle_tol > 0.0 && g.angle_tol <= korvex::GroupSettings::max_angle_tol))
      throw ArgumentError("--angle-tol: " + in_quotes(*angle) + " is out of range (above 0, at most 10 degrees)");
  }
  return g;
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
    throw ArgumentError(std::string(kCellNames[k]) + ": " + in_quotes(values[k]) + " is outside the limits " +
                        std::string(korvex::limits_text(k < 3 ? korvex::CellPart::edge : korvex::CellPart::angle, precision)));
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

// --su EDGE,ANGLE: the s.u.s of the values written without one, relative
// for the edges (0 to 0.1) and in degrees for the angles (0 to 10).
korvex::DefaultSu default_su_from(const std::string& text) {
  const std::size_t comma = text.find(',');
  if (comma == std::string::npos || text.find(',', comma + 1) != std::string::npos)
    throw ArgumentError("--su: " + in_quotes(text) + " is not EDGE,ANGLE (e.g. 0.0002,0.02)");
  korvex::DefaultSu su;
  su.edge = real_argument("--su", std::string_view(text).substr(0, comma)).value;
  su.angle = real_argument("--su", std::string_view(text).substr(comma + 1)).value;
  if (!korvex::default_su_within_limits(su))
    throw ArgumentError("--su: " + in_quotes(text) +
                        " is out of range (edges relative 0 to 0.1, angles 0 to 10 degrees)");
  return su;
}

// --alpha above 0 and below 1.
double alpha_from(const std::string& text) {
  korvex::Settings s;
  s.alpha = real_argument("--alpha", text).value;
  if (korvex::settings_fault(s) == korvex::SettingsFault::alpha)
    throw ArgumentError("--alpha: " + in_quotes(text) + " is out of range (above 0, below 1)");
  return s.alpha;
}

char centring_from(const std::string& text) {
  if (!korvex::parse_centring(text)) throw ArgumentError("--centring: " + korvex::centring_letter_fault(in_quotes(text)));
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
          report_unreadable("a field does not hold what the summary format asks for", {});
        } else {
          on_cell(number, record->cell, record->centring, trim_right(record->title), korvex::WrittenSu{});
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
          err << prefix << (file == "-" ? std::string("the standard input") : file) << ", line " << e.number << ": "
              << e.why << '\n';
        }
        err << e.message;
        writer.unreadable(e.number, e.number, e.why, e.name);
      } else {
        if (e.fault) std::rethrow_exception(e.fault);
        const std::string failure = writer.analysis(e.number, e.analysis, e.name);
        if (!failure.empty()) {
          failed = true;
          progress.clear();
          err << prefix << (file == "-" ? std::string("the standard input") : file) << ", line " << e.number << ": "
              << failure << '\n';
        }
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
    static constexpr std::array<std::string_view, 13> kValueOptions = {
        "--centring=", "--crit=",  "--metr=",       "--precision=", "--supercells=", "--subcells=",
        "--index=",    "--length-tol=", "--angle-tol=", "--su=",        "--alpha=", "--threads=", "--monoclinic="};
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

  std::vector<std::string> values;
  std::string centring = "P", crit, metr, file = "-", precision = "double", supercells, subcells, index,
              length_tol, angle_tol, su, alpha;
  std::string which, threads, monoclinic = "best";
  bool json = false, csv = false, candidates = false, characters = false;
  bool members = false, quiet = false;

  const auto tolerances = [&](CLI::App* command) {
    command->add_option("--crit", crit, "Tolerance of a two-fold axis, above 0 up to 10 degrees (default 2.5)")
        ->type_name("DEG");
    command
        ->add_option("--metr", metr, "Limit between pseudo and metrical, 0 up to --crit degrees (default 0.01)")
        ->type_name("DEG");
    command->add_option("--precision", precision, kPrecisionHelp)->type_name("P");
    command
        ->add_option("--monoclinic", monoclinic,
                     "Setting of a centred monoclinic result: best (beta nearest 90), C or I (default best)")
        ->type_name("S");
  };
  const auto derived = [&](CLI::App* command) {
    command->add_option("--supercells", supercells, "Also the supercells of index 2 to N of each cell (N up to 8)")
        ->type_name("N");
    command->add_option("--subcells", subcells, "Also the subcells of index 2 to N of each cell (N up to 8)")
        ->type_name("N");
  };

  const auto judging = [&](CLI::App* command) {
    command
        ->add_option("--su", su,
                     "S.u.s of the values written without one: relative for the edges, degrees for the angles "
                     "(e.g. 0.0002,0.02); the verdict is then judged by the uncertainties")
        ->type_name("EDGE,ANGLE");
    command->add_option("--alpha", alpha, "Significance level of the verdict by uncertainties (default 0.01)")
        ->type_name("A");
  };

  CLI::App* cell = app.add_subcommand("cell", "Analyse one cell: a, b, c in Angstrom, alpha, beta, gamma in degrees.");
  cell->add_option("CELL", values,
                   "The six numbers A B C ALPHA BETA GAMMA: edges in Angstrom, angles in degrees, each with its "
                   "s.u. or not (5.4307(3))")
      ->expected(0, CLI::detail::expected_max_vector_size)
      ->type_name("");
  cell->add_option("--centring", centring, "Centring letter: P A B C I F R (default P)")->type_name("L");
  tolerances(cell);
  judging(cell);
  derived(cell);
  cell->add_flag("--json", json, "One JSON object instead of the text for people");
  cell->add_flag("--csv", csv, "A header row and the cell's row, as korvex cells writes them");
  cell->add_flag("--characters", characters,
                 "Also the table of the 44 lattice characters, each with its distance from the reduced cell");

  const auto list = [&](const char* name, const char* description, const char* file_help, bool required) {
    ListOptions o;
    o.command = app.add_subcommand(name, description);
    CLI::Option* f = o.command->add_option("FILE", file, file_help)->type_name("");
    if (required) f->required();
    tolerances(o.command);
    judging(o.command);
    derived(o.command);
    o.json = o.command->add_flag("--json", json, "JSON Lines: one object per entry");
    o.csv = o.command->add_flag("--csv", csv, "A header row and one row per entry");
    o.json->excludes(o.csv);
    o.csv->excludes(o.json);
    o.command->add_flag("--candidates", candidates, "Every candidate lattice of each cell, with its ideal cell");
    o.command
        ->add_option("--threads", threads,
                     "Analyse on N threads, 1 to " + std::to_string(kMostThreads) +
                         " (default: one per core); the output is the same for any N")
        ->type_name("N");
    o.command->add_flag("--quiet", quiet, "No progress on the standard error (shown on a terminal after 2 seconds)");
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
  group->add_option("FILE", file, "The summary file, - for the standard input")->type_name("")->required();
  tolerances(group);
  group->add_option("--index", index, "Relations of index 2 up to N (default 4, up to 8; 1: none)")->type_name("N");
  group->add_option("--length-tol", length_tol, "Edges of one lattice within this, relative (default 0.002)")
      ->type_name("R");
  group->add_option("--angle-tol", angle_tol, "Angles of one lattice within this, in degrees (default 0.2)")
      ->type_name("DEG");
  group->add_flag("--json", json, "JSON Lines: one object per group");
  group->add_flag("--csv", csv, "A header row and one row per group");
  group->add_flag("--quiet", quiet, "No progress on the standard error (shown on a terminal after 2 seconds)");
  CLI::App* test = app.add_subcommand(
      "test",
      "Analyse the built-in test lattices, one of each of the 44 lattice characters, and check that each gives "
      "its own lattice: N (1 to 44) one of them, 0 (the default) all, -1 all with their supercells, -2 all with "
      "their subcells.");
  test->add_option("N", which, "1 to 44, 0, -1 or -2 (default 0)")->type_name("");
  tolerances(test);
  test->add_option("--index", index, "With -1 and -2: the derived lattices of index 2 up to N (default 2, up to 8)")
      ->type_name("N");
  test->add_flag("--json", json, "JSON Lines: one object per lattice, then a summary");
  group->add_flag("--members", members,
                  "JSON Lines: one object per solution, with its group and the change of axes into the group's setting");

  // Words no option takes are reported below, in the order given.
  app.allow_extras();
  for (CLI::App* command : {cell, sum.command, cells.command, group, test}) command->allow_extras();

  // A first word that is not an option must name a subcommand.
  if (!args.empty() && !args.front().empty() && args.front().front() != '-' && args.front() != "cell" &&
      args.front() != "sum" && args.front() != "cells" && args.front() != "group" &&
      args.front() != "test") {
    err << "korvex: " << in_quotes(args.front()) << " is not a subcommand (cell, sum, cells, group or test)\n"
        << "Run 'korvex --help' for the usage.\n";
    return 1;
  }
  // Nor can an option come first but those of the program itself.
  if (!args.empty() && args.front().size() > 1 && args.front().front() == '-' && args.front() != "-h" &&
      args.front() != "--help" && args.front() != "--version" && args.front() != "-V") {
    err << "korvex: " << in_quotes(args.front())
        << " is not an option of korvex (--help, --version); a subcommand comes first (cell, sum, cells or group)\n"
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
    const ListOptions& used = sum.command->parsed() ? sum : cells;
    const std::vector<CLI::Option*>& order = used.command->parse_order();
    const bool json_first =
        std::find(order.begin(), order.end(), used.json) < std::find(order.begin(), order.end(), used.csv);
    err << "korvex " << used.command->get_name() << ": "
        << (json_first ? "--json excludes --csv" : "--csv excludes --json")
        << "\nRun 'korvex --help' for the usage.\n";
    return 1;
  } catch (const CLI::ParseError& e) {
    // CLI11's words may hold a value as it was given ("--json=x").
    err << "korvex: " << korvex::escaped_text(e.what()) << "\nRun 'korvex --help' for the usage.\n";
    return 1;
  }

  CLI::App* used = cell->parsed()          ? cell
                   : sum.command->parsed() ? sum.command
                   : group->parsed()       ? group
                   : test->parsed()        ? test
                                           : cells.command;
  const std::string prefix = "korvex " + used->get_name() + ": ";
  std::vector<std::string> extras = app.remaining(true);
  if (!extras.empty()) {
    // Words that look like options are named as options first.
    std::vector<std::string> options;
    for (std::string& w : extras) {
      w = words.original(w);
      if (w.size() > 1 && w.front() == '-') options.push_back(w);
    }
    std::vector<std::string> others;
    for (const std::string& w : extras)
      if (std::find(options.begin(), options.end(), w) == options.end()) others.push_back(w);
    if (!options.empty())
      err << prefix << (options.size() > 1 ? "unknown options: " : "unknown option: ") << listed(options) << '\n';
    if (!others.empty())
      err << prefix << (others.size() > 1 ? "arguments not expected: " : "argument not expected: ") << listed(others)
          << '\n';
    if (!options.empty())
      err << "Run 'korvex " << used->get_name() << " --help' for its options.\n";
    else
      err << "Run 'korvex --help' for the usage.\n";
    return 1;
  }
  for (std::string& v : values) v = words.original(v);
  // An option given is taken as given, an empty value included.
  const auto given = [used, &words](const char* option, const std::string& value) {
    return used->count(option) > 0 ? std::optional<std::string>(words.original(value)) : std::nullopt;
  };
  try {
    const korvex::Precision numerics = precision_from(words.original(precision));
    korvex::Settings settings = settings_from(given("--crit", crit), given("--metr", metr), numerics);
    settings.monoclinic = monoclinic_from(words.original(monoclinic));
    const Format format = json ? Format::json : csv ? Format::csv : Format::human;
    if (json && csv) throw ArgumentError("--json excludes --csv");
    if (members && csv) throw ArgumentError("--members writes JSON Lines; it excludes --csv");
    if (used == group) {
      const korvex::GroupSettings grouping =
          grouping_from(given("--index", index), given("--length-tol", length_tol), given("--angle-tol", angle_tol));
      const std::string name = words.original(file);
      if (name.empty()) throw ArgumentError("FILE: '' is no file; give - for the standard input");
      return run_group(name, input, grouping, settings, members ? GroupOutput::members : GroupOutput::groups, format,
                       out, err, surroundings, quiet);
    }
    if (used == test) {
      TestRequest request;
      if (!which.empty() || used->count("N") > 0)
        request.which = whole_argument("N", words.original(which), -2, 44);
      if (const std::optional<std::string> n = given("--index", index)) {
        if (request.which >= 0) throw ArgumentError("--index: only with -1 (supercells) or -2 (subcells)");
        request.index = whole_argument("--index", *n, 2, korvex::limits::max_derived_index);
      }
      request.json = json;
      return run_test(request, settings, out, err);
    }
    if (const std::optional<std::string> n = given("--supercells", supercells))
      settings.supercells = whole_argument("--supercells", *n, 0, korvex::limits::max_derived_index);
    if (const std::optional<std::string> n = given("--subcells", subcells))
      settings.subcells = whole_argument("--subcells", *n, 0, korvex::limits::max_derived_index);
    if (const std::optional<std::string> a = given("--alpha", alpha)) settings.alpha = alpha_from(*a);
    std::optional<korvex::DefaultSu> default_su;
    if (const std::optional<std::string> s = given("--su", su)) default_su = default_su_from(*s);
    if (used == cell) {
      std::string letter = words.original(centring);
      const std::vector<std::string> written = cell_values(values, letter, used->count("--centring") > 0);
      const GivenCell given_cell = cell_from(written, numerics);
      return run_cell(given_cell.cell, korvex::cell_covariance(given_cell.cell, given_cell.su, default_su),
                      centring_from(letter), settings, format, characters, out, err);
    }
    // In a list the candidate lattices are asked for.
    settings.candidates = candidates;
    const std::string name = words.original(file);
    if (name.empty()) throw ArgumentError("FILE: '' is no file; give - for the standard input");
    const int thread_count = given("--threads", threads)
                                 ? whole_argument("--threads", words.original(threads), 1, kMostThreads)
                                 : static_cast<int>(std::clamp(std::thread::hardware_concurrency(), 1u,
                                                               static_cast<unsigned>(kMostThreads)));
    return run_list(used == sum.command ? ListKind::summary : ListKind::cells, name, input, settings, default_su,
                    thread_count, format, out, err, surroundings, quiet);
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

}  // namespace kx
