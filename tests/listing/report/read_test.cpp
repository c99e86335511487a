#include <gtest/gtest.h>

#include <bit>
#include <charconv>
#include <cmath>
#include <cstring>
#include <limits>
#include <stdexcept>
#include <string>
#include <system_error>
#include <vector>

#include "report/format.h"

namespace kx {
namespace {

using namespace korvex::listing;

// Expected when an exponent carries the value past the float range, in either sign.
constexpr float kInf = std::numeric_limits<float>::infinity();

// One F-field case: template, input line and the expected float, compared with ==, so `want` must
// be the exact float the text rounds to.
struct RealCase {
  const char* tmpl;
  const char* line;
  float want;
};

TEST(ReadField, RealsAreReadWithImpliedDecimalsSignsAndExponents) {
  // Without a typed point the last d digits are decimals: "   150" under F6.2 is 1.50, and "
  // 125E1" is 1.25 times 10, i.e. 12.5; "   1E39" is 0.01E39, which is 1e37 and fits, while "
  // 1.0E39" overflows to infinity.
  const RealCase cases[] = {
      {"(F6.2)", "   1.5", 1.5f},
      {"(F6.2)", "   150", 1.5f},
      {"(F6.2)", " 12345", 123.45f},
      {"(F6.2)", "12345", 123.45f},  // short line: padded with blanks
      {"(F9.4)", "5", 0.0005f},
      {"(F9.4)", "        5", 0.0005f},
      {"(F11.3)", "        987", 0.987f},
      {"(F6.2)", "", 0.0f},
      {"(F6.2)", "      ", 0.0f},
      {"(F6.2)", " 1 2 3", 1.23f},  // blanks anywhere are ignored
      {"(F8.3)", " -2.5   ", -2.5f},
      {"(F8.3)", "   +2.5 ", 2.5f},
      {"(F8.3)", "  .25", 0.25f},
      {"(F8.3)", "  7.", 7.0f},
      {"(F8.2)", " 1.5E2", 150.0f},
      {"(F8.2)", " 1.5e-1", 0.15f},
      {"(F8.2)", " 1.5D+1", 15.0f},
      {"(F8.2)", "-1.5d1", -15.0f},
      {"(F8.2)", "  125E1", 12.5f},  // implied decimals apply before the exponent
      {"(F8.2)", " 1.0E39", kInf},
      {"(F8.2)", "   1E39", 1e37f},  // 1.00E39 with the implied decimals
      {"(F8.2)", "-3.5E38", -kInf},
      {"(F8.2)", "  1E-50", 0.0f},
      {"(F8.2)", "   1E99999999", kInf},
      {"(F9.4)", "   0.0001", 0.0001f},
      {"(F9.4)", "  00012.5", 12.5f},
      {"(F10.3)", "0.00000001", 1e-8f},
      // Correctly rounded once: this lies just above the midpoint between 1
      // and the next float, but rounds to that midpoint in double precision.
      {"(F30.0)", "1.0000000596046447753906250001", 1.00000012f},
  };
  for (const auto& c : cases) {
    // Any value but the expected one shows up if the slot is left unwritten.
    float v = -99.0f;
    ASSERT_TRUE(read(c.line, Format(c.tmpl), {Slot(&v)})) << c.tmpl << " [" << c.line << "]";
    EXPECT_EQ(v, c.want) << c.tmpl << " [" << c.line << "]";
  }
}

// Plain fields of digits and a point must read as the correctly rounded
// value of their text, whatever the number of digits: around 2^24 and with
// many decimals included.
TEST(ReadField, PlainDecimalFieldsAreCorrectlyRounded) {
  // Floats step by 2 above 2^24 = 16777216, so 16777217 and 16777219 lie exactly midway between
  // neighbours and test the tie rule; the rest cover long integers, many decimals and values with
  // no short binary form.
  std::vector<std::string> texts = {"16777215.", "16777216.", "16777217.", "16777219.", "33554433.", "1677721.7",
                                    "0.16777217", "9999999999.", "4294967295.", "4294967297.", "0.0000000001",
                                    "1.00000011920928955", "0.1", "0.3", "123456789.5", "-8388609.5"};
  // A fixed-seed linear congruential generator keeps the random texts the same on every run; the
  // shift drops its low bits, whose periods are short.
  std::uint32_t state = 12345;
  auto next = [&state] {
    state = state * 1664525u + 1013904223u;
    return state >> 8;
  };
  for (int k = 0; k < 4000; ++k) {
    // One to twelve digits, a minus sign in about a third of cases, and a point at any position
    // from before the first digit to after the last, e.g. "-123" with position 3 becomes "-123.".
    const int ndig = 1 + static_cast<int>(next() % 12);
    std::string t;
    if (next() % 3 == 0) t += '-';
    for (int d = 0; d < ndig; ++d) t += static_cast<char>('0' + next() % 10);
    const std::size_t digits_at = t[0] == '-' ? 1 : 0;
    t.insert(digits_at + next() % static_cast<std::uint32_t>(ndig + 1), 1, '.');
    texts.push_back(t);
  }
  for (const std::string& t : texts) {
    float want = 0.0f;
    // The expected value is the library's correctly rounded conversion of the magnitude, negated
    // afterwards; negation is exact, so this matches rounding the signed text.
    const char* b = t.data() + (t[0] == '-' ? 1 : 0);
    const auto r = std::from_chars(b, t.data() + t.size(), want);
    ASSERT_EQ(r.ec, std::errc()) << t;
    if (t[0] == '-') want = -want;
    // Right-justified in the 20 columns of F20.3; every text has a point, so the three implied
    // decimals never apply.
    const std::string line = std::string(20 - t.size(), ' ') + t;
    float v = -99.0f;
    ASSERT_TRUE(read(line, Format("(F20.3)"), {Slot(&v)})) << t;
    // Compared bit by bit, so "-0." must come back as negative zero, not as plain zero.
    EXPECT_EQ(std::bit_cast<std::uint32_t>(v), std::bit_cast<std::uint32_t>(want)) << t;
  }
}

TEST(ReadField, NegativeZeroKeepsItsSign) {
  float v = 1.0f;
  ASSERT_TRUE(read("  -0.0", Format("(F6.2)"), {Slot(&v)}));
  EXPECT_TRUE(v == 0.0f && std::signbit(v));
}

TEST(ReadField, IntegersAreReadWithBlanksIgnored) {
  const struct {
    const char* tmpl;
    const char* line;
    std::int32_t want;
  } cases[] = {
      {"(I4)", "  42", 42},
      {"(I4)", " -42", -42},
      {"(I4)", "4 2 ", 42},
      {"(I4)", "", 0},
      {"(I4)", "  +7", 7},
      {"(I2)", "123", 12},
      {"(I11)", "-2147483648", std::numeric_limits<std::int32_t>::min()},
      {"(I10)", "2147483647", std::numeric_limits<std::int32_t>::max()},
  };
  // "(I2)" on "123" reads only the first two columns, giving 12; an empty line reads as 0.
  for (const auto& c : cases) {
    std::int32_t v = -99;
    ASSERT_TRUE(read(c.line, Format(c.tmpl), {Slot(&v)})) << c.tmpl << " [" << c.line << "]";
    EXPECT_EQ(v, c.want) << c.tmpl << " [" << c.line << "]";
  }
}

TEST(ReadField, UnreadableNumbersAreReadErrors) {
  const struct {
    const char* tmpl;
    const char* line;
  } cases[] = {
      {"(F8.2)", "     NaN"},   {"(F8.2)", "   1.2.3"}, {"(F8.2)", "     Inf"},  {"(F8.2)", "    1.5E"},
      {"(F8.2)", "   abc  "},   {"(F8.2)", "       +"}, {"(F8.2)", "       ."},  {"(F8.2)", "   E5   "},
      {"(F8.2)", "  1.5E2x"},   {"(F8.2)", "  1-2-3 "}, {"(F8.2)", " 1,5    "},  {"(F8.2)", "  --1   "},
      {"(F8.2)", "   1.5+3"},   {"(F8.2)", "  1.5E+ "}, {"(I4)", " 1.0"},        {"(I4)", "  1a"},
      {"(I4)", "   -"},         {"(I4)", " 1-2"},       {"(I10)", "2147483648"}, {"(I11)", "-2147483649"},
      {"(I12)", "99999999999"},
  };
  for (const auto& c : cases) {
    std::int32_t i = 0;
    float f = 0.0f;
    Format fmt(c.tmpl);
    bool ok = c.tmpl[1] == 'I' ? read(c.line, fmt, {Slot(&i)}) : read(c.line, fmt, {Slot(&f)});
    EXPECT_FALSE(ok) << c.tmpl << " [" << c.line << "]";
  }
}

TEST(ReadField, TextFieldsAreCutOrPaddedToTheItem) {
  const struct {
    const char* tmpl;
    const char* line;
    int len;
    const char* want;
  } cases[] = {
      {"(A4)", "abcdef", 4, "abcd"}, {"(A4)", "abcdef", 2, "cd"},  // w > L: the rightmost L characters
      {"(A2)", "abcdef", 4, "ab  "},                               // w < L: left-justified, blank-padded
      {"(A)", "abcdef", 3, "abc"},                                 // no width: the item's length
      {"(A6)", "ab", 6, "ab    "},                                 // short line: blanks
      {"(A6)", "ab", 3, "   "},      {"(2X, A3)", "abcdef", 3, "cde"}, {"(10X, A3)", "abc", 3, "   "},
  };
  // The buffer is prefilled with '#' so that buf[len] shows nothing was written past the item;
  // "(A4)" into two characters keeps "cd", the rightmost two of "abcd".
  for (const auto& c : cases) {
    char buf[8];
    std::memset(buf, '#', sizeof buf);
    ASSERT_TRUE(read(c.line, Format(c.tmpl), {Slot(buf, c.len)})) << c.tmpl;
    EXPECT_EQ(std::string(buf, static_cast<std::size_t>(c.len)), c.want) << c.tmpl << " [" << c.line << "]";
    EXPECT_EQ(buf[c.len], '#') << c.tmpl;
  }
}

// A reading fixture over the summary record layout: many fields of all kinds.
class ReadRecord : public ::testing::Test {
 protected:
  // Slots follow the descriptors in order: I2, A8, F11.3 and F6.2, A1 between skips, then A12, A7,
  // A8 and A7; 3F9.4 and 3F8.3 fill the six cells, 6F10.4 fills qpow, and 20A4 fills the
  // 80-character title four characters at a time. Widths 2+8+11+6+1+1+1+12+1+7+1+8+7 put the cell
  // at column 67.
  bool read_line(const std::string& line) {
    static const Format kSum{
        "(I2,A8,F11.3,F6.2,1X,A1,1X,A12,1X,A7,1X,A8,A7,               3F9.4,3F8.3,6F10.4,1X,20A4)"};
    std::vector<Slot> slots = {Slot(&i20),      Slot(merit, 8), Slot(&solvol),  Slot(&vv1),    Slot(&bl, 1),
                               Slot(iprog, 12), Slot(rdate, 7), Slot(rtime, 8), Slot(pedig, 7)};
    for (float& v : cell) slots.emplace_back(&v);
    for (float& v : qpow) slots.emplace_back(&v);
    for (int k = 0; k < 20; ++k) slots.emplace_back(&title[4 * k], 4);
    return read(line, kSum, std::span<const Slot>(slots));
  }
  // Columns 1 to 66: the fields before the cell.
  const std::string head = std::string("12") + "  34.5  " + "   1234.567" + "  1.00" + " P " +
                           "Ixprog      " + " " + "12Mar24" + " " + "10:11:12" + "ped1234";
  std::int32_t i20 = -1;
  char merit[8], bl, iprog[12], rdate[7], rtime[8], pedig[7], title[80];
  float solvol = -1, vv1 = -1, cell[6] = {-1, -1, -1, -1, -1, -1}, qpow[6] = {-1, -1, -1, -1, -1, -1};
};

TEST_F(ReadRecord, FullLineFillsEveryField) {
  // The head must be exactly 66 characters for the cell fields to start in the right column.
  ASSERT_EQ(head.size(), 66u);
  std::string line = head +
                     "   5.6402   5.6402   5.6402  90.000  90.000  90.000"
                     "    0.0314    0.0314    0.0314    0.0000    0.0000    0.0000 "
                     "Sodium chloride standard";
  ASSERT_TRUE(read_line(line));
  EXPECT_EQ(i20, 12);
  EXPECT_EQ(std::string(merit, 8), "  34.5  ");
  EXPECT_EQ(solvol, 1234.567f);
  EXPECT_EQ(vv1, 1.0f);
  EXPECT_EQ(bl, 'P');
  EXPECT_EQ(std::string(iprog, 12), "Ixprog      ");
  EXPECT_EQ(std::string(rdate, 7), "12Mar24");
  EXPECT_EQ(std::string(rtime, 8), "10:11:12");
  EXPECT_EQ(std::string(pedig, 7), "ped1234");
  EXPECT_EQ(cell[0], 5.6402f);
  EXPECT_EQ(cell[5], 90.0f);
  EXPECT_EQ(qpow[0], 0.0314f);
  EXPECT_EQ(std::string(title, 80), "Sodium chloride standard" + std::string(56, ' '));
}

// A line that ends after the head leaves the later F fields 0 and the title blank; an empty line
// resets the earlier fields too.
TEST_F(ReadRecord, ShortLineLeavesTheRestZeroAndBlank) {
  ASSERT_TRUE(read_line(head));
  for (float v : cell) EXPECT_EQ(v, 0.0f);
  for (float v : qpow) EXPECT_EQ(v, 0.0f);
  EXPECT_EQ(std::string(title, 80), std::string(80, ' '));
  ASSERT_TRUE(read_line(""));
  EXPECT_EQ(i20, 0);
  EXPECT_EQ(bl, ' ');
  EXPECT_EQ(solvol, 0.0f);
}

TEST_F(ReadRecord, BadFieldIsAReadError) {
  std::string line = head;
  // Index 14 falls inside the F11.3 field (indices 10 to 20), so that field becomes "   1x34.567".
  line[14] = 'x';
  EXPECT_FALSE(read_line(line));
}

// Each call mismatches slots and template: an integer slot for F, a float slot for I, three slots
// for two fields, and a quoted literal in a reading template.
TEST(ReadField, MisuseIsAProgrammingError) {
  std::int32_t i = 0;
  float f = 0.0f;
  EXPECT_THROW(read("12", Format("(F4.1)"), {Slot(&i)}), std::logic_error);
  EXPECT_THROW(read("12", Format("(I4)"), {Slot(&f)}), std::logic_error);
  EXPECT_THROW(read("12", Format("(I1, I1)"), {Slot(&i), Slot(&i), Slot(&i)}), std::logic_error);
  EXPECT_THROW(read("12", Format("('ab', I1)"), {Slot(&i)}), std::logic_error);
}

}  // namespace
}  // namespace kx
