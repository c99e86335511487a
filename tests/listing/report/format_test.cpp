/*
 * Checks the format interpreter by rendering templates and comparing the text exactly. Single
 * fields go through `one`, which builds a Format and renders a one-item span; whole records go
 * through render with item lists. MemoryUnit is used directly where state must carry between
 * writes: the open line left by '$', and the order of a long run of records. Wrong item kinds and
 * leftover items are expected to raise std::logic_error.
 */
#include "report/format.h"

#include <gtest/gtest.h>

#include <bit>
#include <charconv>
#include <cmath>
#include <cstdint>
#include <limits>
#include <stdexcept>
#include <string>
#include <vector>

#include "report/unit.h"

namespace kx {
namespace {

using namespace korvex::listing;

// Special values used as items, to check the spelling of infinity and NaN in real fields and the
// asterisks when that spelling does not fit.
constexpr float kInf = std::numeric_limits<float>::infinity();
const float kNaN = std::numeric_limits<float>::quiet_NaN();

// One template, its single item, and the record it must produce.
struct FieldCase {
  const char* tmpl;
  Item item;
  const char* want;  // the one record, without its end of line
};

// The rendered text ends with the record's end of line, so every case below appends "\n" to its
// expected text.
std::string one(const char* tmpl, const Item& item) {
  Format f(tmpl);
  return render(f, std::span<const Item>(&item, 1));
}

// A value whose sign and digits do not fit fills the field with asterisks: -100 needs four
// characters, so I3 gives "***". Iw.m pads the digits with zeros to m, and I11 checks the most
// negative int32, which has no positive counterpart.
TEST(FormatField, IntegerFields) {
  const FieldCase cases[] = {
      {"(I5)", Item(42), "   42"},
      {"(I5)", Item(-42), "  -42"},
      {"(I1)", Item(0), "0"},
      {"(I3)", Item(1234), "***"},
      {"(I3)", Item(-100), "***"},
      {"(I3)", Item(-99), "-99"},
      {"(I2)", Item(100), "**"},
      {"(i2.2)", Item(5), "05"},
      {"(I5.3)", Item(7), "  007"},
      {"(I5.3)", Item(-7), " -007"},
      {"(I4.3)", Item(-1234), "****"},
      {"(I8)", Item(123456789), "********"},
      {"(I11)", Item(std::numeric_limits<std::int32_t>::min()), "-2147483648"},
  };
  for (const auto& c : cases) EXPECT_EQ(one(c.tmpl, c.item), std::string(c.want) + "\n") << c.tmpl;
}

// The leading zero goes only when the width leaves no room for it: 0.5 is ".500" in F4.3 but
// "0.500" in F5.3. Infinity is spelled "Infinity" when the width allows it, otherwise "Inf". -Inf
// in F8.3 becomes "    -Inf" because "-Infinity" needs nine characters, and in F3.1 it becomes
// "***".
TEST(FormatField, RealFields) {
  const FieldCase cases[] = {
      {"(F8.3)", Item(1.5f), "   1.500"},
      {"(F8.3)", Item(-1.5f), "  -1.500"},
      {"(F8.3)", Item(5.0625f), "   5.062"},  // exact tie goes to even
      {"(F8.3)", Item(5.1875f), "   5.188"},  // exact tie goes to even
      {"(F5.2)", Item(0.125f), " 0.12"},
      {"(F5.2)", Item(0.375f), " 0.38"},
      {"(F5.2)", Item(0.145f), " 0.14"},  // 0.145f lies just below 0.145
      {"(F5.2)", Item(0.115f), " 0.12"},  // 0.115f lies just above 0.115
      {"(F8.3)", Item(1e6f), "********"},
      {"(F8.3)", Item(99999.9995f), "********"},  // rounds up to 100000.000
      {"(F8.3)", Item(9999.999f), "9999.999"},
      {"(F4.3)", Item(0.5f), ".500"},
      {"(F5.3)", Item(0.5f), "0.500"},
      {"(F5.3)", Item(-0.5f), "-.500"},
      {"(F6.3)", Item(-0.5f), "-0.500"},
      {"(F5.2)", Item(-0.0f), "-0.00"},
      {"(F5.2)", Item(-0.001f), "-0.00"},
      {"(F5.2)", Item(0.0f), " 0.00"},
      {"(F4.2)", Item(-0.0f), "-.00"},
      {"(F3.2)", Item(-0.0f), "***"},
      {"(F5.1)", Item(-12.34f), "-12.3"},
      {"(F4.1)", Item(-12.34f), "****"},
      {"(F4.0)", Item(2.5f), "  2."},
      {"(F4.0)", Item(3.5f), "  4."},
      {"(F6.2)", Item(kInf), "   Inf"},
      {"(F6.2)", Item(-kInf), "  -Inf"},
      {"(F6.2)", Item(kNaN), "   NaN"},
      {"(F8.3)", Item(kInf), "Infinity"},
      {"(F8.3)", Item(-kInf), "    -Inf"},
      {"(F9.3)", Item(-kInf), "-Infinity"},
      {"(F10.3)", Item(kInf), "  Infinity"},
      {"(F3.1)", Item(kInf), "Inf"},
      {"(F3.1)", Item(-kInf), "***"},
      {"(F2.1)", Item(kNaN), "**"},
      {"(F12.1)", Item(3.4028235e38f), "************"},
      {"(F41.1)", Item(3.4028235e38f), "340282346638528859811704183484516925440.0"},
      {"(F10.8)", Item(1e-45f), "0.00000000"},
  };
  for (const auto& c : cases) EXPECT_EQ(one(c.tmpl, c.item), std::string(c.want) + "\n") << c.tmpl;
}

// The integer rounding of common fields against the library's exact
// conversion of the same value, over many bit patterns and field shapes.
TEST(FormatField, RealDigitsAgreeWithExactConversion) {
  // A 64-bit linear congruential generator with a fixed seed, so every run checks the same values;
  // its high 32 bits are returned.
  std::uint64_t state = 12345;
  auto next = [&state] {
    state = state * 6364136223846793005ull + 1442695040888963407ull;
    return static_cast<std::uint32_t>(state >> 32);
  };
  for (int k = 0; k < 40000; ++k) {
    std::uint32_t bits = next();
    if (k % 2) bits = (bits & 0x807FFFFFu) | ((100u + next() % 60u) << 23);  // magnitudes near 1e-8 .. 1e10
    float v = std::bit_cast<float>(bits);
    // Divides by 2 to 512, leaving at most nine binary fraction digits, so many values are exact
    // decimal ties.
    if (k % 3 == 0)  // short binary fractions: many exact ties
      v = static_cast<float>(next() % 100000u) / static_cast<float>(1 << (1 + k % 9)) *
          (k % 5 ? 1.0f : -1.0f);
    // Random bit patterns can be NaN or infinite; only finite values are compared here.
    if (!std::isfinite(v)) continue;
    // Decimals 0 to 6 in turn.
    int d = k % 7;
    char ref[400];
    // The reference digits come from the library's conversion of the magnitude widened to double,
    // which is exact. The sign is added separately.
    char* e =
        std::to_chars(ref, ref + sizeof ref, std::fabs(static_cast<double>(v)), std::chars_format::fixed, d)
            .ptr;
    std::string want(ref, e);
    // An F field with no decimals still ends in a point, as in "  2." for F4.0.
    if (d == 0) want += '.';
    // signbit keeps the minus for negative zero and for small negatives that round to zero,
    // matching "-0.00".
    if (std::signbit(v)) want.insert(0, "-");
    std::string tmpl = "(F20." + std::to_string(d) + ")";
    std::string got = one(tmpl.c_str(), Item(v));
    // Anything longer than the 20-character field is written as 20 asterisks.
    if (want.size() > 20) want = std::string(20, '*');
    want = std::string(20 - want.size(), ' ') + want + "\n";
    ASSERT_EQ(got, want) << std::hexfloat << v << " " << tmpl;
  }
}

// A shorter width keeps the leftmost characters ("abcdef" in A2 gives "ab"), and a longer one pads
// on the left. A without a width uses the item's own length, trailing blanks included.
TEST(FormatField, TextFields) {
  const FieldCase cases[] = {
      {"(A5)", Item("ab"), "   ab"}, {"(A2)", Item("abcdef"), "ab"}, {"(A)", Item("abc  "), "abc  "},
      {"(1A)", Item('x'), "x"},      {"(A3)", Item('x'), "  x"},     {"(1A1)", Item("PIRF"), "P"},
      {"(A4)", Item(""), "    "},
  };
  for (const auto& c : cases) EXPECT_EQ(one(c.tmpl, c.item), std::string(c.want) + "\n") << c.tmpl;
}

// A template, all its items, and all the records it writes.
struct RecordCase {
  const char* tmpl;
  std::vector<Item> items;
  std::string want;  // every record with its end of line
};

TEST(FormatRecord, LayoutRules) {
  const RecordCase cases[] = {
      // X blanks are written only before something on the same record.
      {"(56X, I2, 2X, 3(I3), 2X, F7.3)",
       {Item(12), Item(1), Item(-2), Item(3), Item(1.25f)},
       "                                                        12    1 -2  3    1.250\n"},
      {"(I2, 5X)", {Item(1)}, " 1\n"},
      {"(I2, 5X/5X)", {Item(1)}, " 1\n\n"},
      {"(1X, A, 3X)", {Item("a")}, " a\n"},
      // Trailing blanks of text and A fields stay.
      {"('x  ', A3)", {Item("a")}, "x    a\n"},
      // Slashes and empty lines.
      {"(/I5,' solutions processed'/)", {Item(0)}, "\n    0 solutions processed\n\n"},
      {"(///)", {}, "\n\n\n\n"},
      {"(4(/))", {}, "\n\n\n\n\n"},
      {"(//A1/'next')", {Item('\f')}, "\n\n\f\nnext\n"},
      {"('1'/'  CELL CONTROL NO.: ', I2/1X, 24(1H=))",
       {Item(3)},
       "1\n  CELL CONTROL NO.:  3\n ========================\n"},
      // Output after the last item runs on to the next data descriptor.
      {"(I3, ' a', 2X, 'b', I3, 'c')", {Item(1)}, "  1 a  b\n"},
      {"(I3, ' a'/' b'/)", {Item(1)}, "  1 a\n b\n\n"},
      {"(2(3F6.2, ' /'))", {Item(1.0f), Item(2.0f), Item(3.0f)}, "  1.00  2.00  3.00 /\n"},
      // No items: text up to the first data descriptor.
      {"('abc', I2, 'def')", {}, "abc\n"},
      {"(A)", {}, "\n"},
      // Quotes, Hollerith, repeat counts, lower case, blanks and commas.
      {"('  (A'')   (', 3(F5.2), ')')",
       {Item(1.0f), Item(0.0f), Item(-1.0f)},
       "  (A')   ( 1.00 0.00-1.00)\n"},
      {"('''')", {}, "'\n"},
      {"(' *', 5(1H ), '*')", {}, " *     *\n"},
      {"(1H=, 3HA B, 1H )", {}, "=A B \n"},
      {"(70(1H*))", {}, std::string(70, '*') + "\n"},
      {"(12(1H*, 1X))", {}, "* * * * * * * * * * * *\n"},
      {"(i2.2,':',i2.2,':',i2.2)", {Item(9), Item(5), Item(0)}, "09:05:00\n"},
      {"(a2,2x,i8)", {Item("KX"), Item(1234)}, "KX      1234\n"},
      {"(a2,'  run time ',f8.2,3x,a)",
       {Item("KX"), Item(4.0f), Item(" Normal End")},
       "KX  run time     4.00    Normal End\n"},
      {"(  I 2 ,   I3  '/'   I1)", {Item(1), Item(2), Item(3)}, " 1  2/3\n"},
      {"(I1/I1,'x'I1)", {Item(1), Item(2), Item(3)}, "1\n2x3\n"},
      {"(1X, 3I4)", {Item(1), Item(2), Item(3)}, "    1   2   3\n"},
      {"(2(' *', 3X, '*'/))", {}, " *   *\n *   *\n\n"},
      // Reversion: to the last top-level group with its repeat count ...
      {"('h', 2(I2), 'x', (I1, 'y'))", {Item(1), Item(2), Item(3), Item(4), Item(5)}, "h 1 2x3y\n4y\n5y\n"},
      {"(I1, 2(1X, I1))", {Item(1), Item(2), Item(3), Item(4), Item(5), Item(6)}, "1 2 3\n 4 5\n 6\n"},
      {"(3(2X, I2, 2X, 3(I3), 2X, F7.3, 3X))",
       {Item(1), Item(1), Item(0), Item(0), Item(2.5f), Item(2), Item(0), Item(1), Item(0), Item(3.0f),
        Item(3), Item(0), Item(0), Item(1), Item(4.0f), Item(4), Item(1), Item(1), Item(0), Item(5.0f)},
       "   1    1  0  0    2.500      2    0  1  0    3.000      3    0  0  1    4.000\n"
       "   4    1  1  0    5.000\n"},
      // ... or to the start when there is no group.
      {"('a', I2)", {Item(1), Item(2)}, "a 1\na 2\n"},
      {"(7X,20A4/)", {Item("abcd"), Item("ef")}, "       abcd  ef\n"},
      {"(' x', 10(A))", {Item("a"), Item("b")}, " xab\n"},
  };
  // Each case parses its template afresh and renders every item in one call.
  for (const auto& c : cases) {
    Format f(c.tmpl);
    EXPECT_EQ(render(f, std::span<const Item>(c.items)), c.want) << c.tmpl;
  }
}

// The prompt ends in '$', so no end of line is written and open_line stays set. The next write
// continues that record, and its end of line clears the flag.
TEST(FormatRecord, DollarLeavesTheLineOpenForTheNextStatement) {
  static const Format kPrompt{"(' >>', $)"};
  static const Format kAnswer{"(1X, A)"};
  MemoryUnit m;
  write(m, kPrompt, {});
  EXPECT_TRUE(m.open_line);
  write(m, kAnswer, {Item("yes")});
  EXPECT_FALSE(m.open_line);
  EXPECT_EQ(m.text(), " >> yes\n");
}

TEST(FormatRecord, ItemsHelpersSplitTexts) {
  static const Format kTitle{"(7X,20A4/)"};
  std::string title = "Sodium chloride test crystal at room temperature";
  // Padded to 80 characters so it splits into exactly 20 four-character items, matching 20A4.
  title.resize(80, ' ');
  Items it;
  it.groups(title, 4);
  EXPECT_EQ(it.span().size(), 20u);
  EXPECT_EQ(render(kTitle, it.span()), "       " + title + "\n\n");

  static const Format kChars{"('  FROM: ', 75(A1))"};
  Items chars;
  // One item per character, so 75(A1) takes three items and the record ends there.
  chars.each_char("abc");
  EXPECT_EQ(render(kChars, chars.span()), "  FROM: abc\n");

  static const Format kReals{"(3F5.1)"};
  const float v[3] = {1.0f, 2.0f, 3.0f};
  Items reals;
  reals.reals(v, 3);
  EXPECT_EQ(render(kReals, reals.span()), "  1.0  2.0  3.0\n");

  Items full;
  // Fills Items to kCapacity; one more item must throw.
  for (int k = 0; k < Items::kCapacity; ++k) full << Item(k);
  EXPECT_THROW(full << Item(1), std::logic_error);
}

TEST(FormatRecord, WrongItemKindsAndLeftoverItemsAreProgrammingErrors) {
  EXPECT_THROW(one("(I5)", Item(1.0f)), std::logic_error);
  EXPECT_THROW(one("(F5.1)", Item(1)), std::logic_error);
  EXPECT_THROW(one("(A)", Item(1)), std::logic_error);
  EXPECT_THROW(one("(I5)", Item("x")), std::logic_error);
  // A template with only text has no data descriptor to take the item, so the item is left over.
  EXPECT_THROW(one("('text only')", Item(1)), std::logic_error);
}

TEST(FormatRecord, UnitFlushesPastItsThresholdAndKeepsOrder) {
  static const Format kLine{"(I8, 1X, 'row of the listing', 40X, 'end')"};
  MemoryUnit m;
  std::string want;
  // 5000 records of 71 bytes each make about 355 KB, and text() must give them back in the order
  // they were written.
  for (int k = 0; k < 5000; ++k) {
    write(m, kLine, {Item(k)});
    // The expected number comes from an I8 render, with its end of line cut off by substr(0, 8).
    want += one("(I8)", Item(k)).substr(0, 8) + " row of the listing" + std::string(40, ' ') + "end\n";
  }
  EXPECT_EQ(m.text(), want);
}

}  // namespace
}  // namespace kx
