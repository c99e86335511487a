// kxbench: how fast and how lean is a whole korvex14 run?
//
// Writes a deterministic summary file of N mixed solutions, runs korvex14 on
// it in a scratch directory, times the machine copying the run's three output
// files with cat, and prints solutions per second, MB per second, the ratio
// of the run time to the copy time and the peak resident memory of korvex14.
// Then, unless told otherwise, it counts the instructions that korvex14
// executes per solution (under callgrind, when valgrind is installed), and
// runs 1, 2 and as many datasets at once as the machine has processors, each
// in a directory of its own, for the throughput of the machine.
//
//   kxbench [-n N]... [-r REPS] [-k KORVEX14] [-d DIR] [--keep] [--check]
//           [--instructions N] [--parallel N]
//   kxbench --write-sum FILE [-n N]
//
// Every run writes new files: the outputs of the previous run (and the
// previous copy) are removed first, as on a dataset analysed for the first
// time.  Both times are wall-clock times, the best of REPS repetitions; the
// run and the copy take turns so that both meet the same state of the page
// cache.  The processor time (user and system) of the run is shown beside
// its wall time: on a busy machine it tells the program's own cost from
// waiting.  The peak resident memory is ru_maxrss of korvex14 as wait4
// reports it.  A child inherits the parent's resident anonymous pages up to
// its exec, so the figure can never be lower than the "floor" printed beside
// it (the same measurement of /bin/true); the parent therefore keeps its own
// memory small.

#include <fcntl.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <string_view>
#include <vector>

#ifndef KX_DEFAULT_KORVEX14
#define KX_DEFAULT_KORVEX14 "korvex14"
#endif

namespace {

constexpr const char* kDataset = "BENCH";
constexpr double kPi = 3.14159265358979323846;

[[noreturn]] void die(const std::string& what) {
  std::fprintf(stderr, "kxbench: %s\n", what.c_str());
  std::exit(1);
}

[[noreturn]] void die_errno(const std::string& what) { die(what + ": " + std::strerror(errno)); }

// ------------------------------------------------------------ the solutions

// splitmix64: small, fast and the same on every platform, unlike the
// distributions of <random>.
class Rng {
 public:
  explicit Rng(std::uint64_t seed) : s_(seed) {}
  std::uint64_t next() {
    std::uint64_t z = (s_ += 0x9E3779B97F4A7C15ull);
    z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ull;
    z = (z ^ (z >> 27)) * 0x94D049BB133111EBull;
    return z ^ (z >> 31);
  }
  // Uniform in [lo, hi).
  double uniform(double lo, double hi) {
    return lo + (hi - lo) * static_cast<double>(next() >> 11) * 0x1.0p-53;
  }
  // Uniform in [0, n).
  unsigned below(unsigned n) { return static_cast<unsigned>(next() % n); }

 private:
  std::uint64_t s_;
};

double round_to(double v, int decimals) {
  const double f = std::pow(10.0, decimals);
  return std::round(v * f) / f;
}

struct Kind {
  const char* family;
  char letter;
};

// Every crystal family with every centring it is given in, and the letters
// that mean nothing special (X) or a primitive rhombohedral cell.
constexpr Kind kKinds[] = {
    {"cubic", 'P'},        {"cubic", 'I'},        {"cubic", 'F'},        {"tetragonal", 'P'},
    {"tetragonal", 'I'},   {"hexagonal", 'P'},    {"rhombohedral", 'R'}, {"rhombohedral", 'P'},
    {"orthorhombic", 'P'}, {"orthorhombic", 'I'}, {"orthorhombic", 'F'}, {"orthorhombic", 'C'},
    {"orthorhombic", 'A'}, {"orthorhombic", 'B'}, {"monoclinic", 'P'},   {"monoclinic", 'C'},
    {"monoclinic", 'A'},   {"monoclinic", 'I'},   {"monoclinic", 'B'},   {"triclinic", 'P'},
    {"triclinic", 'X'},    {"cubic", 'X'},
};
constexpr unsigned kKindCount = sizeof kKinds / sizeof kKinds[0];

struct Cell {
  double p[6];  // a, b, c (Angstrom), alpha, beta, gamma (degrees)
};

// A cell of the given kind with exactly the symmetry of its family.
Cell exact_cell(Rng& rng, const Kind& k) {
  const std::string_view f = k.family;
  auto edge = [&rng] { return round_to(rng.uniform(3.5, 16.0), 4); };
  const double a = edge(), b = edge(), c = edge();
  if (f == "cubic") return {{a, a, a, 90, 90, 90}};
  if (f == "tetragonal") return {{a, a, c, 90, 90, 90}};
  if (f == "hexagonal") return {{a, a, c, 90, 90, 120}};
  if (f == "rhombohedral") {
    if (k.letter == 'R') return {{a, a, round_to(rng.uniform(8.0, 30.0), 4), 90, 90, 120}};
    const double al = round_to(rng.uniform(50.0, 105.0), 3);
    return {{a, a, a, al, al, al}};
  }
  if (f == "orthorhombic") return {{a, b, c, 90, 90, 90}};
  if (f == "monoclinic") {
    const double beta = round_to(rng.uniform(92.0, 125.0), 3);
    if (k.letter == 'B') return {{a, b, c, 90, 90, beta}};  // unique axis c
    return {{a, b, c, 90, beta, 90}};
  }
  return {{a, b, c, round_to(rng.uniform(62.0, 118.0), 3), round_to(rng.uniform(62.0, 118.0), 3),
           round_to(rng.uniform(62.0, 118.0), 3)}};
}

// A few tenths of a degree and up to 0.1% on the edges.
Cell perturb(Rng& rng, Cell c) {
  for (int i = 0; i < 3; ++i) c.p[i] = round_to(c.p[i] * (1.0 + rng.uniform(-0.001, 0.001)), 4);
  for (int i = 3; i < 6; ++i) c.p[i] = round_to(c.p[i] + rng.uniform(-0.3, 0.3), 3);
  return c;
}

// Volume and the powder cell 10^4 x (a*.a*, b*.b*, c*.c*, 2 b*.c*, 2 a*.c*,
// 2 a*.b*).  False when the angles describe no cell.
bool derived(const Cell& c, double& vol, double q[6]) {
  const double ca = std::cos(c.p[3] * kPi / 180), cb = std::cos(c.p[4] * kPi / 180),
               cg = std::cos(c.p[5] * kPi / 180);
  const double d = 1 - ca * ca - cb * cb - cg * cg + 2 * ca * cb * cg;
  if (d < 0.05) return false;
  const double a = c.p[0], b = c.p[1], cc = c.p[2];
  vol = a * b * cc * std::sqrt(d);
  const double g[3][3] = {{a * a, a * b * cg, a * cc * cb},
                          {a * b * cg, b * b, b * cc * ca},
                          {a * cc * cb, b * cc * ca, cc * cc}};
  const double det = g[0][0] * (g[1][1] * g[2][2] - g[1][2] * g[2][1]) -
                     g[0][1] * (g[1][0] * g[2][2] - g[1][2] * g[2][0]) +
                     g[0][2] * (g[1][0] * g[2][1] - g[1][1] * g[2][0]);
  auto inv = [&](int i, int j) {  // (G^-1)_ij of the symmetric G
    const int i1 = (i + 1) % 3, i2 = (i + 2) % 3, j1 = (j + 1) % 3, j2 = (j + 2) % 3;
    return (g[j1][i1] * g[j2][i2] - g[j1][i2] * g[j2][i1]) / det;
  };
  q[0] = 1e4 * inv(0, 0);
  q[1] = 1e4 * inv(1, 1);
  q[2] = 1e4 * inv(2, 2);
  q[3] = 2e4 * inv(1, 2);
  q[4] = 2e4 * inv(0, 2);
  q[5] = 2e4 * inv(0, 1);
  return true;
}

// Appends v right-justified in a field of width w with d decimals; false
// when it does not fit (the reader would see asterisks).
bool put_real(std::string& out, double v, int w, int d) {
  char buf[64];
  const int n = std::snprintf(buf, sizeof buf, "%*.*f", w, d, v);
  if (n != w) return false;
  out.append(buf, static_cast<std::size_t>(n));
  return true;
}

void put_text(std::string& out, std::string_view text, std::size_t w) {
  const std::size_t n = std::min(text.size(), w);
  out.append(text.substr(0, n));
  out.append(w - n, ' ');
}

// One summary record, laid out for the reading template
// (I2,A8,F11.3,F6.2,1X,A1,1X,A12,1X,A7,1X,A8,A7,3F9.4,3F8.3,6F10.4,1X,20A4).
// Returns false when a number does not fit its field.
bool summary_line(std::string& out, Rng& rng, long index, double& vfirst) {
  static const char* const kProgs[] = {"ZRSCAN", "ZRSWEEP", "ZRTRIAL", "ZRZONE"};
  static const char* const kMonths[] = {"Jan", "Feb", "Mar", "Apr", "May", "Jun",
                                        "Jul", "Aug", "Sep", "Oct", "Nov", "Dec"};
  const Kind& k = kKinds[rng.below(kKindCount)];
  const bool exact = rng.below(2) == 0;
  Cell c = exact_cell(rng, k);
  if (!exact) c = perturb(rng, c);
  double vol = 0, q[6];
  if (!derived(c, vol, q)) return false;
  if (vfirst == 0) vfirst = vol;

  std::string line;
  char buf[96];
  std::snprintf(buf, sizeof buf, "%2u%8.1f", 10 + rng.below(11), rng.uniform(5.0, 400.0));
  line += buf;
  if (!put_real(line, vol, 11, 3)) return false;
  if (!put_real(line, std::min(vol / vfirst, 999.99), 6, 2)) return false;
  line += ' ';
  line += k.letter;
  line += ' ';
  put_text(line, kProgs[rng.below(4)], 12);
  line += ' ';
  std::snprintf(buf, sizeof buf, "%02u%s%02u", 1 + rng.below(28), kMonths[rng.below(12)], 20 + rng.below(10));
  put_text(line, buf, 7);
  line += ' ';
  std::snprintf(buf, sizeof buf, "%02u:%02u:%02u", rng.below(24), rng.below(60), rng.below(60));
  put_text(line, buf, 8);
  std::snprintf(buf, sizeof buf, "%c%u", static_cast<char>('A' + rng.below(26)), rng.below(1000));
  put_text(line, buf, 7);
  for (int i = 0; i < 3; ++i)
    if (!put_real(line, c.p[i], 9, 4)) return false;
  for (int i = 3; i < 6; ++i)
    if (!put_real(line, c.p[i], 8, 3)) return false;
  for (double v : q)
    if (!put_real(line, v, 10, 4)) return false;
  line += ' ';
  std::snprintf(buf, sizeof buf, "Bench solution %ld: %s %c, %s cell", index, k.family, k.letter,
                exact ? "exact" : "perturbed");
  put_text(line, buf, 80);
  line += '\n';
  out += line;
  return true;
}

// Writes the summary file of n solutions; the same n always gives the same
// file, and the first n records of a longer file are those of a shorter one.
void write_summary(const std::string& path, long n) {
  FILE* f = std::fopen(path.c_str(), "w");
  if (!f) die_errno("cannot create " + path);
  Rng rng(0x4B4F5256u);
  double vfirst = 0;
  std::string chunk;
  chunk.reserve(1 << 16);
  for (long i = 1; i <= n; ++i) {
    while (!summary_line(chunk, rng, i, vfirst)) {
    }
    if (chunk.size() > (1 << 16) - 512) {
      if (std::fwrite(chunk.data(), 1, chunk.size(), f) != chunk.size()) die_errno("writing " + path);
      chunk.clear();
    }
  }
  if (std::fwrite(chunk.data(), 1, chunk.size(), f) != chunk.size() || std::fclose(f) != 0)
    die_errno("writing " + path);
}

// ------------------------------------------------------------ running

struct Outcome {
  double seconds;
  double cpu_seconds;  // user and system
  long maxrss_kb;
  int status;
};

// Starts argv in dir with stdout and stderr sent to the given files (stdout
// truncated, stderr appended).
pid_t start_child(const std::string& dir, const std::vector<std::string>& argv, const std::string& out_name,
                  const std::string& err_name) {
  std::vector<char*> args;
  for (const std::string& a : argv) args.push_back(const_cast<char*>(a.c_str()));
  args.push_back(nullptr);
  const pid_t pid = fork();
  if (pid < 0) die_errno("fork");
  if (pid == 0) {
    if (chdir(dir.c_str()) != 0) _exit(126);
    const int in = open("/dev/null", O_RDONLY);
    const int out = open(out_name.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0666);
    const int err = open(err_name.c_str(), O_WRONLY | O_CREAT | O_APPEND, 0666);
    if (in < 0 || out < 0 || err < 0) _exit(126);
    dup2(in, 0);
    dup2(out, 1);
    dup2(err, 2);
    execvp(args[0], args.data());
    _exit(127);
  }
  return pid;
}

// Waits for the child and reports its processor time, memory and status;
// the time is left to the caller.
Outcome wait_child(pid_t pid) {
  int status = 0;
  rusage ru{};
  while (wait4(pid, &status, 0, &ru) < 0)
    if (errno != EINTR) die_errno("wait4");
  auto secs = [](const timeval& tv) {
    return static_cast<double>(tv.tv_sec) + 1e-6 * static_cast<double>(tv.tv_usec);
  };
  return {0.0, secs(ru.ru_utime) + secs(ru.ru_stime), ru.ru_maxrss, status};
}

// Runs argv as start_child does and times it from fork to the end of wait4.
Outcome run_child(const std::string& dir, const std::vector<std::string>& argv, const std::string& out_name,
                  const std::string& err_name) {
  const auto t0 = std::chrono::steady_clock::now();
  Outcome o = wait_child(start_child(dir, argv, out_name, err_name));
  o.seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
  return o;
}

std::string read_file(const std::string& path) {
  std::string s;
  FILE* f = std::fopen(path.c_str(), "r");
  if (!f) return s;
  char buf[4096];
  std::size_t n;
  while ((n = std::fread(buf, 1, sizeof buf, f)) > 0) s.append(buf, n);
  std::fclose(f);
  return s;
}

long long file_size(const std::string& path) {
  struct stat st {};
  if (stat(path.c_str(), &st) != 0) return -1;
  return static_cast<long long>(st.st_size);
}

// Occurrences of `needle` in the file at `path`, read in chunks.
long long count_text(const std::string& path, std::string_view needle) {
  FILE* f = std::fopen(path.c_str(), "r");
  if (!f) return -1;
  long long hits = 0;
  std::string buf;
  std::vector<char> chunk(1 << 20);
  std::size_t n;
  while ((n = std::fread(chunk.data(), 1, chunk.size(), f)) > 0) {
    buf.append(chunk.data(), n);
    std::size_t at = 0;
    while ((at = buf.find(needle, at)) != std::string::npos) {
      ++hits;
      at += needle.size();
    }
    // Keep a tail that could hold the start of a match.
    const std::size_t keep = std::min(buf.size(), needle.size() - 1);
    buf.erase(0, buf.size() - keep);
  }
  std::fclose(f);
  return hits;
}

long long count_lines(const std::string& path) {
  FILE* f = std::fopen(path.c_str(), "r");
  if (!f) return -1;
  long long lines = 0;
  char buf[1 << 15];
  std::size_t n;
  while ((n = std::fread(buf, 1, sizeof buf, f)) > 0) lines += std::count(buf, buf + n, '\n');
  std::fclose(f);
  return lines;
}

std::string status_text(int status) {
  if (WIFEXITED(status)) return "exit status " + std::to_string(WEXITSTATUS(status));
  if (WIFSIGNALED(status)) return std::string("signal ") + strsignal(WTERMSIG(status));
  return "status " + std::to_string(status);
}

struct Result {
  long n;
  long long bytes;
  double run_s, cat_s;
  double run_cpu_s;
  long rss_kb;
  long long unreduced;  // solutions whose cell could not be reduced
};

const std::string kOutputs[] = {std::string(kDataset) + ".KXO", std::string(kDataset) + ".KXT",
                                std::string(kDataset) + ".KXM"};

// Removes what a run leaves in dir, so that the next one writes new files.
void remove_outputs(const std::string& dir) {
  for (const std::string& o : kOutputs) std::remove((dir + "/" + o).c_str());
  for (const char* f : {"copy", "kxbench.out", "kxbench.err", "zrrun", "zrsubpid"})
    std::remove((dir + "/" + f).c_str());
}

// Dies unless the run in dir ended normally.
void expect_normal_end(const std::string& dir, const Outcome& run, long n) {
  const std::string zrrun = read_file(dir + "/zrrun");
  const bool normal = zrrun.size() >= 12 && zrrun.compare(zrrun.size() - 12, 12, " Normal End\n") == 0;
  if (!WIFEXITED(run.status) || WEXITSTATUS(run.status) != 0 || !normal) {
    die("korvex14 failed on " + std::to_string(n) + " solutions in " + dir + " (" + status_text(run.status) +
        "); zrrun: " + (zrrun.empty() ? std::string("(none)\n") : zrrun) +
        "stderr: " + read_file(dir + "/kxbench.err"));
  }
}

Result measure(const std::string& dir, const std::string& korvex, long n, int reps, bool keep) {
  const std::string base = dir + "/" + kDataset;
  write_summary(base + ".SUM", n);
  Result r{n, 0, 1e300, 1e300, 1e300, 0, 0};
  for (int rep = 0; rep < reps; ++rep) {
    remove_outputs(dir);
    const Outcome run = run_child(dir, {korvex, kDataset}, "kxbench.out", "kxbench.err");
    expect_normal_end(dir, run, n);
    r.run_s = std::min(r.run_s, run.seconds);
    r.run_cpu_s = std::min(r.run_cpu_s, run.cpu_seconds);
    r.rss_kb = std::max(r.rss_kb, run.maxrss_kb);
    if (rep == 0) {
      for (const std::string& o : kOutputs) r.bytes += file_size(dir + "/" + o);
      const long long kxm = count_lines(dir + "/" + kOutputs[2]);
      if (kxm != n + 4)
        die("the running summary has " + std::to_string(kxm) + " lines, expected " + std::to_string(n + 4));
      // Every cell of the file is a valid one; a run that cannot reduce some
      // of them does another amount of work than it should.
      r.unreduced = count_text(dir + "/" + kOutputs[1], "CELL REDUCTION FAILED");
    }
    const Outcome copy = run_child(dir, {"cat", kOutputs[0], kOutputs[1], kOutputs[2]}, "copy", "kxbench.err");
    if (!WIFEXITED(copy.status) || WEXITSTATUS(copy.status) != 0)
      die("cat failed (" + status_text(copy.status) + ")");
    if (file_size(dir + "/copy") != r.bytes) die("the copy does not have the size of the output");
    r.cat_s = std::min(r.cat_s, copy.seconds);
  }
  if (keep) return r;
  remove_outputs(dir);
  std::remove((base + ".SUM").c_str());
  return r;
}

// The peak resident memory that any child of this process reports at least.
long measure_floor(const std::string& dir) {
  return run_child(dir, {"/bin/true"}, "/dev/null", "/dev/null").maxrss_kb;
}

// The program's full path when it can be found on PATH, else empty.
std::string find_on_path(const std::string& name) {
  const char* path = std::getenv("PATH");
  if (!path) return {};
  std::string_view rest = path;
  while (!rest.empty()) {
    const std::size_t colon = rest.find(':');
    const std::string_view entry = rest.substr(0, colon);
    const std::string candidate = std::string(entry.empty() ? "." : entry) + "/" + name;
    if (access(candidate.c_str(), X_OK) == 0) return candidate;
    if (colon == std::string_view::npos) break;
    rest.remove_prefix(colon + 1);
  }
  return {};
}

// The instructions korvex14 executes for n solutions, counted by callgrind;
// -1 when valgrind is not installed.
long long count_instructions(const std::string& dir, const std::string& korvex, long n) {
  const std::string valgrind = find_on_path("valgrind");
  if (valgrind.empty()) return -1;
  write_summary(dir + "/" + kDataset + ".SUM", n);
  remove_outputs(dir);
  const Outcome run = run_child(
      dir, {valgrind, "--tool=callgrind", "--callgrind-out-file=/dev/null", korvex, kDataset}, "kxbench.out",
      "kxbench.err");
  expect_normal_end(dir, run, n);
  const std::string report = read_file(dir + "/kxbench.err");
  const std::size_t at = report.find("Collected :");
  if (at == std::string::npos) die("no instruction count in the report of callgrind:\n" + report);
  const long long count = std::atoll(report.c_str() + at + 11);
  remove_outputs(dir);
  std::remove((dir + "/" + kDataset + ".SUM").c_str());
  return count;
}

struct Throughput {
  int datasets;
  double wall_s;  // from the first start to the last end
  double cpu_s;   // of all runs together
};

// `datasets` runs of n solutions started at once, each in a directory of
// its own with its own copy of the summary file; the best of reps.
Throughput run_at_once(const std::string& dir, const std::string& korvex, long n, int datasets, int reps) {
  std::vector<std::string> dirs;
  for (int k = 0; k < datasets; ++k) {
    dirs.push_back(dir + "/at-once-" + std::to_string(k + 1));
    if (mkdir(dirs.back().c_str(), 0777) != 0 && errno != EEXIST) die_errno("mkdir " + dirs.back());
    write_summary(dirs.back() + "/" + kDataset + ".SUM", n);
  }
  Throughput best{datasets, 1e300, 0.0};
  for (int rep = 0; rep < reps; ++rep) {
    for (const std::string& d : dirs) remove_outputs(d);
    std::vector<pid_t> pids;
    const auto t0 = std::chrono::steady_clock::now();
    for (const std::string& d : dirs) pids.push_back(start_child(d, {korvex, kDataset}, "kxbench.out", "kxbench.err"));
    double cpu = 0.0;
    for (std::size_t k = 0; k < pids.size(); ++k) {
      const Outcome o = wait_child(pids[k]);
      expect_normal_end(dirs[k], o, n);
      cpu += o.cpu_seconds;
    }
    const double wall = std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
    if (wall < best.wall_s) best = {datasets, wall, cpu};
  }
  for (const std::string& d : dirs) {
    remove_outputs(d);
    std::remove((d + "/" + kDataset + ".SUM").c_str());
    rmdir(d.c_str());
  }
  return best;
}

void usage() {
  std::fprintf(stderr,
               "usage: kxbench [-n N]... [-r REPS] [-k KORVEX14] [-d DIR] [--keep] [--check]\n"
               "               [--instructions N] [--parallel N]\n"
               "       kxbench --write-sum FILE [-n N]\n"
               "  -n N        solutions in the summary file (default 10000; repeat for several runs)\n"
               "  -r REPS     repetitions of every timed run; the best time counts (default 3)\n"
               "  -k PATH     the korvex14 to measure (default: the one built with this program)\n"
               "  -d DIR      scratch directory (default: a new one under $TMPDIR or /tmp)\n"
               "  --keep      keep the scratch directory and the files of the last run\n"
               "  --instructions N\n"
               "              count the instructions of a run of N solutions under callgrind\n"
               "              (default 10000; 0: do not count; skipped without valgrind)\n"
               "  --parallel N\n"
               "              solutions per dataset when 1, 2 and as many datasets as there are\n"
               "              processors run at once (default 10000; 0: do not run)\n"
               "  --check     exit with status 2 when a target is missed: run time at most 2 x the\n"
               "              copy from 10000 solutions up, peak resident memory at most 4 MiB,\n"
               "              at most 40000 instructions per solution, two datasets at once at\n"
               "              least 1.8 x the throughput of one\n"
               "  --write-sum write the summary file only, to FILE\n");
  std::exit(1);
}

long parse_long(const char* s) {
  char* end = nullptr;
  errno = 0;
  const long v = std::strtol(s, &end, 10);
  if (errno != 0 || end == s || *end != '\0' || v < 0) usage();
  return v;
}

}  // namespace

int main(int argc, char** argv) {
  std::vector<long> sizes;
  int reps = 3;
  long instructions_n = 10000, parallel_n = 10000;
  std::string korvex = KX_DEFAULT_KORVEX14, dir, write_sum;
  bool keep = false, check = false;
  for (int i = 1; i < argc; ++i) {
    const std::string_view a = argv[i];
    auto value = [&]() -> const char* {
      if (i + 1 >= argc) usage();
      return argv[++i];
    };
    if (a == "-n")
      sizes.push_back(parse_long(value()));
    else if (a == "-r")
      reps = static_cast<int>(std::max(1L, parse_long(value())));
    else if (a == "-k")
      korvex = value();
    else if (a == "-d")
      dir = value();
    else if (a == "--keep")
      keep = true;
    else if (a == "--check")
      check = true;
    else if (a == "--instructions")
      instructions_n = parse_long(value());
    else if (a == "--parallel")
      parallel_n = parse_long(value());
    else if (a == "--write-sum")
      write_sum = value();
    else
      usage();
  }
  if (sizes.empty()) sizes.push_back(10000);
  if (!write_sum.empty()) {
    write_summary(write_sum, sizes.front());
    return 0;
  }

  if (korvex.find('/') != std::string::npos) {
    char* abs = realpath(korvex.c_str(), nullptr);
    if (!abs) die_errno(korvex);
    korvex = abs;
    std::free(abs);
  }
  bool made_dir = false;
  if (dir.empty()) {
    const char* tmp = std::getenv("TMPDIR");
    std::string templ = std::string(tmp && *tmp ? tmp : "/tmp") + "/kxbench.XXXXXX";
    if (!mkdtemp(templ.data())) die_errno("mkdtemp " + templ);
    dir = templ;
    made_dir = true;
  } else if (mkdir(dir.c_str(), 0777) != 0 && errno != EEXIST) {
    die_errno("mkdir " + dir);
  }

  const long floor_kb = measure_floor(dir);
  std::printf(
      "korvex14: %s\nscratch:  %s\nbest of %d, new output files for every run; MB = 10^6 bytes, "
      "MiB = 2^20 bytes;\npeak RSS floor of this harness: %.2f MiB\n\n",
      korvex.c_str(), dir.c_str(), reps, static_cast<double>(floor_kb) / 1024);
  std::printf("%9s %9s %8s %8s %8s %9s %8s %7s %10s\n", "solutions", "output MB", "run s", "run cpu", "cat s",
              "sol/s", "MB/s", "run/cat", "peak RSS");
  std::fflush(stdout);
  bool met = true;
  std::string missed;
  auto miss = [&met, &missed](const char* what) {
    met = false;
    if (missed.find(what) == std::string::npos) (missed += ' ') += what;
  };
  for (long n : sizes) {
    const Result r = measure(dir, korvex, n, reps, keep);
    const double mb = static_cast<double>(r.bytes) / 1e6;
    const double ratio = r.run_s / r.cat_s;
    const double rss_mib = static_cast<double>(r.rss_kb) / 1024;
    std::printf("%9ld %9.1f %8.3f %8.3f %8.3f %9.0f %8.1f %7.2f %6.2f MiB\n", r.n, mb, r.run_s, r.run_cpu_s,
                r.cat_s, static_cast<double>(r.n) / r.run_s, mb / r.run_s, ratio, rss_mib);
    if (r.unreduced != 0)
      std::printf("          warning: %lld of these valid cells could not be reduced\n", r.unreduced);
    std::fflush(stdout);
    if (n >= 10000 && ratio > 2.0) {
      miss("run/cat");
    }
    if (r.rss_kb > 4096) {
      miss("memory");
    }
  }

  if (instructions_n > 0) {
    const long long count = count_instructions(dir, korvex, instructions_n);
    if (count < 0) {
      std::printf("\ninstructions per solution: not counted (valgrind is not installed)\n");
    } else {
      const double per = static_cast<double>(count) / static_cast<double>(instructions_n);
      std::printf("\ninstructions per solution: %.0f (callgrind, %lld over %ld solutions)\n", per, count,
                  instructions_n);
      if (per > 40000) {
        miss("instructions");
      }
    }
    std::fflush(stdout);
  }

  if (parallel_n > 0) {
    const long procs = std::max(1L, sysconf(_SC_NPROCESSORS_ONLN));
    std::vector<int> counts = {1, 2};
    if (procs > 2) counts.push_back(static_cast<int>(procs));
    std::printf("\n%ld solutions per dataset, %ld processors\n", parallel_n, procs);
    std::printf("%9s %8s %8s %9s %8s\n", "at once", "wall s", "cpu s", "sol/s", "vs one");
    double one = 0.0;
    for (int k : counts) {
      const Throughput t = run_at_once(dir, korvex, parallel_n, k, reps);
      const double rate = static_cast<double>(k) * static_cast<double>(parallel_n) / t.wall_s;
      if (k == 1) one = rate;
      std::printf("%9d %8.3f %8.3f %9.0f %8.2f\n", k, t.wall_s, t.cpu_s, rate, rate / one);
      std::fflush(stdout);
      if (k == 2 && procs >= 2 && rate < 1.8 * one) {
        miss("throughput");
      }
    }
  }

  std::printf(
      "\ntargets (run/cat <= 2 from 10000 solutions, peak RSS <= 4 MiB, <= 40000 instructions per "
      "solution,\ntwo datasets at once >= 1.8 x one): %s%s\n",
      met ? "met" : "NOT met:", missed.c_str());
  if (made_dir && !keep) rmdir(dir.c_str());
  return check && !met ? 2 : 0;
}
