// Format templates: one renderer for every line written and one field reader
// for every line read.  A template is parsed once (construct a `Format`,
// normally as a function-local static at the call site) and reused.
#pragma once

#include <cstdint>
#include <initializer_list>
#include <memory>
#include <span>
#include <string>
#include <string_view>

namespace korvex::listing {

class OutUnit;

// One item handed to the renderer: an integer, a real, a text or a single
// character.  Doubles are refused on purpose: every real of this program is
// single precision and must not be promoted on its way to the page.  An item
// is two words, cheap to build and to copy; only the member of its kind is
// set.
struct Item {
  enum class Kind : std::uint8_t { Int, Real, Text, Char };
  union {
    std::int32_t i;
    float f;
    char ch;
    const char* text;  // Text: its first character
  };
  std::uint32_t len;  // Text: its length
  Kind kind;

  Item() : i(0), len(0), kind(Kind::Int) {}
  Item(std::int32_t v) : i(v), len(0), kind(Kind::Int) {}
  Item(float v) : f(v), len(0), kind(Kind::Real) {}
  Item(std::string_view v) : text(v.data()), len(text_length(v.size())), kind(Kind::Text) {}
  Item(const char* v) : Item(std::string_view(v)) {}
  Item(const std::string& v) : Item(std::string_view(v)) {}
  Item(char c) : ch(c), len(0), kind(Kind::Char) {}
  Item(double) = delete;
  Item(bool) = delete;
  Item(long) = delete;

  std::string_view str() const { return {text, len}; }

 private:
  static std::uint32_t text_length(std::size_t n) {
    if (n > 0xFFFFFFFFu) [[unlikely]]
      too_long();
    return static_cast<std::uint32_t>(n);
  }
  [[noreturn]] static void too_long();
};
static_assert(sizeof(Item) <= 16);

// A fixed-capacity item list for statements with many items (arrays of
// characters, rows of tables).  Lives on the stack.
class Items {
 public:
  static constexpr int kCapacity = 160;
  Items() {}
  Items(const Items&) = delete;
  Items& operator=(const Items&) = delete;
  Items& add(const Item& it) {
    if (n_ >= kCapacity) [[unlikely]]
      too_many();
    std::construct_at(&buf_.v[n_++], it);
    return *this;
  }
  Items& operator<<(const Item& it) { return add(it); }
  // Each character of `text` as its own item (for 75A1, 20A4 style fields
  // the caller decides how to split; this is the one-character form).
  Items& each_char(std::string_view text);
  // Consecutive groups of `width` characters (20A4 over an 80-character text).
  Items& groups(std::string_view text, int width);
  Items& reals(const float* v, int n);
  std::span<const Item> span() const { return {buf_.v, static_cast<std::size_t>(n_)}; }

 private:
  [[noreturn]] static void too_many();
  // Items are written as they are added; the rest stays raw.
  union Storage {
    Storage() {}
    Item v[kCapacity];
  } buf_;
  int n_ = 0;
};

struct FormatImpl;

// A parsed template.  Constructing it from malformed text throws
// std::logic_error (a programming error, caught by the tests).
class Format {
 public:
  explicit Format(std::string_view text);
  ~Format();
  Format(const Format&) = delete;
  Format& operator=(const Format&) = delete;
  const FormatImpl& impl() const { return *impl_; }
  std::string_view text() const { return text_; }

 private:
  std::string text_;
  std::unique_ptr<FormatImpl> impl_;
};

// Render `items` with `fmt` onto `unit` (one or more records).
void write(OutUnit& unit, const Format& fmt, std::span<const Item> items);
void write(OutUnit& unit, const Format& fmt, std::initializer_list<Item> items);
inline void write(OutUnit& unit, const Format& fmt, const Items& items) { write(unit, fmt, items.span()); }

// Render once and write the same records on `first` and then on `second`.
void write_both(OutUnit& first, OutUnit& second, const Format& fmt, std::span<const Item> items);

// The general renderer, a step-by-step walk over the template.  write() takes
// a precompiled route for most templates and must give the same bytes; this
// one is kept as its reference (for the tests) and for the templates the
// precompiled route does not cover.
void write_generic(OutUnit& unit, const Format& fmt, std::span<const Item> items);

// Render into a string (records separated and ended by '\n'); for internal
// files such as the date and time texts and for tests.
std::string render(const Format& fmt, std::span<const Item> items);
std::string render(const Format& fmt, std::initializer_list<Item> items);

// A destination for one item read from a record.
struct Slot {
  enum class Kind : std::uint8_t { Int, Real, Text };
  union {
    std::int32_t* i;
    float* f;
    char* text;  // fixed-length character item of `len` characters
  };
  int len = 0;
  Kind kind;

  Slot() : i(nullptr), kind(Kind::Int) {}
  Slot(std::int32_t* p) : i(p), kind(Kind::Int) {}
  Slot(float* p) : f(p), kind(Kind::Real) {}
  Slot(char* p, int n) : text(p), len(n), kind(Kind::Text) {}
};

// Read one record `line` (without its end of line) with `fmt` into `slots`.
// Returns false on a conversion failure; slots may then be partly written.
bool read(std::string_view line, const Format& fmt, std::span<const Slot> slots);
bool read(std::string_view line, const Format& fmt, std::initializer_list<Slot> slots);

}  // namespace korvex::listing
