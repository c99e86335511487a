// write() renders most templates through their compiled record images; the
// general walk (write_generic) is the reference.  Both must give the same
// bytes for every template of the program and for templates built to reach
// the corners of the compiled form, with item lists of every length.

#include <gtest/gtest.h>

#include <bit>
#include <cstdint>
#include <limits>
#include <random>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

#include "report/format.h"
#include "report/unit.h"
#include "tests/listing/report/program_templates.h"

namespace kx {
namespace {

using namespace korvex::listing;

// Templates that reach what the program's own do not: A without width in
// the middle of a record and after X, X at the ends of records and before
// slashes, reversion inside a record and to nested groups, Iw.m, d = 0,
// fields too wide for the whole-number path, '$'; narrow number fields right
// after text, at the start of a record and side by side (where a short
// number may or may not be written with the blanks in front of it), and
// rows of A1 fields between other fields.
const char* const kCornerTemplates[] = {
    "('x', I2, I1, 3I2, 'y', I3, 2X, I1)",
    "('(', 3(F5.2), ')', F4.1, 1X, F3.1, F6.0, 2X, F2.0, 3F4.2)",
    "(A1, A1, 'z', 3A1, 1X, 2(A1), I1, 4A1, A2, 2(A1, 1X))",
    "(I2/F5.2, 3(1X, I3), 'k', F4.1/I1, I2.1, 2I3)",
    "(A, 3X, I2, 2X)",
    "(2X, A, 3X)",
    "(3X, A/2X, A, A, 4X)",
    "('<', A, '>', 2X, A3, 1X, I4.2, 3X)",
    "(I3, 2(F6.2, 2X, A))",
    "('x', 3X/ 2X, I2, 3X)",
    "(3X, I2)",
    "(I2, 3X, $)",
    "('a', $, I3, 2X)",
    "(I2, 2X, 'h', 2(I3, 2X, 'k', 3X), 4X)",
    "(1X, I2/ 3(2X, F5.1, 1X), 2X)",
    "(I1, 2(I2, 2(F4.1, 1X)), 3X)",
    "(2X, 3(A2, 1X))",
    "(F20.5, F30.10, F25.12, F21.3, F13.12)",
    "(I11.11, 1X, I11, 1X, I1, I3.3, 1X, I5.0)",
    "(F4.0, F2.0, F1.0, F3.1, F3.2, F2.1)",
    "(F5.2, 2X, F6.3, F9.3, F12.6, F16.12)",
    "(A1, A4, A12, A40)",
    "(3/, I2, 2X/ 2/ 'q', 3X)",
    "(4X, 2('ab', 1X), I2, 2X, 'c', 5X, 2(/))",
};

// The kinds of the fields that items 1, 2, ... meet, found through the
// general walk's own complaints, up to `limit` items or until the template
// takes no more.
std::vector<Item::Kind> field_kinds(const Format& fmt, std::size_t limit) {
  std::vector<Item> probe;
  std::vector<Item::Kind> kinds;
  while (kinds.size() < limit) {
    probe.push_back(Item(std::int32_t{0}));
    Item::Kind kind = Item::Kind::Int;
    try {
      MemoryUnit m;
      write_generic(m, fmt, probe);
    } catch (const std::logic_error& e) {
      std::string_view why = e.what();
      if (why.find("real expected") != std::string_view::npos) {
        kind = Item::Kind::Real;
      } else if (why.find("text expected") != std::string_view::npos) {
        kind = Item::Kind::Text;
      } else {
        break;  // no field left for it
      }
    }
    kinds.push_back(kind);
    probe.back() = kind == Item::Kind::Real ? Item(0.0f) : kind == Item::Kind::Text ? Item("") : probe.back();
  }
  return kinds;
}

class Random {
 public:
  explicit Random(std::uint64_t seed) : g_(seed) {}
  std::uint32_t below(std::uint32_t n) { return static_cast<std::uint32_t>(g_() % n); }

  std::int32_t integer() {
    switch (below(6)) {
      case 0: return static_cast<std::int32_t>(below(200)) - 100;
      case 1: return static_cast<std::int32_t>(below(100000)) - 50000;
      case 2: return std::bit_cast<std::int32_t>(static_cast<std::uint32_t>(g_()));
      case 3: {
        const std::int32_t edges[] = {0, 9, 10, 99, 100, -9, -10, -99, -100, 999999999, 1000000000, -1000000000,
                                      std::numeric_limits<std::int32_t>::max(),
                                      std::numeric_limits<std::int32_t>::min()};
        return edges[below(sizeof edges / sizeof edges[0])];
      }
      default: return static_cast<std::int32_t>(below(20));
    }
  }

  float real() {
    switch (below(10)) {
      case 0: {  // specials
        const float specials[] = {0.0f, -0.0f, std::numeric_limits<float>::quiet_NaN(),
                                  std::numeric_limits<float>::infinity(), -std::numeric_limits<float>::infinity(),
                                  std::numeric_limits<float>::max(), -std::numeric_limits<float>::denorm_min(),
                                  std::numeric_limits<float>::min(), 1e-30f, -1e-7f};
        return specials[below(sizeof specials / sizeof specials[0])];
      }
      case 1:  // exact ties at several decimals
        return static_cast<float>(static_cast<std::int32_t>(below(20000)) - 10000) / static_cast<float>(1 << below(8));
      case 2:  // any bit pattern
        return std::bit_cast<float>(static_cast<std::uint32_t>(g_()));
      case 3:  // large
        return sign() * uniform() * 1e6f * static_cast<float>(1 + below(100000));
      case 4:  // small
        return sign() * uniform() * 1e-3f;
      case 5:  // just below or above the next multiple of a decimal unit
        return std::nextafter(static_cast<float>(below(2000)) * 0.005f, sign() * 1e9f);
      default:  // the program's range
        return sign() * uniform() * static_cast<float>(1 + below(1000));
    }
  }

  Item text() {
    static const std::string_view pool =
        "ABCDEFGHIJKLMNOPQRSTUVWXYZ abcdefghijklmnopqrstuvwxyz 0123456789 .,;:-=*'\"()[]<>/";
    if (below(4) == 0) return Item(pool[below(static_cast<std::uint32_t>(pool.size()))]);
    const std::uint32_t len = below(4) == 0 ? below(60) : below(6);
    return Item(pool.substr(below(static_cast<std::uint32_t>(pool.size() - len + 1)), len));
  }

  Item item(Item::Kind kind) {
    switch (kind) {
      case Item::Kind::Int: return Item(integer());
      case Item::Kind::Real: return Item(real());
      default: return text();
    }
  }

 private:
  float sign() { return below(2) ? 1.0f : -1.0f; }
  float uniform() { return static_cast<float>(g_() >> 40) * 0x1.0p-24f; }
  std::mt19937_64 g_;
};

struct Rendered {
  std::string text;
  bool open_line = false;
  std::string error;  // what a logic_error said, if one was raised
};

template <typename Writer>
Rendered render_with(Writer writer, const Format& fmt, const std::vector<Item>& items) {
  MemoryUnit m;
  m.buffer().append("earlier record\n");  // text already waiting in the unit
  Rendered r;
  try {
    writer(m, fmt, std::span<const Item>(items));
  } catch (const std::logic_error& e) {
    r.error = e.what();
  }
  r.open_line = m.open_line;
  r.text = m.text();
  return r;
}

void expect_same(const Format& fmt, const std::vector<Item>& items) {
  const Rendered fast = render_with(
      [](OutUnit& u, const Format& f, std::span<const Item> it) { write(u, f, it); }, fmt, items);
  const Rendered ref = render_with(write_generic, fmt, items);
  ASSERT_EQ(fast.text, ref.text) << fmt.text() << " with " << items.size() << " items";
  ASSERT_EQ(fast.open_line, ref.open_line) << fmt.text();
  ASSERT_EQ(fast.error, ref.error) << fmt.text();
}

std::vector<std::string> all_templates() {
  std::vector<std::string> all = test::program_templates();
  all.insert(all.end(), std::begin(kCornerTemplates), std::end(kCornerTemplates));
  return all;
}

TEST(FormatCompiled, SameBytesAsTheGeneralWalkForEveryLength) {
  Random rnd(20240617);
  for (const std::string& text : all_templates()) {
    const Format fmt(text);
    // Past the fields of the first pass: reversion, or the complaint that
    // items are left over.
    std::vector<Item::Kind> kinds = field_kinds(fmt, 170);
    const std::size_t longest = kinds.size() + 2;
    if (kinds.size() < longest) kinds.resize(longest, Item::Kind::Int);
    for (std::size_t n = 0; n <= longest; ++n) {
      for (int rep = 0; rep < 6; ++rep) {
        std::vector<Item> items;
        for (std::size_t k = 0; k < n; ++k) items.push_back(rnd.item(kinds[k]));
        expect_same(fmt, items);
        if (HasFatalFailure()) return;
      }
    }
  }
}

TEST(FormatCompiled, ManyValuesThroughEveryNumericField) {
  // One record of many numeric fields, filled again and again: the digit
  // and rounding code of both renderers over a wide spread of values.
  Random rnd(7);
  const char* const texts[] = {
      "(1X, I2, 2X, F7.3, 3X, I2, 1X, 3I4, 2X, 3I4, 4X, I2, 4X,    F5.3, 3X, 9(1X, F6.1))",
      "(F4.0, F2.0, F1.0, F3.1, F3.2, F2.1, F5.2, F6.3, F9.3, F10.4, F11.3, F12.6, F16.12, F20.5, F21.3)",
      "(I1, I2, I3, I4, I5, I6, I7, I8, I9, I10, I11, I2.2, I4.3, I11.10, I12.11)",
  };
  for (const char* text : texts) {
    const Format fmt(text);
    const std::vector<Item::Kind> kinds = field_kinds(fmt, 40);
    for (int rep = 0; rep < 3000; ++rep) {
      std::vector<Item> items;
      for (Item::Kind kind : kinds) items.push_back(rnd.item(kind));
      expect_same(fmt, items);
      if (HasFatalFailure()) return;
    }
  }
}

TEST(FormatCompiled, ItemOfTheWrongKindLeavesWhatTheGeneralWalkLeaves) {
  // The complaint, and the unit's text after it, are those of the general
  // walk wherever the wrong item stands (first pass or after reversion).
  Random rnd(99);
  for (const std::string& text : all_templates()) {
    const Format fmt(text);
    const std::vector<Item::Kind> kinds = field_kinds(fmt, 60);
    for (std::size_t bad = 0; bad < kinds.size(); ++bad) {
      std::vector<Item> items;
      for (std::size_t k = 0; k < kinds.size(); ++k) {
        Item::Kind kind = kinds[k];
        if (k == bad) kind = kind == Item::Kind::Int ? Item::Kind::Real : Item::Kind::Int;
        items.push_back(rnd.item(kind));
      }
      const Rendered fast = render_with(
          [](OutUnit& u, const Format& f, std::span<const Item> it) { write(u, f, it); }, fmt, items);
      ASSERT_NE(fast.error.find("wrong kind"), std::string::npos) << text << " item " << bad;
      expect_same(fmt, items);
      if (HasFatalFailure()) return;
    }
  }
}

}  // namespace
}  // namespace kx
