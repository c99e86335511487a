/*
 * Tests the report units inside a fresh temporary directory. A FileUnit opened "unknown" leaves an
 * old file as it is until its first flush replaces it. Later flushes append, close may be
 * repeated, and open or write failures throw FileError naming the file. InUnit hands back records
 * without their line ends. Mirror copies writes to a second unit only when done() is called. SetUp
 * makes the directory with mkdtemp and TearDown removes it, so each test starts empty.
 */
#include "report/unit.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

#include "report/format.h"

namespace kx {
namespace {

namespace fs = std::filesystem;

class UnitFiles : public ::testing::Test {
 protected:
  void SetUp() override {
    std::string tmpl = (fs::temp_directory_path() / "kxunitXXXXXX").string();
    // mkdtemp overwrites the XXXXXX in the string's own buffer, which then holds the created name.
    // A null result stops the test before dir_ is used.
    ASSERT_NE(::mkdtemp(tmpl.data()), nullptr);
    dir_ = tmpl;
  }
  void TearDown() override { fs::remove_all(dir_); }

  std::string path(const char* name) const { return (dir_ / name).string(); }
  // Binary mode keeps the given line ends unchanged in the file.
  static void put(const std::string& p, const std::string& text) {
    std::ofstream(p, std::ios::binary) << text;
  }
  static std::string get(const std::string& p) {
    std::ifstream in(p, std::ios::binary);
    std::ostringstream s;
    s << in.rdbuf();
    return s.str();
  }
  // Writes one record through the format "(A)", which the tests expect to come out as the text
  // followed by a newline.
  static void line(OutUnit& u, std::string_view text) {
    static const Format kLine{"(A)"};
    write(u, kLine, {Item(text)});
  }

  fs::path dir_;
};

TEST_F(UnitFiles, UnknownKeepsContentsUntilTheFirstRecordReplacesThem) {
  const std::string p = path("run.KXO");
  put(p, "earlier listing, longer than the new one\nsecond line\n");
  // Opening and then closing without writing a record must leave the old file untouched.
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

  // 200000 bytes of old data is much longer than the first flush. Any leftover tail would
  // therefore show if that flush did not replace the whole file.
  put(p, std::string(200000, 'x'));
  std::string want;
  {
    auto u = FileUnit::open_unknown(p);
    for (int k = 0; k < 3000; ++k) {  // passes the flush threshold several times
      // Each record is 48 to 51 characters plus a newline, so 3000 records come to about 150 KB.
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

// The parent directories do not exist, so the open fails with ENOENT. open_unknown throws with the
// path and strerror text, while try_open_unknown returns null.
TEST_F(UnitFiles, OpenFailureThrowsOrReturnsNull) {
  const std::string p = path("missing/dir/run.KXO");
  try {
    FileUnit::open_unknown(p);
    ADD_FAILURE() << "no FileError";
  } catch (const FileError& e) {
    EXPECT_EQ(e.file, p);
    EXPECT_EQ(e.reason, std::strerror(ENOENT));
  }
  EXPECT_EQ(FileUnit::try_open_unknown(p), nullptr);
}

TEST_F(UnitFiles, WriteErrorsThrowNamingTheFile) {
  if (!fs::exists("/dev/full")) GTEST_SKIP() << "no /dev/full";
  const std::string p = path("full.KXO");
  // /dev/full can be opened but fails every write with ENOSPC. The error therefore appears only
  // when buffered text is flushed.
  fs::create_symlink("/dev/full", p);

  // at close
  auto u = FileUnit::open_unknown(p);
  line(*u, "lost");
  try {
    u->close();
    ADD_FAILURE() << "no FileError at close";
  } catch (const FileError& e) {
    EXPECT_EQ(e.file, p);
    EXPECT_EQ(e.reason, std::strerror(ENOSPC));
  }
  // Once a close has failed, a second close does nothing and throws nothing.
  EXPECT_NO_THROW(u->close());

  // when the buffer passes its threshold
  u = FileUnit::open_unknown(p);
  // 2000 records of 101 bytes come to about 202 KB, so a flush, and its error, happens during
  // writing, before any close.
  EXPECT_THROW(
      {
        for (int k = 0; k < 2000; ++k) line(*u, std::string(100, 'x'));
      },
      FileError);

  // the destructor swallows the error
  u = FileUnit::open_unknown(p);
  line(*u, "lost");
  // reset() runs the destructor, which must not let the write error escape.
  EXPECT_NO_THROW(u.reset());
}

TEST_F(UnitFiles, OldGivesRecordsWithoutLineEnds) {
  const std::string p = path("run.SUM");
  // The CRLF line loses its '\r', the empty line stays an empty record, and the last line counts
  // as a record without a newline. After the end, next() keeps returning false.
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
  auto row = [](int k) {
    // Lengths cycle from 0 to 299 and letters from 'a' to 'z', so records of every size, empty
    // ones included, cross the reader's buffer boundaries.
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
  // A directory opens as null, just like a missing file. An empty file opens, but has no records.
  EXPECT_EQ(InUnit::open_old(dir_.string()), nullptr);
  const std::string p = path("empty.SUM");
  put(p, "");
  auto in = InUnit::open_old(p);
  ASSERT_NE(in, nullptr);
  std::string got;
  EXPECT_FALSE(in->next(got));
}

// A unit that only counts what it hands on.
class CountingUnit : public OutUnit {
 public:
  // Counts each flush and adds the buffered byte count to handed before clearing buf_, so handed
  // is the total passed on.
  void flush() override {
    ++flushes;
    handed += buf_.size();
    buf_.clear();
  }
  int flushes = 0;
  std::size_t handed = 0;
};

TEST(UnitMirror, StatementsReachBothUnitsAndAnAbandonedOneIsTakenBack) {
  static const Format kLine{"(A)"};
  MemoryUnit a, b;
  // Written before the Mirror exists, so only a holds "before".
  a.append_records("before\n");
  {
    Mirror both(a, b);
    write(a, kLine, {"one"});
    write(a, kLine, {"two"});
    both.done();
  }
  {
    Mirror both(a, b);
    // The abandoned Mirror withdraws "lost" from a as well; neither unit shows it.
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
  // 200 records of 1000 characters plus a newline make 200200 bytes. All of it stays held until
  // done(), which flushes each unit exactly once.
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
