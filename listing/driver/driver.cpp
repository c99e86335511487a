#include "driver/driver.h"

#include <sys/stat.h>

#include <cerrno>
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <filesystem>
#include <iostream>
#include <memory>
#include <string_view>
#include <vector>

#include "driver/run.h"
#include "driver/stop.h"

namespace korvex::listing {

namespace {

// A run that must not start: the text goes to the standard error stream after
// the program's name, the exit status is 2, and no file has been touched.
struct Refusal {
  std::string text;
};

const char* program_name(Revision revision) { return revision_traits(revision).program; }

// `text` cut to `n` characters or filled with blanks to `n`.
std::string fit(std::string_view text, std::size_t n) {
  std::string s(text.substr(0, n));
  s.resize(n, ' ');
  return s;
}

// `text` without its trailing blanks (leading blanks stay).
std::string_view trim(std::string_view text) {
  const std::size_t last = text.find_last_not_of(' ');
  return last == std::string_view::npos ? std::string_view() : text.substr(0, last + 1);
}

template <std::size_t N>
std::string_view field(const std::array<char, N>& a) {
  return {a.data(), N};
}

// Seconds since local midnight with milliseconds, in single precision.
float seconds_of_day(const LocalTime& t) {
  const float whole = static_cast<float>(3600 * t.hour + 60 * t.minute + t.second);
  return whole + 0.001f * static_cast<float>(t.millisecond);
}

// Where a name of the run leads: the file behind it, by its resolved name
// and, when it exists, by its identity on disk.
struct FileIdentity {
  std::string role;      // what the run uses it for, as the report says it
  std::string name;      // the name as given
  std::string resolved;  // symbolic links followed, directory made absolute
  bool exists = false;   // the file behind the name exists
  bool regular = false;  // ... and is a regular file
  dev_t device = 0;
  ino_t inode = 0;
};

// The name of the file that `name` leads to: symbolic links are followed,
// also the last one when its target does not exist yet (a file opened
// through it would be created there), and the directory is made absolute
// without links, "." or "..".
std::string resolved_name(const std::string& name) {
  namespace fs = std::filesystem;
  std::error_code ec;
  fs::path p = fs::absolute(name, ec);
  if (ec) p = name;
  for (int hops = 0; hops < 40; ++hops) {
    if (!fs::is_symlink(fs::symlink_status(p, ec))) break;
    const fs::path target = fs::read_symlink(p, ec);
    if (ec) break;
    p = target.is_absolute() ? target : p.parent_path() / target;
  }
  fs::path dir = fs::weakly_canonical(p.parent_path(), ec);
  if (ec) dir = p.parent_path().lexically_normal();
  return (dir / p.filename()).string();
}

FileIdentity identify(std::string role, const std::string& name) {
  FileIdentity f;
  f.role = std::move(role);
  f.name = name;
  f.resolved = resolved_name(name);
  struct stat st {};
  if (::stat(name.c_str(), &st) == 0) {
    f.exists = true;
    f.regular = S_ISREG(st.st_mode);
    f.device = st.st_dev;
    f.inode = st.st_ino;
  }
  return f;
}

// Whether writing through `a` would change what `b` holds.  Devices, pipes
// and the like are not files whose contents could be lost (two outputs sent
// to /dev/null do not harm each other).
bool one_file(const FileIdentity& a, const FileIdentity& b) {
  if ((a.exists && !a.regular) || (b.exists && !b.regular)) return false;
  if (a.exists && b.exists) return a.device == b.device && a.inode == b.inode;
  return !a.exists && !b.exists && a.resolved == b.resolved;
}

class Driver {
 public:
  explicit Driver(const RunOptions& opt)
      : opt_(opt),
        rev_(revision_traits(opt.revision)),
        platform_(opt.platform ? *opt.platform : system_),
        run_(std::make_unique<Run>()) {
    run_->revision = opt.revision;
    run_->platform = &platform_;
  }

  int run();
  // Flush and close every output unit still open.  Throws FileError.  The
  // summary stays open, and with it its lock, until the driver ends.
  void close_all();

 private:
  std::string path(std::string_view name) const {
    return opt_.dir.empty() ? std::string(name) : opt_.dir + "/" + std::string(name);
  }
  std::ostream& err() const { return opt_.err ? *opt_.err : std::cerr; }
  void refuse_coinciding_files(const std::string& trimmed) const;
  void open_and_lock_summary(const std::string& trimmed);
  void open_summary();
  void putpid(std::string_view code);
  int endit(std::string_view message, std::size_t length);
  int end_run(std::string_view message, std::size_t length);
  int failure_end(std::string_view errfile);
  void write_summary_line(float vv1);

  const RunOptions& opt_;
  const RevisionTraits& rev_;
  const SystemPlatform system_;
  const Platform& platform_;
  std::unique_ptr<Run> run_;
  std::unique_ptr<FileUnit> lst_;  // unit 7
  std::unique_ptr<FileUnit> msg_;  // unit 6
  std::unique_ptr<InUnit> sum_;    // unit 3
  std::unique_ptr<FileUnit> kxm_;  // unit 4
  float runt_ = 0.0f;
  std::string c2020t_ = "  ";
  std::string sumfile_;     // the summary's and the running summary's names,
  std::string kxmfile_;     // cut or filled to their fixed length
  bool sum_tried_ = false;  // an open of the summary has been tried
  int sum_error_ = 0;       // why it failed
};

void Driver::close_all() {
  if (kxm_) kxm_->close();
  if (lst_) lst_->close();
  if (msg_) msg_->close();
}

// Two files of the run that are one file would overwrite each other, or the
// summary being read: the run ends before it writes anything.  The summary
// counts only when something is there under its name.
void Driver::refuse_coinciding_files(const std::string& trimmed) const {
  std::vector<FileIdentity> files;
  const std::string sum = path(trim(sumfile_));
  struct stat st {};
  const bool summary_present = ::lstat(sum.c_str(), &st) == 0;
  if (summary_present) files.push_back(identify("the summary file", sum));
  files.push_back(identify("the listing", path(trimmed + ".KXO")));
  files.push_back(identify("the message file", path(trimmed + ".KXT")));
  files.push_back(identify("the running summary", path(trim(kxmfile_))));
  if (rev_.run_files) {
    files.push_back(identify("the process-id file", path("zrsubpid")));
    files.push_back(identify("the run-time record", path("zrrun")));
  }
  for (std::size_t i = 0; i < files.size(); ++i) {
    for (std::size_t j = i + 1; j < files.size(); ++j) {
      if (one_file(files[i], files[j])) {
        throw Refusal{files[i].role + " " + files[i].name + " and " + files[j].role + " " + files[j].name +
                      " are one file"};
      }
    }
  }
}

// A summary that is a regular file is opened at once and locked, so that a
// second run of the dataset ends before it touches any file.  Anything else
// (missing, a pipe, a directory) is opened in its place among the dataset's
// files, as always.
void Driver::open_and_lock_summary(const std::string& trimmed) {
  const std::string sum = path(trim(sumfile_));
  struct stat st {};
  if (::stat(sum.c_str(), &st) != 0 || !S_ISREG(st.st_mode)) return;
  open_summary();
  if (!sum_) return;
  const InputLock lock = sum_->lock();
  if (lock.state != InputLock::State::Busy) return;  // held, or no locks on this file system
  std::string text = sum + " is locked by another run of dataset " + trimmed;
  if (lock.holder > 0) text += " (process " + std::to_string(lock.holder) + ")";
  throw Refusal{text};
}

void Driver::open_summary() {
  sum_tried_ = true;
  sum_ = InUnit::open_old(path(trim(sumfile_)), sum_error_);
  if (sum_) sum_->keep_columns(korvex::kSummaryColumnsKept);
}

// The process-id file, after removing the run-time record of an earlier step
// (its directory entry only: whether the file itself could be written does
// not matter).
void Driver::putpid(std::string_view code) {
  static const Format kPid{"(a2,2x,i8)"};
  c2020t_ = fit(code, 2);
  remove_file(path("zrrun"));
  const std::int64_t pid = platform_.pid();
  const auto shown = static_cast<std::int32_t>(pid > INT32_MAX ? INT32_MAX : pid);
  replace_file(path("zrsubpid"), render(kPid, {std::string_view(c2020t_), shown}));
}

// The run-time record: program code, elapsed seconds and the final message.
// Every unit is complete on disk before the record exists, and the record
// appears whole or not at all.
int Driver::endit(std::string_view message, std::size_t length) {
  static const Format kRunTime{"(a2,'  run time ',f8.2,3x,a)"};
  close_all();
  const float now = seconds_of_day(platform_.now());
  const float start = std::fmod(runt_, 86400.0f);
  float elapsed = now - start;
  if (elapsed < 0.0f) elapsed = now - (start - 86400.0f);  // the run passed midnight

  const std::string text = fit(message, length);
  replace_file(path("zrrun"), render(kRunTime, {std::string_view(c2020t_), elapsed, std::string_view(text)}));
  return 0;
}

int Driver::failure_end(std::string_view errfile) {
  const std::string endmsg = fit("Error with file " + std::string(errfile), 50);
  return end_run(endmsg, 50);
}

// The end of a run under the program's control: the run-time record with
// `message` where the revision writes one; every file closed complete.
int Driver::end_run(std::string_view message, std::size_t length) {
  if (rev_.run_files) return endit(message, length);
  close_all();
  return 0;
}

void Driver::write_summary_line(float vv1) {
  static const Format kLine{
      "(I2,A8,1X,A12,1X,A7,1X,A8,A7,F11.3,F6.2,                     3F9.4,3F8.3,F11.3,F6.2,1X,A1,3F9.4,"
      "3F8.3,2X,20A4)"};
  const SolutionRecord& s = run_->sol;
  const ResultCell& res = run_->result;
  const float vrv = s.solvol / res.redvol;
  Items it;
  it << s.i20 << field(s.merit) << field(s.iprog) << field(s.rdate) << field(s.rtime) << field(s.pedig)
     << res.redvol << vv1;
  it.reals(res.redcel.data(), 6);
  it << s.solvol << vrv << s.bl[0];
  it.reals(s.cell.data(), 6);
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
  if (rev_.exactly_one_argument && opt_.args.size() != 1) return 0;
  if (rev_.run_files) runt_ = seconds_of_day(platform_.now());

  // With a dataset name the run's files are known: before anything is written
  // (korvex14's run files included), files that would overwrite one another
  // and a second run of the same dataset end the run.
  std::string trimmed;
  if (!opt_.args.empty()) {
    run.DatasetName = fit(opt_.args[0], rev_.dataset_name_length);
    trimmed = trim(run.DatasetName);
  }
  const std::size_t name_length = rev_.file_name_length;
  sumfile_ = fit(trimmed + ".SUM", name_length);
  kxmfile_ = fit(trimmed + ".KXM", name_length);
  const std::string& sumfile = sumfile_;
  const std::string& kxmfile = kxmfile_;
  if (!trimmed.empty()) {
    refuse_coinciding_files(trimmed);
    open_and_lock_summary(trimmed);
  }

  if (rev_.run_files) {
    putpid("KX");
    if (opt_.args.empty()) return endit("?? wrong number of arguments", 28);
  }
  if (trimmed.empty()) return end_run("?? no input file set in command", 31);

  lst_ = FileUnit::open_unknown(path(trimmed + ".KXO"));
  run.tapes.lst = lst_.get();
  msg_ = FileUnit::open_unknown(path(trimmed + ".KXT"));
  run.tapes.msg = msg_.get();

  if (!sum_tried_) open_summary();
  if (!sum_) {
    write(*lst_, kFailedOpen, {trim(sumfile)});
    // "Not found" says it all; any other cause is named on the error stream.
    if (sum_error_ != ENOENT) {
      err() << program_name(opt_.revision) << ": cannot open " << path(trim(sumfile)) << ": "
            << std::strerror(sum_error_) << '\n';
      err().flush();
    }
    return end_run("Sum file not found", 18);
  }

  std::string_view errfile = kxmfile;
  kxm_ = FileUnit::try_open_unknown(path(trim(kxmfile)));
  if (!kxm_) {
    write(*msg_, kErrorOpen, {errfile});
    return failure_end(errfile);
  }

  std::int32_t nsol = 0;
  float vfirst = 0.0f;
  SolutionRecord record;
  std::string line;
  for (;;) {
    errfile = sumfile;
    if (!sum_->next(line)) break;
    if (!read_summary_record(line, record)) {
      write(*msg_, kErrorRead, {errfile});
      if (rev_.count_after_read_error) write(*msg_, kCount, {nsol});
      return failure_end(errfile);
    }
    record.nsol = run.sol.nsol;
    run.sol = record;
    run.RunTitle.assign(record.title.data(), 75);

    ++nsol;
    run.sol.nsol = nsol;
    if (opt_.analyse) {
      opt_.analyse(run);
    } else {
      analyse_solution(run);
    }

    if (nsol == 1) vfirst = run.result.redvol;
    const float vv1 = run.result.redvol / vfirst;

    errfile = kxmfile;
    if (nsol == 1) write(*kxm_, kHeader, std::span<const Item>());
    write_summary_line(vv1);
  }

  write(*msg_, kCount, {nsol});
  return end_run(" Normal End", 11);
}

int file_error(const RunOptions& opt, const FileError& e) {
  std::ostream& err = opt.err ? *opt.err : std::cerr;
  err << program_name(opt.revision) << ": cannot " << verb(e.op) << ' ' << e.file << ": " << e.reason << '\n';
  err.flush();
  return 2;
}

}  // namespace

int run_program(const RunOptions& opt) {
  Driver driver(opt);
  try {
    try {
      return driver.run();
    } catch (const Stop& stop) {
      driver.close_all();
      std::ostream& err = opt.err ? *opt.err : std::cerr;
      err << "STOP " << stop.text << '\n';
      err.flush();
      return 0;
    }
  } catch (const FileError& e) {
    return file_error(opt, e);
  } catch (const Refusal& refusal) {
    std::ostream& err = opt.err ? *opt.err : std::cerr;
    err << program_name(opt.revision) << ": " << refusal.text << '\n';
    err.flush();
    return 2;
  }
}

int program_main(Revision revision, int argc, char** argv) {
  // Nothing can be reported when the standard descriptors cannot be made
  // safe; the run must not start either.
  if (!open_missing_standard_descriptors()) return 2;
  fail_writes_past_file_size_limit();
  static const SystemPlatform kSystem;
  RunOptions opt;
  opt.revision = revision;
  for (int k = 1; k < argc; ++k) opt.args.emplace_back(argv[k]);
  opt.platform = &kSystem;
  opt.err = &std::cerr;
  try {
    return run_program(opt);
  } catch (const std::exception& e) {
    std::cerr << program_name(revision) << ": " << e.what() << '\n';
    return 3;
  }
}

}  // namespace korvex::listing
