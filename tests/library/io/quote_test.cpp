// Input as messages and the text for people show it: escaped as the JSON
// escapes it, no byte of it a control character, long input cut short.
#include <gtest/gtest.h>

#include <random>
#include <string>

#include "korvex/json.h"
#include "korvex/quote.h"

namespace {

TEST(QuotedInput, EscapedAsTheJsonEscapes) {
  struct Case {
    std::string input;
    std::string shown;
  };
  const Case cases[] = {
      {"5.4307(3)", "5.4307(3)"},
      {"\x1b[31mred\x1b[0m", "\\u001b[31mred\\u001b[0m"},  // a terminal's escape sequence
      {std::string("nul\0bell\x07", 9) + "\r\n\t\x7f", "nul\\u0000bell\\u0007\\u000d\\n\\t\\u007f"},
      {"say \"5\" \\ 'x'", "say \\\"5\\\" \\\\ 'x'"},
      {"caf\xc3\xa9 \xe2\x84\xab", "caf\xc3\xa9 \xe2\x84\xab"},   // UTF-8 stays
      {"caf\xe9 \xa0", "caf\xc3\xa9 \xc2\xa0"},                   // other bytes are Latin-1
      {"\x9b" "31m \xc2\x9b" "31m", "\\u009b31m \\u009b31m"},     // C1's CSI, as a byte and in UTF-8
      {"\xef\xbb\xbf" "5", "\xef\xbb\xbf" "5"},                  // a byte-order mark is a character
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.shown);
    EXPECT_EQ(korvex::escaped_text(c.input), c.shown);
    EXPECT_EQ(korvex::quoted(c.input), "'" + c.shown + "'");
  }
}

// At most 80 characters of the input, UTF-8 sequences counted as one.
TEST(QuotedInput, LongInputIsCutShort) {
  EXPECT_EQ(korvex::quoted(std::string(80, '9')), "'" + std::string(80, '9') + "'");
  EXPECT_EQ(korvex::quoted(std::string(5000, '9')), "'" + std::string(80, '9') + "'... (5000 characters)");
  std::string letters;
  for (int k = 0; k < 100; ++k) letters += "\xc3\xa9";
  std::string shown;
  for (int k = 0; k < 80; ++k) shown += "\xc3\xa9";
  EXPECT_EQ(korvex::quoted(letters), "'" + shown + "'... (100 characters)");
  EXPECT_EQ(korvex::quoted(std::string(81, '\x1b')).size(), 2 + 80 * 6 + std::string("... (81 characters)").size());
}

// Whatever the bytes, the text shown holds no control character (C0, DEL
// or C1), and with its escapes undone it is the text of the JSON string.
TEST(QuotedInput, NoBytesReachTheTerminalAsControls) {
  std::mt19937 rng(25);
  std::uniform_int_distribution<int> byte(0, 255);
  for (int trial = 0; trial < 2000; ++trial) {
    std::string input(static_cast<std::size_t>(byte(rng) % 24), '\0');
    for (char& c : input) c = static_cast<char>(byte(rng));
    const std::string shown = korvex::escaped_text(input);
    SCOPED_TRACE(shown);
    for (std::size_t k = 0; k < shown.size(); ++k) {
      const auto c = static_cast<unsigned char>(shown[k]);
      ASSERT_TRUE(c >= 0x20 && c != 0x7f);
      if (c == 0xc2) {
        ASSERT_GE(static_cast<unsigned char>(shown[k + 1]), 0xa0);
      }
    }
    // Read back: every escape undone gives the characters of the input.
    std::string back;
    for (std::size_t k = 0; k < shown.size(); ++k) {
      if (shown[k] != '\\') {
        back += shown[k];
        continue;
      }
      const char e = shown[++k];
      if (e == 'n') back += '\n';
      else if (e == 't') back += '\t';
      else if (e != 'u') back += e;
      else {
        const unsigned code = static_cast<unsigned>(std::stoul(shown.substr(k + 3, 2), nullptr, 16));
        k += 4;
        if (code < 0x80) {
          back += static_cast<char>(code);
        } else {
          back += static_cast<char>(0xc0 | (code >> 6));
          back += static_cast<char>(0x80 | (code & 0x3f));
        }
      }
    }
    EXPECT_EQ(back, korvex::utf8_text(input));
  }
}

}  // namespace
