/*
 * Processes a dataset's summary file: each record of <name>.SUM is read and analysed. The results
 * go to a listing (.KXO), messages (.KXT) and a running summary (.KXM). Driver owns the units; run
 * opens them in a fixed order, loops over the records and ends through endit, which closes every
 * unit and then writes the zrrun run-time record. Revision R13 skips the pid and run-time files
 * and returns 0 from each of its endings. File failures are rethrown by kind so run_program can
 * word the report.
 */
#include "driver/driver.h"

#include <unistd.h>

#include <cmath>
#include <cstddef>
#include <cstdint>
#include <iostream>
#include <memory>
#include <string_view>
#include <vector>

#include "driver/run.h"
#include "geometry/stop.h"

namespace kx {

namespace {

// File-layer failures while opening or reading; every other one is a failed
// write.  Only the wording of the report differs.
struct OpenError : FileError {
  // Each wrapper copies the FileError, so a handler can tell the step that failed while the base
  // handler still catches the rest.
  explicit OpenError(const FileError& e) : FileError(e) {}
};
struct ReadError : FileError {
  explicit ReadError(const FileError& e) : FileError(e) {}
};
struct RemoveError : FileError {
  explicit RemoveError(const FileError& e) : FileError(e) {}
};

// `text` cut to `n` characters or filled with blanks to `n`.
std::string fit(std::string_view text, std::size_t n) {
  // E.g. fit("KX", 4) gives "KX  " and fit("KORVEX", 2) gives "KO".
  std::string s(text.substr(0, n));
  s.resize(n, ' ');
  return s;
}

// `text` without its trailing blanks (leading blanks stay).
std::string_view trim(std::string_view text) {
  // An empty or all-blank text gives an empty view.
  const std::size_t last = text.find_last_not_of(' ');
  return last == std::string_view::npos ? std::string_view() : text.substr(0, last + 1);
}

template <std::size_t N>
std::string_view field(const std::array<char, N>& a) {
  // The whole array, trailing blanks included; no terminator is needed.
  return {a.data(), N};
}

// Seconds since local midnight with milliseconds, in single precision.
float seconds_of_day(const LocalTime& t) {
  // E.g. 13:05:07.250 gives 47107.25. Near a full day, float spacing is about 0.008 s, so
  // milliseconds are rounded.
  const float whole = static_cast<float>(3600 * t.hour + 60 * t.minute + t.second);
  return whole + 0.001f * static_cast<float>(t.millisecond);
}

class Driver {
 public:
  // platform_ may bind to the member system_, which is declared, and so built, before it. opt is
  // held by reference and must outlive the Driver.
  explicit Driver(const RunOptions& opt)
      : opt_(opt),
        r13_(opt.revision == Revision::R13),
        platform_(opt.platform ? *opt.platform : system_),
        run_(std::make_unique<Run>()) {
    run_->revision = opt.revision;
    // The Run reaches the same clock, which analyse_solution uses for the front page.
    run_->platform = &platform_;
  }

  int run();
  // Flush and close every output unit still open.  Throws FileError.
  void close_all();

 private:
  std::string path(std::string_view name) const {
    return opt_.dir.empty() ? std::string(name) : opt_.dir + "/" + std::string(name);
  }
  static std::unique_ptr<FileUnit> open_out(const std::string& name);
  bool next_line(std::string& line);
  void putpid(std::string_view code);
  int endit(std::string_view message, std::size_t length);
  int failure_end(std::string_view errfile);
  void write_summary_line(float vv1);

  const RunOptions& opt_;
  const bool r13_;
  const SystemPlatform system_;
  const Platform& platform_;
  std::unique_ptr<Run> run_;
  std::unique_ptr<FileUnit> lst_;  // unit 7
  std::unique_ptr<FileUnit> msg_;  // unit 6
  std::unique_ptr<InUnit> sum_;    // unit 3
  std::unique_ptr<FileUnit> kxm_;  // unit 4
  // Start of the run in seconds of day; it is set only outside R13.
  float runt_ = 0.0f;
  // Two-character program code written by putpid; it is blank until then.
  std::string c2020t_ = "  ";
};

std::unique_ptr<FileUnit> Driver::open_out(const std::string& name) {
  try {
    return FileUnit::open_unknown(name);
  } catch (const FileError& e) {
    throw OpenError(e);
  }
}

bool Driver::next_line(std::string& line) {
  try {
    return sum_->next(line);
  } catch (const FileError& e) {
    throw ReadError(e);
  }
}

// Units close in the order summary, listing, messages; a throwing close leaves the later ones
// open.
void Driver::close_all() {
  if (kxm_) kxm_->close();
  if (lst_) lst_->close();
  if (msg_) msg_->close();
  sum_.reset();
}

// The process-id file, after removing the run-time record of an earlier step.
void Driver::putpid(std::string_view code) {
  // The two-character code, two blanks and an eight-digit integer.
  static const Format kPid{"(a2,2x,i8)"};
  c2020t_ = fit(code, 2);
  // zrrun is opened, and created if absent, only to be deleted, so no record from an earlier step
  // remains while this one runs.
  std::unique_ptr<FileUnit> old = open_out(path("zrrun"));
  try {
    old->close_delete();
  } catch (const FileError& e) {
    throw RemoveError(e);
  }
  std::unique_ptr<FileUnit> unit = open_out(path("zrsubpid"));
  const std::int64_t pid = platform_.pid();
  // The pid is capped at INT32_MAX to fit the integer item.
  const auto shown = static_cast<std::int32_t>(pid > INT32_MAX ? INT32_MAX : pid);
  write(*unit, kPid, {std::string_view(c2020t_), shown});
  unit->close();
}

// The run-time record: program code, elapsed seconds and the final message.
// Every unit is complete on disk before the record exists.
int Driver::endit(std::string_view message, std::size_t length) {
  static const Format kRunTime{"(a2,'  run time ',f8.2,3x,a)"};
  // Every unit is closed first, so the record appears only after all output is on disk.
  close_all();
  const float now = seconds_of_day(platform_.now());
  // fmod keeps the start within one day. A negative difference means midnight passed: start 86000,
  // now 100 gives 100 - (86000 - 86400) = 500.
  const float start = std::fmod(runt_, 86400.0f);
  float elapsed = now - start;
  if (elapsed < 0.0f) elapsed = now - (start - 86400.0f);  // the run passed midnight

  const std::string name = path("zrrun");
  std::unique_ptr<FileUnit> unit = open_out(name);
  const std::string text = fit(message, length);
  try {
    write(*unit, kRunTime, {std::string_view(c2020t_), elapsed, std::string_view(text)});
    unit->close();
  } catch (const FileError&) {
    unit.reset();
    ::unlink(name.c_str());  // an incomplete record must not look like an ended run
    throw;
  }
  return 0;
}

int Driver::failure_end(std::string_view errfile) {
  // The message is cut or padded to 50 characters, e.g. a long KXM file name.
  const std::string endmsg = fit("Error with file " + std::string(errfile), 50);
  if (kxm_) kxm_->close();
  // The listing is always open here, since failure_end is only reached after lst_ is set.
  lst_->close();
  return endit(endmsg, 50);
}

void Driver::write_summary_line(float vv1) {
  static const Format kLine{
      "(I2,A8,1X,A12,1X,A7,1X,A8,A7,F11.3,F6.2,                     3F9.4,3F8.3,F11.3,F6.2,1X,A1,3F9.4,"
      "3F8.3,2X,20A4)"};
  const SolutionRecord& s = run_->sol;
  const ResultCell& res = run_->result;
  // Ratio of the input solution volume to the reduced-cell volume.
  const float vrv = s.solvol / res.redvol;
  Items it;
  // The order of items must follow the format: I2 i20, A8 merit, A12 program, A7 date, A8 time, A7
  // pedigree, then the reduced volume and V/V1.
  it << s.i20 << field(s.merit) << field(s.iprog) << field(s.rdate) << field(s.rtime) << field(s.pedig)
     << res.redvol << vv1;
  it.reals(res.redcel.data(), 6);
  it << s.solvol << vrv << s.bl[0];
  it.reals(s.cell.data(), 6);
  // The title is split into groups of four characters for the 20A4 field.
  it.groups(field(s.title), 4);
  write(*kxm_, kLine, it);
}

int Driver::run() {
  static const Format kFailedOpen{"(/' ** Failed to open file \"',A,'\" in this directory **')"};
  static const Format kErrorOpen{"(/' Error while trying to open \"',A12,'\"')"};
  static const Format kErrorRead{"(/' Error while reading \"',A12,'\"')"};
  static const Format kCount{"(/I5,' solutions processed'/)"};
  static const Format kHeader{
      "('Running summary of Korvex analyses of all solutions ',     "
      "'logged so far for this dataset name,'/                           "
      "'sorted in descending order of original I20 then Merit ',         "
      "'(as defined by each program)'/                                   "
      "'                                                   ',            "
      "'Korvex/Niggli Reduced cell ---------------------------',         "
      "'---------     Input cell from indexing summary -------',         "
      "'-------------------------'/                                      "
      "'I20  Merit IndexProg     Date     Time    Pedig    Volume   ',   "
      "'V/V1     a        b        c     alpha    beta   gamma     ',    "
      "'Volume   V/RV BL    a        b        c     alpha    beta   ',   'gamma   Description (up to "
      "80-chars, from Run-Title line)')"};

  Run& run = *run_;
  // R13 stops silently unless there is exactly one argument. R14 first records its start and pid,
  // so even the argument error leaves a run-time record, and it ignores arguments past the first.
  if (r13_) {
    if (opt_.args.size() != 1) return 0;
  } else {
    runt_ = seconds_of_day(platform_.now());
    putpid("KX");
    if (opt_.args.empty()) return endit("?? wrong number of arguments", 28);
  }

  // The name is cut or padded to 8 characters for R13 and 40 otherwise; file names use it without
  // trailing blanks.
  run.DatasetName = fit(opt_.args[0], r13_ ? 8 : 40);
  const std::string trimmed(trim(run.DatasetName));
  if (trimmed.empty()) return r13_ ? 0 : endit("?? no input file set in command", 31);

  // Listing and messages are opened before the summary file, so a missing summary can be reported
  // in them.
  lst_ = open_out(path(trimmed + ".KXO"));
  run.tapes.lst = lst_.get();
  msg_ = open_out(path(trimmed + ".KXT"));
  run.tapes.msg = msg_.get();

  // File names have a width of 12 characters for R13, e.g. an 8-character name plus ".SUM" fills
  // it exactly; longer names are cut.
  const std::size_t name_length = r13_ ? 12 : 40;
  const std::string sumfile = fit(trimmed + ".SUM", name_length);
  sum_ = InUnit::open_old(path(trim(sumfile)));
  if (!sum_) {
    // R13 closes everything and returns 0; R14 closes the listing and lets endit close the rest.
    write(*lst_, kFailedOpen, {trim(sumfile)});
    if (r13_) {
      close_all();
      return 0;
    }
    lst_->close();
    return endit("Sum file not found", 18);
  }

  const std::string kxmfile = fit(trimmed + ".KXM", name_length);
  // errfile names the file of the current step, for the error message and the end message.
  std::string_view errfile = kxmfile;
  kxm_ = FileUnit::try_open_unknown(path(trim(kxmfile)));
  if (!kxm_) {
    write(*msg_, kErrorOpen, {errfile});
    if (r13_) {
      close_all();
      return 0;
    }
    return failure_end(errfile);
  }

  std::int32_t nsol = 0;
  float vfirst = 0.0f;
  SolutionRecord record;
  std::string line;
  for (;;) {
    errfile = sumfile;
    if (!next_line(line)) break;
    if (!read_summary_record(line, record)) {
      write(*msg_, kErrorRead, {errfile});
      if (r13_) {
        write(*msg_, kCount, {nsol});
        close_all();
        return 0;
      }
      return failure_end(errfile);
    }
    record.nsol = run.sol.nsol;
    run.sol = record;
    // RunTitle takes the first 75 of the 80 title characters.
    run.RunTitle.assign(record.title.data(), 75);

    ++nsol;
    run.sol.nsol = nsol;
    // A supplied analyse hook replaces analyse_solution entirely.
    if (opt_.analyse) {
      opt_.analyse(run);
    } else {
      analyse_solution(run);
    }

    // The first solution's reduced volume is the reference V1, so the first line's V/V1 is 1
    // whenever that volume is non-zero.
    if (nsol == 1) vfirst = run.result.redvol;
    const float vv1 = run.result.redvol / vfirst;

    errfile = kxmfile;
    // The header is written once, before the first line, so a summary without records leaves .KXM
    // empty.
    if (nsol == 1) write(*kxm_, kHeader, std::span<const Item>());
    write_summary_line(vv1);
  }

  write(*msg_, kCount, {nsol});
  if (r13_) {
    close_all();
    return 0;
  }
  kxm_->close();
  lst_->close();
  return endit(" Normal End", 11);
}

// Reports on the error stream with the revision's program name; the status is always 2.
int file_error(const RunOptions& opt, const FileError& e, const char* doing) {
  std::ostream& err = opt.err ? *opt.err : std::cerr;
  err << (opt.revision == Revision::R13 ? "korvex13" : "korvex14") << ": cannot " << doing << ' ' << e.file
      << ": " << e.reason << '\n';
  err.flush();
  return 2;
}

}  // namespace

int run_program(const RunOptions& opt) {
  Driver driver(opt);
  try {
    // The inner try handles a Stop first. A FileError thrown by close_all there still reaches the
    // outer handlers.
    try {
      return driver.run();
    } catch (const Stop& stop) {
      driver.close_all();
      std::ostream& err = opt.err ? *opt.err : std::cerr;
      err << "STOP " << stop.text << '\n';
      err.flush();
      return 0;
    }
  } catch (const OpenError& e) {
    return file_error(opt, e, "open");
  } catch (const ReadError& e) {
    return file_error(opt, e, "read");
  } catch (const RemoveError& e) {
    return file_error(opt, e, "remove");
  } catch (const FileError& e) {
    return file_error(opt, e, "write");
  }
}

int program_main(Revision revision, int argc, char** argv) {
  // Static, so the platform outlives the run that points to it.
  static const SystemPlatform kSystem;
  RunOptions opt;
  opt.revision = revision;
  for (int k = 1; k < argc; ++k) opt.args.emplace_back(argv[k]);
  opt.platform = &kSystem;
  opt.err = &std::cerr;
  try {
    return run_program(opt);
  } catch (const std::exception& e) {
    std::cerr << (revision == Revision::R13 ? "korvex13" : "korvex14") << ": " << e.what() << '\n';
    return 3;
  }
}

}  // namespace kx
