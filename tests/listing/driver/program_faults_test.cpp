// The two programs under the conditions that a pipeline or a careful user
// gives them: closed standard descriptors, a file-size limit, files they may
// not write or read, a second run of the same dataset, a reader polling the
// run files, lines of hundreds of megabytes.  Nothing may be lost and no run
// may claim success it did not have.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <filesystem>
#include <map>
#include <regex>
#include <string>
#include <thread>
#include <vector>

#include "tests/listing/driver/child_process.h"
#include "tests/listing/driver/scratch_dir.h"

namespace kx {
namespace {

using testing::Child;
using testing::ChildEnd;
using testing::ChildLaunch;
using testing::kDirEntry;
using testing::ScratchDir;

using Files = std::map<std::string, std::string>;

const std::string kRec1 =
    "20   187.4    160.165  1.00 F ZRSCAN       14Nov26 09:12:44A1        5.4307   5.4307   5.4307  90.000"
    "  90.000  90.000  339.0690  339.0690  339.0690    0.0000    0.0000    0.0000 Silicon standard";
const std::string kRec2 =
    "19    98.1     69.935  0.44 P ZRSWEEP      14Nov26 09:15:10A3        4.1200   4.1200   4.1200  90.000"
    "  90.000  90.000  589.1000  589.1000  589.1000    0.0000    0.0000    0.0000 Perovskite phase";
const std::string kTwoSolutions = kRec1 + "\n" + kRec2 + "\n";
const std::string kUnreadable = "ab   187.4    160.000  1.00 F ZRSCAN\n";
const std::string kStaleEnd = "KX  run time    12.34    Normal End\n";

const std::regex kPidRecord("KX  [ 0-9]{7}[0-9]\n");

std::string program_of(const char* path) { return std::filesystem::path(path).filename().string(); }

std::string read_text(const std::string& path) {
  std::string text;
  const int fd = ::open(path.c_str(), O_RDONLY);
  if (fd < 0) return text;
  char buf[4096];
  for (ssize_t n; (n = ::read(fd, buf, sizeof buf)) > 0;) text.append(buf, static_cast<std::size_t>(n));
  ::close(fd);
  return text;
}

// The directory's contents without the process-id file, which must hold a
// process id record when `with_pid` and be absent otherwise.
Files without_pid_file(const ScratchDir& dir, bool with_pid) {
  Files files = dir.stock();
  const auto pid = files.find("zrsubpid");
  EXPECT_EQ(pid != files.end(), with_pid);
  if (pid != files.end()) {
    EXPECT_TRUE(std::regex_match(pid->second, kPidRecord)) << pid->second;
    files.erase(pid);
  }
  return files;
}

// ---------------------------------------------------------------- descriptors

// Started with standard descriptors closed, the programs must not let a file
// of the run take their place: the report that the message file cannot be
// opened goes nowhere rather than into the listing.
TEST(ProgramFaults, ClosedStandardDescriptorsReceiveNoFileOfTheRun) {
  const std::vector<std::vector<int>> closings = {{0}, {1}, {2}, {0, 1, 2}};
  for (const char* program : {KX_KORVEX14, KX_KORVEX13}) {
    for (const std::vector<int>& closed : closings) {
      std::string label = std::string(program) + ", closed:";
      for (int fd : closed) label += " " + std::to_string(fd);
      SCOPED_TRACE(label);
      ScratchDir dir;
      const Files before = {
          {"DS1.SUM", kTwoSolutions}, {"DS1.KXO", "earlier listing\n"}, {"DS1.KXT", kDirEntry}};
      for (const auto& [name, contents] : before) dir.put(name, contents);
      Child child({program, {"DS1"}, dir.path(), closed});
      const ChildEnd end = child.wait();
      ASSERT_TRUE(end.exited);
      EXPECT_EQ(end.status, 2);
      EXPECT_EQ(without_pid_file(dir, program_of(program) == "korvex14"), before);
      if (closed.back() != 2) {
        EXPECT_EQ(end.err, program_of(program) + ": cannot open DS1.KXT: Is a directory\n");
      }
    }
  }
}

// ---------------------------------------------------------------- file size

// Under a file-size limit the write that passes it fails and is reported like
// any failed write: the file named, status 2, no run-time record.
TEST(ProgramFaults, FileSizeLimitIsAReportedWriteFailure) {
  struct Case {
    const char* program;
    long long limit;
    const char* err;
  };
  const Case cases[] = {
      {KX_KORVEX14, 0, "korvex14: cannot write zrsubpid: File too large\n"},
      {KX_KORVEX14, 4096, "korvex14: cannot write DS1.KXO: File too large\n"},
      {KX_KORVEX13, 4096, "korvex13: cannot write DS1.KXO: File too large\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.program) + " limit " + std::to_string(c.limit));
    ScratchDir dir;
    dir.put("DS1.SUM", kTwoSolutions);
    ChildLaunch launch{c.program, {"DS1"}, dir.path()};
    launch.file_size_limit = c.limit;
    Child child(launch);
    const ChildEnd end = child.wait();
    ASSERT_TRUE(end.exited) << "ended by signal " << end.signal;
    EXPECT_EQ(end.status, 2);
    EXPECT_EQ(end.err, c.err);
    for (const auto& [name, contents] : dir.stock()) {
      EXPECT_NE(name, "zrrun");
      EXPECT_NE(name[0], '.') << "temporary file left: " << name;
    }
  }
}

// ---------------------------------------------------------------- rights

// A directory and files that the run may not write or read.  As the superuser
// the programs run as another user, who is refused what their modes refuse to
// anybody but the owner; otherwise the modes refuse the owner.
class OtherRights : public ::testing::Test {
 protected:
  void SetUp() override {
    ::chmod(bin_.path().c_str(), 0755);
    for (const char* program : {KX_KORVEX14, KX_KORVEX13}) {
      const std::string copy = bin_ / program_of(program);
      std::filesystem::copy_file(program, copy);
      ::chmod(copy.c_str(), 0755);
    }
  }
  ChildEnd run(const char* program, const ScratchDir& dir, const std::string& args_dataset) {
    ChildLaunch launch{bin_ / program_of(program), {args_dataset}, dir.path()};
    launch.as_other_user = ::geteuid() == 0;
    Child child(launch);
    return child.wait();
  }
  ScratchDir bin_;
};

// A run-time record left by an earlier run goes even when the run could not
// write that file: only the directory's permission counts.  When it cannot
// go, the run ends before it does anything else.
TEST_F(OtherRights, OldRunTimeRecordIsRemovedOrTheRunDoesNotStart) {
  {
    ScratchDir dir;
    ::chmod(dir.path().c_str(), 0777);
    dir.put("DS1.SUM", kRec1 + "\n" + kUnreadable);
    dir.put("zrrun", kStaleEnd);
    ::chmod((dir / "zrrun").c_str(), 0444);
    const ChildEnd end = run(KX_KORVEX14, dir, "DS1");
    ASSERT_TRUE(end.exited);
    EXPECT_EQ(end.status, 0);
    EXPECT_EQ(end.err, "");
    EXPECT_TRUE(
        std::regex_match(read_text(dir / "zrrun"),
                         std::regex("KX  run time  [ 0-9]{4}\\.[0-9]{2}   Error with file DS1.SUM {27}\n")));
  }
  {
    ScratchDir dir;
    dir.put("DS1.SUM", kTwoSolutions);
    dir.put("zrrun", kStaleEnd);
    ::chmod(dir.path().c_str(), 0555);
    const Files before = dir.stock();
    const ChildEnd end = run(KX_KORVEX14, dir, "DS1");
    ASSERT_TRUE(end.exited);
    EXPECT_EQ(end.status, 2);
    EXPECT_EQ(end.err, "korvex14: cannot remove zrrun: Permission denied\n");
    EXPECT_EQ(dir.stock(), before);
  }
}

// A summary that is there but cannot be read ends the run as a missing one
// does, and the error stream says why.
TEST_F(OtherRights, UnreadableSummaryIsReportedWithItsReason) {
  for (const char* program : {KX_KORVEX14, KX_KORVEX13}) {
    SCOPED_TRACE(program);
    ScratchDir dir;
    ::chmod(dir.path().c_str(), 0777);
    dir.put("DS1.SUM", kTwoSolutions);
    ::chmod((dir / "DS1.SUM").c_str(), 0);
    const ChildEnd end = run(program, dir, "DS1");
    ASSERT_TRUE(end.exited);
    EXPECT_EQ(end.status, 0);
    EXPECT_EQ(end.err, program_of(program) + ": cannot open DS1.SUM: Permission denied\n");
    const Files files = dir.stock();
    EXPECT_EQ(files.at("DS1.KXO"), "\n ** Failed to open file \"DS1.SUM\" in this directory **\n");
    if (program_of(program) == "korvex14") {
      EXPECT_TRUE(files.at("zrrun").ends_with("   Sum file not found\n"));
    }
  }
}

// ---------------------------------------------------------------- two runs

// While one run of a dataset works (here held up opening its listing, a pipe
// nobody reads yet), a second run of the same dataset ends at once naming the
// first one's process id and touches no file; a run of another dataset in
// the same directory goes on as always; the first run then ends normally.
TEST(ProgramFaults, SecondRunOfADatasetEndsAtOnceAndTouchesNothing) {
  ScratchDir dir;
  dir.put("DS1.SUM", kTwoSolutions);
  dir.put("DS2.SUM", kTwoSolutions);
  ASSERT_EQ(::mkfifo((dir / "DS1.KXO").c_str(), 0644), 0);

  Child first({KX_KORVEX14, {"DS1"}, dir.path()});
  char expected_pid[16];
  std::snprintf(expected_pid, sizeof expected_pid, "KX  %8d\n", static_cast<int>(first.pid()));
  for (int k = 0; k < 5000 && read_text(dir / "zrsubpid") != expected_pid; ++k) ::usleep(2000);
  ASSERT_EQ(read_text(dir / "zrsubpid"), expected_pid);

  for (const char* program : {KX_KORVEX14, KX_KORVEX13}) {
    SCOPED_TRACE(program);
    Child second({program, {"DS1"}, dir.path()});
    const ChildEnd end = second.wait(10.0);
    ASSERT_FALSE(end.timed_out);
    EXPECT_EQ(end.status, 2);
    EXPECT_EQ(end.err, program_of(program) + ": DS1.SUM is locked by another run of dataset DS1 (process " +
                           std::to_string(first.pid()) + ")\n");
    EXPECT_EQ(read_text(dir / "zrsubpid"), expected_pid);
    EXPECT_FALSE(std::filesystem::exists(dir / "zrrun"));
    EXPECT_FALSE(std::filesystem::exists(dir / "DS1.KXT"));
  }

  Child other({KX_KORVEX14, {"DS2"}, dir.path()});
  const ChildEnd other_end = other.wait(30.0);
  EXPECT_EQ(other_end.status, 0);
  EXPECT_TRUE(read_text(dir / "DS2.KXT").ends_with("\n    2 solutions processed\n\n"));

  // Let the first run write its listing, and see it end normally.
  const int listing_fd = ::open((dir / "DS1.KXO").c_str(), O_RDONLY);
  ASSERT_GE(listing_fd, 0);
  std::string listing;
  char buf[65536];
  for (ssize_t n; (n = ::read(listing_fd, buf, sizeof buf)) > 0;)
    listing.append(buf, static_cast<std::size_t>(n));
  ::close(listing_fd);
  const ChildEnd first_end = first.wait(30.0);
  EXPECT_EQ(first_end.status, 0);
  EXPECT_EQ(first_end.err, "");
  EXPECT_NE(listing.find("Korvex analyses for solution    2"), std::string::npos);
  EXPECT_TRUE(read_text(dir / "DS1.KXT").ends_with("\n    2 solutions processed\n\n"));
  EXPECT_TRUE(read_text(dir / "zrrun").ends_with("    Normal End\n"));
}

// ---------------------------------------------------------------- polling

// A reader that polls the run files while runs come and go finds each one
// either absent or whole, never empty or partial.
TEST(ProgramFaults, PolledRunFilesAreAbsentOrWhole) {
  ScratchDir dir;
  const std::string zrsubpid = dir / "zrsubpid";
  const std::string zrrun = dir / "zrrun";
  std::atomic<bool> stop{false};
  std::vector<std::string> partial;
  bool whole_pid = false, whole_end = false;
  std::thread poller([&] {
    const std::regex end_record("KX  run time  [ 0-9]{4}\\.[0-9]{2}   \\?\\? wrong number of arguments\n");
    while (!stop.load()) {
      for (const std::string* name : {&zrsubpid, &zrrun}) {
        const int fd = ::open(name->c_str(), O_RDONLY);
        if (fd < 0) continue;
        char buf[256];
        const ssize_t n = ::read(fd, buf, sizeof buf);
        ::close(fd);
        const std::string text(buf, n > 0 ? static_cast<std::size_t>(n) : 0);
        const bool whole =
            name == &zrsubpid ? std::regex_match(text, kPidRecord) : std::regex_match(text, end_record);
        (name == &zrsubpid ? whole_pid : whole_end) |= whole;
        if (!whole && partial.size() < 5) partial.push_back(*name + ": \"" + text + "\"");
      }
    }
  });
  for (int k = 0; k < 40; ++k) {
    Child run({KX_KORVEX14, {}, dir.path()});
    if (run.wait().status != 0) break;
  }
  stop = true;
  poller.join();
  EXPECT_TRUE(partial.empty()) << partial.front();
  EXPECT_TRUE(whole_pid && whole_end) << "the poller saw no whole record";
  for (const auto& [name, contents] : dir.stock()) EXPECT_NE(name[0], '.') << "temporary file left: " << name;
}

// ---------------------------------------------------------------- long lines

// A summary whose line runs to hundreds of megabytes, or which has no end of
// line at all, costs no more memory than any other: only the columns the
// record template reads are kept.  (The file is sparse: its gap reads as
// zero bytes and takes no disk space.)  The bound is far below the size of
// the line and far above what a run needs.
TEST(ProgramFaults, LongLinesKeepMemoryBounded) {
  constexpr off_t kLine = off_t{400} << 20;
  constexpr long kBoundKb = 100 * 1024;
  struct Case {
    const char* label;
    bool second_record;
    const char* count;
  };
  const Case cases[] = {{"line of 400 MB", true, "\n    2 solutions processed\n\n"},
                        {"no end of line", false, "\n    1 solutions processed\n\n"}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.label);
    ScratchDir dir;
    std::string first = kRec1;
    first.resize(258, ' ');
    dir.put("DS1.SUM", first);
    ASSERT_EQ(::truncate((dir / "DS1.SUM").c_str(), kLine), 0);
    if (c.second_record) {
      const int fd = ::open((dir / "DS1.SUM").c_str(), O_WRONLY | O_APPEND);
      const std::string rest = "\n" + kRec2 + "\n";
      ASSERT_EQ(::write(fd, rest.data(), rest.size()), static_cast<ssize_t>(rest.size()));
      ::close(fd);
    }
    Child child({KX_KORVEX14, {"DS1"}, dir.path()});
    const ChildEnd end = child.wait(120.0);
    ASSERT_TRUE(end.exited);
    EXPECT_EQ(end.status, 0);
    EXPECT_LT(end.max_rss_kb, kBoundKb);
    EXPECT_TRUE(read_text(dir / "DS1.KXT").ends_with(c.count));
    EXPECT_TRUE(read_text(dir / "zrrun").ends_with("    Normal End\n"));
  }
}

}  // namespace
}  // namespace kx
