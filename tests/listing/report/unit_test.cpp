/*
 * Exercises the file units of report/unit.h on real files in a fresh temporary directory per test.
 * The cases cover FileUnit output opened "unknown", whose old contents survive until the first
 * flush replaces them; InUnit input opened "old", read one record at a time; replace_file and
 * remove_file; the input lock; and Mirror, which copies what is written to one unit onto a second.
 * Errors arrive as FileError carrying the operation, the file name and the strerror text. POSIX
 * calls (mkdtemp, fork, pipe, /dev/full) are used directly.
 */
#include "report/unit.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "report/format.h"

namespace kx {
namespace {

using namespace korvex::listing;

namespace fs = std::filesystem;

class UnitFiles : public ::testing::Test {
 protected:
  void SetUp() override {
    // mkdtemp replaces the XXXXXX in place and creates the directory, hence the writable data()
    // buffer.
    std::string tmpl = (fs::temp_directory_path() / "kxunitXXXXXX").string();
    ASSERT_NE(::mkdtemp(tmpl.data()), nullptr);
    dir_ = tmpl;
  }
  void TearDown() override { fs::remove_all(dir_); }

  std::string path(const char* name) const { return (dir_ / name).string(); }
  static void put(const std::string& p, const std::string& text) {
    std::ofstream(p, std::ios::binary) << text;
  }
  static std::string get(const std::string& p) {
    std::ifstream in(p, std::ios::binary);
    std::ostringstream s;
    s << in.rdbuf();
    return s.str();
  }
  // Writes one record through "(A)"; the unit buffers it rather than writing the file at once.
  static void line(OutUnit& u, std::string_view text) {
    static const Format kLine{"(A)"};
    write(u, kLine, {Item(text)});
  }

  fs::path dir_;
};

TEST_F(UnitFiles, UnknownKeepsContentsUntilTheFirstRecordReplacesThem) {
  const std::string p = path("run.KXO");
  // The old text is longer than the new record, so any tail left behind by the replacement would
  // show.
  put(p, "earlier listing, longer than the new one\nsecond line\n");
  auto u = FileUnit::open_unknown(p);
  u->close();
  EXPECT_EQ(get(p), "earlier listing, longer than the new one\nsecond line\n");

  u = FileUnit::open_unknown(p);
  line(*u, "new");
  EXPECT_EQ(get(p), "earlier listing, longer than the new one\nsecond line\n");  // still buffered
  u->close();
  u->close();  // idempotent
  EXPECT_EQ(get(p), "new\n");
}

TEST_F(UnitFiles, UnknownCreatesAMissingFileAndLaterFlushesAppend) {
  const std::string p = path("run.KXM");
  { auto u = FileUnit::open_unknown(p); }
  ASSERT_TRUE(fs::exists(p));
  EXPECT_EQ(get(p), "");

  // About 155 000 bytes of records follow, fewer than the 200 000 already there, so the old bytes
  // must be truncated by the first flush, and each later flush must append after it.
  put(p, std::string(200000, 'x'));
  std::string want;
  {
    auto u = FileUnit::open_unknown(p);
    for (int k = 0; k < 3000; ++k) {  // passes the flush threshold several times
      std::string text = "record " + std::to_string(k) + std::string(40, '-');
      line(*u, text);
      want += text + "\n";
    }
  }  // the destructor flushes and closes
  EXPECT_EQ(get(p), want);
}

TEST_F(UnitFiles, CloseDeleteRemovesTheFile) {
  const std::string p = path("zrrun");
  put(p, "old record\n");
  auto u = FileUnit::open_unknown(p);
  u->close_delete();
  EXPECT_FALSE(fs::exists(p));
}

// The parent directory does not exist, so opening fails with ENOENT; try_open_unknown reports the
// same failure as nullptr instead.
TEST_F(UnitFiles, OpenFailureThrowsOrReturnsNull) {
  const std::string p = path("missing/dir/run.KXO");
  try {
    FileUnit::open_unknown(p);
    ADD_FAILURE() << "no FileError";
  } catch (const FileError& e) {
    EXPECT_EQ(e.op, FileOp::Open);
    EXPECT_EQ(e.file, p);
    EXPECT_EQ(e.reason, std::strerror(ENOENT));
    EXPECT_EQ(std::string(e.what()), "cannot open " + p + ": " + std::strerror(ENOENT));
  }
  EXPECT_EQ(FileUnit::try_open_unknown(p), nullptr);
}

TEST_F(UnitFiles, WriteErrorsThrowNamingTheFile) {
  // /dev/full opens normally but every write fails with ENOSPC; the symlink gives the failure the
  // test's own file name.
  if (!fs::exists("/dev/full")) GTEST_SKIP() << "no /dev/full";
  const std::string p = path("full.KXO");
  fs::create_symlink("/dev/full", p);

  // at close
  auto u = FileUnit::open_unknown(p);
  line(*u, "lost");
  try {
    // The single short record is still buffered, so the failure surfaces only at close; a second
    // close then does nothing.
    u->close();
    ADD_FAILURE() << "no FileError at close";
  } catch (const FileError& e) {
    EXPECT_EQ(e.op, FileOp::Write);
    EXPECT_EQ(e.file, p);
    EXPECT_EQ(e.reason, std::strerror(ENOSPC));
  }
  EXPECT_NO_THROW(u->close());

  // when the buffer passes its threshold
  u = FileUnit::open_unknown(p);
  // 2000 records of 101 bytes pass the flush threshold, so a write itself throws.
  EXPECT_THROW(
      {
        for (int k = 0; k < 2000; ++k) line(*u, std::string(100, 'x'));
      },
      FileError);

  // the destructor swallows the error
  u = FileUnit::open_unknown(p);
  line(*u, "lost");
  EXPECT_NO_THROW(u.reset());
}

// "\r\n" ends a record like "\n", an empty line is an empty record, the final unterminated line is
// still returned, and next keeps returning false at the end.
TEST_F(UnitFiles, OldGivesRecordsWithoutLineEnds) {
  const std::string p = path("run.SUM");
  put(p, "first\nsecond\r\n\nlast without newline");
  auto in = InUnit::open_old(p);
  ASSERT_NE(in, nullptr);
  std::string got;
  const char* want[] = {"first", "second", "", "last without newline"};
  for (const char* w : want) {
    ASSERT_TRUE(in->next(got));
    EXPECT_EQ(got, w);
  }
  EXPECT_FALSE(in->next(got));
  EXPECT_FALSE(in->next(got));
}

TEST_F(UnitFiles, OldReadsLongFilesAcrossItsBuffer) {
  const std::string p = path("big.SUM");
  // Lengths run 0 to 299 over 2000 records, about 300 000 bytes, so records straddle the input
  // buffer's boundaries.
  auto row = [](int k) {
    return std::string(static_cast<std::size_t>(k % 300), static_cast<char>('a' + k % 26));
  };
  std::string text;
  for (int k = 0; k < 2000; ++k) text += row(k) + "\n";
  put(p, text);
  auto in = InUnit::open_old(p);
  ASSERT_NE(in, nullptr);
  std::string got;
  for (int k = 0; k < 2000; ++k) {
    ASSERT_TRUE(in->next(got)) << k;
    ASSERT_EQ(got, row(k)) << k;
  }
  EXPECT_FALSE(in->next(got));
}

TEST_F(UnitFiles, OldIsNullForMissingFilesAndDirectories) {
  EXPECT_EQ(InUnit::open_old(path("absent.SUM")), nullptr);
  EXPECT_EQ(InUnit::open_old(dir_.string()), nullptr);
  int error = 0;
  // The overload with an int reports errno: ENOENT for a missing file, EISDIR for a directory.
  EXPECT_EQ(InUnit::open_old(path("absent.SUM"), error), nullptr);
  EXPECT_EQ(error, ENOENT);
  EXPECT_EQ(InUnit::open_old(dir_.string(), error), nullptr);
  EXPECT_EQ(error, EISDIR);
  const std::string p = path("empty.SUM");
  put(p, "");
  auto in = InUnit::open_old(p);
  ASSERT_NE(in, nullptr);
  std::string got;
  EXPECT_FALSE(in->next(got));
}

// Records longer than the kept columns come back cut, whatever their length
// and wherever the buffer happens to end; a carriage return still ends a
// record only just inside the limit.
TEST_F(UnitFiles, OldKeepsOnlyTheColumnsAsked) {
  const std::string p = path("long.SUM");
  const std::string huge(3u << 20, 'b');
  // With eight columns kept: "123456789\r\n" gives "12345678", "a" plus 3 MiB of 'b' gives
  // "abbbbbbb", and the unterminated last line gives "lastbbbb".
  put(p, "short\nexactly8\nexactly8\r\n1234567\r\n123456789\r\n\na" + huge + "\n" + huge + "\r\nlast" + huge);
  auto in = InUnit::open_old(p);
  ASSERT_NE(in, nullptr);
  in->keep_columns(8);
  std::string got;
  const char* want[] = {"short", "exactly8", "exactly8", "1234567", "12345678",
                        "",      "abbbbbbb", "bbbbbbbb", "lastbbbb"};
  for (const char* w : want) {
    ASSERT_TRUE(in->next(got));
    EXPECT_EQ(got, w);
  }
  EXPECT_FALSE(in->next(got));
}

TEST_F(UnitFiles, ReplaceFileShowsOnlyWholeFilesUnderTheName) {
  const std::string p = path("zrrun");
  // Each call leaves a whole file under the name; the second, shorter text leaves nothing of the
  // first.
  replace_file(p, "first record\n");
  EXPECT_EQ(get(p), "first record\n");
  replace_file(p, "2\n");  // shorter: nothing of the earlier file is left
  EXPECT_EQ(get(p), "2\n");

  // A link in its place is replaced; what it pointed to stays as it was.
  const std::string target = path("elsewhere");
  put(target, "kept\n");
  fs::remove(p);
  fs::create_symlink(target, p);
  replace_file(p, "3\n");
  EXPECT_FALSE(fs::is_symlink(p));
  EXPECT_EQ(get(p), "3\n");
  EXPECT_EQ(get(target), "kept\n");

  // Failures name the file itself and leave no temporary file.
  const std::string in_missing = path("missing/zrrun");
  try {
    replace_file(in_missing, "x\n");
    ADD_FAILURE() << "no FileError";
  } catch (const FileError& e) {
    EXPECT_EQ(e.op, FileOp::Open);
    EXPECT_EQ(e.file, in_missing);
    EXPECT_EQ(e.reason, std::strerror(ENOENT));
  }
  const std::string a_directory = path("sub");
  fs::create_directory(a_directory);
  fs::create_directory(a_directory + "/inner");
  // A directory holding another directory sits at the name, so writing fails there and is reported
  // as a Write error.
  try {
    replace_file(a_directory, "x\n");
    ADD_FAILURE() << "no FileError";
  } catch (const FileError& e) {
    EXPECT_EQ(e.op, FileOp::Write);
    EXPECT_EQ(e.file, a_directory);
  }
  // Only the three expected names remain, so no temporary file was left by either failure.
  std::vector<std::string> names;
  for (const auto& e : fs::directory_iterator(dir_)) names.push_back(e.path().filename().string());
  std::sort(names.begin(), names.end());
  EXPECT_EQ(names, (std::vector<std::string>{"elsewhere", "sub", "zrrun"}));
}

TEST_F(UnitFiles, RemoveFileTakesTheNameOnly) {
  const std::string target = path("elsewhere");
  const std::string p = path("zrrun");
  put(target, "kept\n");
  fs::create_symlink(target, p);
  // Removes the link, not its target; a second removal of the absent name does not throw.
  remove_file(p);
  EXPECT_FALSE(fs::exists(fs::symlink_status(p)));
  EXPECT_EQ(get(target), "kept\n");
  EXPECT_NO_THROW(remove_file(p));  // already gone

  fs::create_directory(p);
  try {
    remove_file(p);
    ADD_FAILURE() << "no FileError";
  } catch (const FileError& e) {
    EXPECT_EQ(e.op, FileOp::Remove);
    EXPECT_EQ(std::string(e.what()), "cannot remove " + p + ": " + std::strerror(EISDIR));
  }
}

// The lock of one process shuts out every other one, which learns the
// holder's process id; once the holder has ended the lock is free again.
TEST_F(UnitFiles, OldFileLockIsExclusiveAndNamesItsHolder) {
  const std::string p = path("DS1.SUM");
  put(p, "record\n");
  // `ready` carries the child's lock result to the parent; `release` holds the child until the
  // parent closes its write end and the child's read sees end of file.
  int ready[2], release[2];
  ASSERT_EQ(::pipe(ready), 0);
  ASSERT_EQ(::pipe(release), 0);
  const pid_t holder = ::fork();
  ASSERT_GE(holder, 0);
  if (holder == 0) {
    ::close(release[1]);  // so that the parent's close is the end of the pipe
    auto in = InUnit::open_old(p);
    const bool held = in && in->lock().state == InputLock::State::Held;
    char c = held ? 'y' : 'n';
    // Exit code 2 marks a pipe failure, which the parent's status check then catches; _exit ends
    // the child without running the parent's copied exit handlers.
    if (::write(ready[1], &c, 1) != 1 || ::read(release[0], &c, 1) < 0) ::_exit(2);
    ::_exit(0);
  }
  ::close(ready[1]);
  ::close(release[0]);
  char c = 0;
  ASSERT_EQ(::read(ready[0], &c, 1), 1);
  EXPECT_EQ(c, 'y');

  // While the child holds the lock, a lock attempt in the parent reports Busy and the child's
  // process id.
  auto second = InUnit::open_old(p);
  ASSERT_NE(second, nullptr);
  const InputLock busy = second->lock();
  EXPECT_EQ(busy.state, InputLock::State::Busy);
  EXPECT_EQ(busy.holder, holder);

  ::close(release[1]);
  int status = 0;
  ASSERT_EQ(::waitpid(holder, &status, 0), holder);
  EXPECT_EQ(status, 0);
  // Once the child has ended, its lock is gone and the parent can take it.
  EXPECT_EQ(second->lock().state, InputLock::State::Held);
  ::close(ready[0]);
}

// A unit that only counts what it hands on.
class CountingUnit : public OutUnit {
 public:
  // Counts each flush and the bytes handed on, then drops them, so `handed` totals everything
  // flushed.
  void flush() override {
    ++flushes;
    handed += buf_.size();
    buf_.clear();
  }
  int flushes = 0;
  std::size_t handed = 0;
};

// While a Mirror is alive, statements written to `a` also reach `b`; done() keeps them. A Mirror
// left without done() takes its statements back from both units. Text written before the Mirror
// ("before") is not copied to `b`.
TEST(UnitMirror, StatementsReachBothUnitsAndAnAbandonedOneIsTakenBack) {
  static const Format kLine{"(A)"};
  MemoryUnit a, b;
  a.append_records("before\n");
  {
    Mirror both(a, b);
    write(a, kLine, {"one"});
    write(a, kLine, {"two"});
    both.done();
  }
  {
    Mirror both(a, b);
    write(a, kLine, {"lost"});
    // left without done(), as when an exception passes
  }
  write_both(a, b, kLine, std::initializer_list<Item>{"three"});
  EXPECT_EQ(a.text(), "before\none\ntwo\nthree\n");
  EXPECT_EQ(b.text(), "one\ntwo\nthree\n");
}

TEST(UnitMirror, HeldTextIsHandedOnOnlyWhenDone) {
  static const Format kLine{"(A)"};
  CountingUnit a, b;
  const std::string text(1000, 'x');
  Mirror both(a, b);
  // 200 records of 1001 bytes (1000 plus the newline), 200 200 in all, stay held while mirrored;
  // done() then flushes each unit exactly once.
  for (int k = 0; k < 200; ++k) write(a, kLine, {text});  // far past the flush threshold
  EXPECT_EQ(a.flushes, 0);
  both.done();
  EXPECT_EQ(a.flushes, 1);
  EXPECT_EQ(b.flushes, 1);
  EXPECT_EQ(a.handed, 200u * 1001u);
  EXPECT_EQ(b.handed, 200u * 1001u);
}

}  // namespace
}  // namespace kx
