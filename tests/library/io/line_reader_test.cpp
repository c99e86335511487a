#include "korvex/lines.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <string>
#include <vector>

namespace kx {

using namespace korvex;
namespace {

// Hands out `text` in pieces of at most `piece` bytes, as a pipe or a slow
// file system does; a read that starts at `fail_at` or beyond fails.
struct ScriptedSource {
  std::string text;
  std::size_t piece = 1;
  std::size_t fail_at = std::string::npos;
  std::size_t at = 0;
  bool ended = false;

  std::size_t read(char* into, std::size_t size) {
    EXPECT_FALSE(ended) << "read again after the end";
    if (at >= fail_at) throw ReadError{EIO};
    const std::size_t n = std::min({size, piece, text.size() - at, fail_at - at});
    std::memcpy(into, text.data() + at, n);
    at += n;
    ended = n == 0;
    return n;
  }
};

// What a reader hands out, up to its end or its failure.
struct Reading {
  std::vector<std::string> records;
  int error = 0;
};

Reading read_all(const std::string& text, std::size_t piece, std::size_t keep,
                 std::size_t fail_at = std::string::npos) {
  LineReader<ScriptedSource> reader(ScriptedSource{text, piece, fail_at}, keep);
  Reading reading;
  std::string line;
  try {
    while (reader.next(line)) reading.records.push_back(line);
    EXPECT_FALSE(reader.next(line)) << "a record after the end";
  } catch (const ReadError& failure) {
    reading.error = failure.error;
  }
  return reading;
}

// Every size of piece up to 16, the whole text at once and blocks of the
// reader's own size: every end of line falls once on every boundary.
std::vector<std::size_t> pieces(const std::string& text) {
  std::vector<std::size_t> sizes;
  for (std::size_t n = 1; n <= std::min<std::size_t>(text.size(), 16); ++n) sizes.push_back(n);
  sizes.push_back(text.size() + 1);
  sizes.push_back(std::size_t{1} << 20);
  return sizes;
}

constexpr std::size_t kAll = LineReader<ScriptedSource>::kAllColumns;

TEST(LineReader, EveryEndOfLineOnEveryBoundary) {
  const std::string long_line(200000, 'x');
  struct Case {
    const char* label;
    std::string text;
    std::size_t keep;
    std::vector<std::string> records;
  };
  const Case cases[] = {
      {"empty file", "", kAll, {}},
      {"no end of line", "one", kAll, {"one"}},
      {"line feeds", "one\ntwo\n", kAll, {"one", "two"}},
      {"carriage return and line feed", "one\r\ntwo\r\n", kAll, {"one", "two"}},
      {"carriage returns alone", "one\rtwo\r", kAll, {"one", "two"}},
      {"last carriage return missing", "one\rtwo", kAll, {"one", "two"}},
      {"empty records", "one\r\n\r\n\rtwo\n\n", kAll, {"one", "", "", "two", ""}},
      {"line feed then carriage return: two ends", "a\n\rb", kAll, {"a", "", "b"}},
      {"two carriage returns before a line feed", "a\r\r\nb\n", kAll, {"a", "", "b"}},
      {"only ends of line", "\r\r\n\n", kAll, {"", "", ""}},
      {"other control characters are text", std::string("a\0b\f\t\v\n", 7), kAll, {std::string("a\0b\f\t\v", 6)}},
      {"kept columns", "abcdefgh\r\nxy\rlonger line\nabcd\r\nabc\r", 4, {"abcd", "xy", "long", "abcd", "abc"}},
      {"nothing kept", "abc\r\ndef", 0, {"", ""}},
      {"a line over many blocks", long_line + "\r" + long_line + "\r\nnext", 3, {"xxx", "xxx", "nex"}},
      {"the same line kept whole", long_line + "\rnext", kAll, {long_line, "next"}},
  };
  for (const Case& c : cases) {
    for (const std::size_t piece : pieces(c.text)) {
      SCOPED_TRACE(std::string(c.label) + ", pieces of " + std::to_string(piece));
      const Reading reading = read_all(c.text, piece, c.keep);
      EXPECT_EQ(reading.error, 0);
      EXPECT_EQ(reading.records, c.records);
    }
  }
}

// A read that fails ends the records before the one it interrupted; that one
// is never handed out, however much of it was read.
TEST(LineReader, ReadFailureHandsOutOnlyCompleteRecords) {
  struct Case {
    const char* label;
    std::string text;
    std::size_t keep;
    std::size_t fail_at;
    std::vector<std::string> records;
  };
  const Case cases[] = {
      {"at once", "one\n", kAll, 0, {}},
      {"within the first record", "one\n", kAll, 2, {}},
      {"within a later record", "one\ntwo\r\npartial", kAll, 16, {"one", "two"}},
      {"after a line feed", "one\ntwo", kAll, 4, {"one"}},
      {"between a carriage return and what follows it", "one\r\n", kAll, 4, {"one"}},
      {"within columns that are not kept", "one\n" + std::string(100000, 'x'), 1, 90000, {"o"}},
  };
  for (const Case& c : cases) {
    for (const std::size_t piece : pieces(c.text)) {
      SCOPED_TRACE(std::string(c.label) + ", pieces of " + std::to_string(piece));
      const Reading reading = read_all(c.text, piece, c.keep, c.fail_at);
      EXPECT_EQ(reading.error, EIO);
      EXPECT_EQ(reading.records, c.records);
    }
  }
}

}  // namespace
}  // namespace kx
