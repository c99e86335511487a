// Format templates: parser, renderer and field reader.
//
// A template is parsed once into a flat program: groups and repeat counts are
// expanded, so that rendering is a straight walk over a short list of
// operations with one jump back (reversion) when items remain at the closing
// parenthesis.  Text runs are stored in one pool and adjacent runs merged.

#include "report/format.h"

#include <bit>
#include <cfloat>
#include <charconv>
#include <cmath>
#include <cstring>
#include <limits>
#include <stdexcept>
#include <string>
#include <system_error>
#include <vector>

#include "report/unit.h"

namespace kx {

namespace {

enum class Op : std::uint8_t { Int, Real, Alpha, Skip, Slash, Text, Dollar };

// One operation of a parsed template.
struct Step {
  Op op;
  bool has_min = false;   // Iw.m
  std::int32_t w = 0;     // field width; 0 for A without width; blanks for Skip
  std::int32_t d = 0;     // decimals for F, minimum digits for I
  std::uint32_t off = 0;  // Text: position in the pool
  std::uint32_t len = 0;  // Text: length
};

constexpr std::int32_t kMaxWidth = 255;
// Compiled record images are copied in blocks of this many characters.
constexpr std::size_t kBlock = 32;
constexpr std::int32_t kMaxDecimals = 200;
constexpr std::size_t kMaxSteps = 1 << 16;

[[noreturn]] void bad_template(std::string_view text, std::size_t at, const char* why) {
  std::string msg = "malformed format template (";
  msg += why;
  msg += " at position ";
  msg += std::to_string(at + 1);
  msg += "): ";
  msg += text;
  throw std::logic_error(msg);
}

// The compiled form of a template, for rendering without walking the steps.
// The records are laid out once as an image: all text and X blanks in place,
// every field as blanks, each record ended by its end of line.  A field of
// fixed width is a slot in the image; an A field without width (its width is
// the item's) ends a piece, so that a pass over the template is one or more
// pieces.  Rendering a piece whose fields all have items is one copy of the
// image and the fields filled in place.
enum class Fill : std::uint8_t { Int, IntMin, Real0, Real1, Real2, Real3, Real4, Real, Alpha };

struct FieldSlot {
  Fill fill;
  std::uint8_t w = 0;
  std::uint8_t d = 0;      // decimals for F; minimum digits for Iw.m, else 0
  std::uint32_t off = 0;   // position in the piece
  std::uint32_t cut = 0;   // length of the piece written when the items end here
  // For I (no minimum) and F of at most 4 decimals, by sign (0 = plus): the
  // whole part must stay below lim to fit; `bare` when it then fits only
  // without the zero before the point.
  std::uint64_t lim[2] = {0, 0};
  bool bare[2] = {false, false};
};

struct Piece {
  std::uint32_t image = 0;  // position of the image in the pool
  std::uint32_t len = 0;    // image length when every field has its item
  std::uint32_t first = 0;  // first slot
  std::uint32_t fixed = 0;  // slots of fixed width
  std::uint32_t need = 0;   // items taken by the piece (slots and the open A)
  std::uint32_t open_cut = 0;  // length written when the items end at the open A
  bool open = false;        // ends in an A field without width
};

struct Compiled {
  std::vector<Piece> pieces;  // first pass, then from the reversion point
  std::vector<FieldSlot> slots;
  std::string pool;
  std::uint32_t again = 0;    // first piece after reversion
  std::size_t fields = 0;     // fields of the first pass
};

}  // namespace

struct FormatImpl {
  std::vector<Step> steps;
  std::string pool;
  std::size_t revert = 0;  // where output restarts when items remain
  bool data_after_revert = false;
  bool compiled = false;   // `fast` is usable
  Compiled fast;
};

namespace {

char upper(char c) { return (c >= 'a' && c <= 'z') ? static_cast<char>(c - 'a' + 'A') : c; }
bool is_digit(char c) { return c >= '0' && c <= '9'; }

// Recursive-descent parser producing the expanded program.  Blanks outside
// quoted and Hollerith text are skipped.
class Parser {
 public:
  explicit Parser(std::string_view text) : t_(text) {}

  void parse(FormatImpl& out) {
    skip_blanks();
    if (!eat('(')) fail("expected '('");
    std::vector<Step> steps;
    std::string pool;
    std::size_t revert = 0;
    list(steps, pool, 1, &revert);
    if (!eat(')')) fail("expected ')'");
    skip_blanks();
    if (p_ != t_.size()) fail("text after the closing parenthesis");
    compact(steps, pool, revert, out);
  }

 private:
  [[noreturn]] void fail(const char* why) { bad_template(t_, p_, why); }

  void skip_blanks() {
    while (p_ < t_.size() && (t_[p_] == ' ' || t_[p_] == '\t')) ++p_;
  }
  bool peek(char c) {
    skip_blanks();
    return p_ < t_.size() && upper(t_[p_]) == c;
  }
  bool eat(char c) {
    if (!peek(c)) return false;
    ++p_;
    return true;
  }
  // An unsigned number; -1 when none.
  std::int64_t number() {
    skip_blanks();
    if (p_ >= t_.size() || !is_digit(t_[p_])) return -1;
    std::int64_t v = 0;
    while (p_ < t_.size() && is_digit(t_[p_])) {
      v = v * 10 + (t_[p_] - '0');
      if (v > 1000000) fail("number too large");
      ++p_;
    }
    return v;
  }
  std::int32_t width(const char* what) {
    std::int64_t w = number();
    if (w < 1) fail(what);
    if (w > kMaxWidth) fail("field too wide");
    return static_cast<std::int32_t>(w);
  }

  static void push(std::vector<Step>& steps, const Step& s) {
    if (steps.size() >= kMaxSteps) throw std::logic_error("format template too long after expansion");
    steps.push_back(s);
  }
  static void push_text(std::vector<Step>& steps, std::string& pool, std::string_view s) {
    Step st{Op::Text};
    st.off = static_cast<std::uint32_t>(pool.size());
    st.len = static_cast<std::uint32_t>(s.size());
    pool.append(s);
    push(steps, st);
  }

  // A list of items up to (not including) the closing parenthesis.
  void list(std::vector<Step>& steps, std::string& pool, int depth, std::size_t* revert) {
    bool first = true;
    bool after_comma = false;
    while (true) {
      skip_blanks();
      if (p_ >= t_.size()) fail("missing ')'");
      char c = t_[p_];
      if (c == ')') {
        if (first) fail("empty group");
        if (after_comma) fail("comma before ')'");
        return;
      }
      if (c == ',') {
        if (first || after_comma) fail("misplaced comma");
        ++p_;
        after_comma = true;
        continue;
      }
      item(steps, pool, depth, revert);
      first = false;
      after_comma = false;
    }
  }

  void item(std::vector<Step>& steps, std::string& pool, int depth, std::size_t* revert) {
    skip_blanks();
    std::size_t start = p_;
    char c = t_[p_];
    if (c == '\'') {
      ++p_;
      std::string s;
      while (true) {
        if (p_ >= t_.size()) fail("unterminated quoted text");
        if (t_[p_] == '\'') {
          if (p_ + 1 < t_.size() && t_[p_ + 1] == '\'') {
            s.push_back('\'');
            p_ += 2;
            continue;
          }
          ++p_;
          break;
        }
        s.push_back(t_[p_++]);
      }
      push_text(steps, pool, s);
      return;
    }
    if (c == '/') {
      ++p_;
      push(steps, Step{Op::Slash});
      return;
    }
    if (c == '$') {
      ++p_;
      push(steps, Step{Op::Dollar});
      return;
    }
    std::int64_t count = number();
    if (count == 0) fail("zero repeat count");
    bool counted = count > 0;
    if (!counted) count = 1;
    skip_blanks();
    if (p_ >= t_.size()) fail("unexpected end");
    char k = upper(t_[p_]);
    if (k == '(') {
      ++p_;
      std::size_t group_start = steps.size();
      std::vector<Step> body;
      list(body, pool, depth + 1, nullptr);
      ++p_;  // ')'
      if (depth == 1 && revert) *revert = group_start;
      for (std::int64_t r = 0; r < count; ++r)
        for (const Step& s : body) push(steps, s);
      return;
    }
    ++p_;
    switch (k) {
      case 'H': {
        if (!counted) fail("H without a count");
        if (p_ + static_cast<std::size_t>(count) > t_.size()) fail("Hollerith text runs past the end");
        push_text(steps, pool, t_.substr(p_, static_cast<std::size_t>(count)));
        p_ += static_cast<std::size_t>(count);
        return;
      }
      case 'X': {
        Step s{Op::Skip};
        s.w = static_cast<std::int32_t>(count);
        push(steps, s);
        return;
      }
      case '/': {
        for (std::int64_t r = 0; r < count; ++r) push(steps, Step{Op::Slash});
        return;
      }
      case 'I': {
        Step s{Op::Int};
        s.w = width("I needs a width");
        if (eat('.')) {
          std::int64_t m = number();
          if (m < 0) fail("I needs digits after '.'");
          if (m > s.w) fail("minimum digits exceed the width");
          s.has_min = true;
          s.d = static_cast<std::int32_t>(m);
        }
        for (std::int64_t r = 0; r < count; ++r) push(steps, s);
        return;
      }
      case 'F': {
        Step s{Op::Real};
        s.w = width("F needs a width");
        if (!eat('.')) fail("F needs '.d'");
        std::int64_t d = number();
        if (d < 0) fail("F needs decimals");
        if (d > kMaxDecimals || d >= s.w) fail("too many decimals for the width");
        s.d = static_cast<std::int32_t>(d);
        for (std::int64_t r = 0; r < count; ++r) push(steps, s);
        return;
      }
      case 'A': {
        Step s{Op::Alpha};
        std::int64_t w = number();
        if (w == 0) fail("zero width");
        if (w > kMaxWidth) fail("field too wide");
        s.w = w < 0 ? 0 : static_cast<std::int32_t>(w);
        for (std::int64_t r = 0; r < count; ++r) push(steps, s);
        return;
      }
      default:
        p_ = start;
        fail("unknown descriptor");
    }
  }

  // Merge adjacent text runs and blanks that are directly followed by text
  // (such blanks are always written), never across the reversion point.
  static void compact(const std::vector<Step>& in, const std::string& pool, std::size_t revert,
                      FormatImpl& out) {
    out.steps.clear();
    out.pool.clear();
    out.revert = 0;
    for (std::size_t i = 0; i < in.size(); ++i) {
      Step s = in[i];
      if (i == revert) out.revert = out.steps.size();
      bool mergeable = !out.steps.empty() && out.steps.back().op == Op::Text && i != revert;
      if (s.op == Op::Skip && i + 1 < in.size() && in[i + 1].op == Op::Text && i + 1 != revert) {
        // becomes text of blanks
        if (mergeable) {
          out.pool.append(static_cast<std::size_t>(s.w), ' ');
          out.steps.back().len += static_cast<std::uint32_t>(s.w);
        } else {
          Step t{Op::Text};
          t.off = static_cast<std::uint32_t>(out.pool.size());
          t.len = static_cast<std::uint32_t>(s.w);
          out.pool.append(static_cast<std::size_t>(s.w), ' ');
          out.steps.push_back(t);
        }
        continue;
      }
      if (s.op == Op::Text) {
        std::string_view txt(pool.data() + s.off, s.len);
        if (mergeable) {
          out.pool.append(txt);
          out.steps.back().len += s.len;
        } else {
          s.off = static_cast<std::uint32_t>(out.pool.size());
          out.pool.append(txt);
          out.steps.push_back(s);
        }
        continue;
      }
      out.steps.push_back(s);
    }
    if (revert >= in.size()) out.revert = 0;
    out.data_after_revert = false;
    for (std::size_t i = out.revert; i < out.steps.size(); ++i) {
      Op o = out.steps[i].op;
      if (o == Op::Int || o == Op::Real || o == Op::Alpha) out.data_after_revert = true;
    }
  }

  std::string_view t_;
  std::size_t p_ = 0;
};

[[noreturn]] void wrong_kind(const Format& fmt, const char* want) {
  std::string msg = "format item of the wrong kind (";
  msg += want;
  msg += " expected): ";
  msg += fmt.text();
  throw std::logic_error(msg);
}

// Each fill_* writes exactly s.w characters at p.
void fill_stars(char* p, std::int32_t w) { std::memset(p, '*', static_cast<std::size_t>(w)); }

void fill_right(char* p, std::int32_t w, std::string_view text) {
  std::size_t pad = static_cast<std::size_t>(w) - text.size();
  std::memset(p, ' ', pad);
  if (!text.empty()) std::memcpy(p + pad, text.data(), text.size());
}

void fill_int(char* p, const Step& s, std::int32_t v) {
  // Digits from the right; at most ten of them and a sign.
  char buf[16];
  char* e = buf + sizeof buf;
  char* b = e;
  std::uint32_t mag = v < 0 ? 0u - static_cast<std::uint32_t>(v) : static_cast<std::uint32_t>(v);
  do {
    *--b = static_cast<char>('0' + mag % 10u);
    mag /= 10u;
  } while (mag != 0);
  std::int32_t ndig = static_cast<std::int32_t>(e - b);
  std::int32_t zeros = s.has_min && s.d > ndig ? s.d - ndig : 0;
  std::int32_t total = (v < 0 ? 1 : 0) + zeros + ndig;
  if (total > s.w) return fill_stars(p, s.w);
  char* q = p + s.w;
  while (b != e) *--q = *--e;
  for (std::int32_t z = 0; z < zeros; ++z) *--q = '0';
  if (v < 0) *--q = '-';
  while (q != p) *--q = ' ';
}

// A real with d decimals from the whole number q = |v| * 10^d, written from
// the right into the w positions at p.  False when it does not fit.
bool place_fixed(char* p, std::int32_t w, std::int32_t d, std::uint64_t q, bool neg) {
  char buf[48];
  char* e = buf + sizeof buf;
  char* b = e;
  if (d == 0) *--b = '.';
  for (std::int32_t k = 0; k < d; ++k) {
    *--b = static_cast<char>('0' + q % 10u);
    q /= 10u;
  }
  if (d > 0) *--b = '.';
  const bool lead_zero = q == 0;
  do {
    *--b = static_cast<char>('0' + q % 10u);
    q /= 10u;
  } while (q != 0);
  std::int32_t total = static_cast<std::int32_t>(e - b) + (neg ? 1 : 0);
  // The zero before the point only where the width allows it.
  if (total > w && lead_zero) {
    ++b;
    --total;
  }
  if (total > w) return false;
  char* t = p + w;
  while (b != e) *--t = *--e;
  if (neg) *--t = '-';
  while (t != p) *--t = ' ';
  return true;
}

// |v| * 10^d rounded to a whole number (to nearest, exact ties to even),
// for fields of at most 12 decimals and 20 positions; false when the value
// is too large for such a field.
inline bool scaled_whole(float v, std::int32_t d, std::uint64_t& q) {
  static constexpr std::uint64_t kPow10[13] = {
      1ull,        10ull,        100ull,        1000ull,        10000ull,        100000ull,       1000000ull,
      10000000ull, 100000000ull, 1000000000ull, 10000000000ull, 100000000000ull, 1000000000000ull};
  std::uint32_t bits = std::bit_cast<std::uint32_t>(v) & 0x7FFFFFFFu;
  std::uint32_t be = bits >> 23;
  std::uint64_t m = bits & 0x7FFFFFu;
  int e = -149;
  if (be != 0) {
    m |= 0x800000u;
    e = static_cast<int>(be) - 150;
  }
  std::uint64_t n = m * kPow10[d];
  if (e >= 0) {
    if (e >= 64 || n > (~0ull >> e)) return false;
    q = n << e;
    return true;
  }
  int sh = -e;
  if (sh > 64) {
    q = 0;
  } else if (sh == 64) {
    q = n > (1ull << 63) ? 1 : 0;
  } else {
    q = n >> sh;
    std::uint64_t rem = n & ((1ull << sh) - 1);
    std::uint64_t half = 1ull << (sh - 1);
    if (rem > half || (rem == half && (q & 1))) ++q;
  }
  return true;
}

// |v| rounded to `d` decimals by the library's fixed conversion of the
// (exact) double, for fields too wide for the whole-number path.
char* fixed_digits(float v, std::int32_t d, char* buf, char* limit) {
  double a = std::fabs(static_cast<double>(v));
  return std::to_chars(buf, limit, a, std::chars_format::fixed, d).ptr;
}

void fill_real(char* p, const Step& s, float v) {
  if (std::isnan(v)) {
    if (s.w < 3) return fill_stars(p, s.w);
    return fill_right(p, s.w, "NaN");
  }
  bool neg = std::signbit(v);
  if (std::isinf(v)) {
    std::string_view full = neg ? "-Infinity" : "Infinity";
    std::string_view brief = neg ? "-Inf" : "Inf";
    if (static_cast<std::size_t>(s.w) >= full.size()) return fill_right(p, s.w, full);
    if (static_cast<std::size_t>(s.w) >= brief.size()) return fill_right(p, s.w, brief);
    return fill_stars(p, s.w);
  }
  if (s.d <= 12 && s.w <= 20) {
    std::uint64_t q;
    if (!scaled_whole(v, s.d, q) || !place_fixed(p, s.w, s.d, q, neg)) fill_stars(p, s.w);
    return;
  }
  char buf[64 + kMaxDecimals];
  char* end = fixed_digits(v, s.d, buf, buf + sizeof buf - 1);
  if (!end) return fill_stars(p, s.w);
  if (s.d == 0) *end++ = '.';
  const char* body = buf;
  std::int32_t len = static_cast<std::int32_t>(end - buf);
  std::int32_t total = len + (neg ? 1 : 0);
  // The zero before the point only where the width allows it.
  if (total > s.w && body[0] == '0' && body[1] == '.') {
    ++body;
    --len;
    --total;
  }
  if (total > s.w) return fill_stars(p, s.w);
  std::size_t pad = static_cast<std::size_t>(s.w - total);
  std::memset(p, ' ', pad);
  p += pad;
  if (neg) *p++ = '-';
  std::memcpy(p, body, static_cast<std::size_t>(len));
}

// Aw: right-justified when shorter, the leftmost w characters when longer.
void fill_alpha(char* p, const Step& s, std::string_view text) {
  if (text.size() >= static_cast<std::size_t>(s.w)) {
    std::memcpy(p, text.data(), static_cast<std::size_t>(s.w));
  } else {
    fill_right(p, s.w, text);
  }
}

// Powers of ten that fit in 64 bits.
constexpr std::uint64_t kTens[20] = {1ull,
                                     10ull,
                                     100ull,
                                     1000ull,
                                     10000ull,
                                     100000ull,
                                     1000000ull,
                                     10000000ull,
                                     100000000ull,
                                     1000000000ull,
                                     10000000000ull,
                                     100000000000ull,
                                     1000000000000ull,
                                     10000000000000ull,
                                     100000000000000ull,
                                     1000000000000000ull,
                                     10000000000000000ull,
                                     100000000000000000ull,
                                     1000000000000000000ull,
                                     10000000000000000000ull};

// ---------------------------------------------------------------- compiling

// Lays out steps [from, to) as pieces appended to `c`.  False when the steps
// hold something the compiled form does not cover ('$', fields too wide for
// a slot).
bool compile_range(const FormatImpl& f, std::size_t from, std::size_t to, Compiled& c) {
  std::string img;
  std::size_t content = 0;  // image length without pending X blanks
  std::size_t first = c.slots.size();
  auto close = [&](bool open) {
    Piece pc;
    pc.image = static_cast<std::uint32_t>(c.pool.size());
    pc.first = static_cast<std::uint32_t>(first);
    pc.fixed = static_cast<std::uint32_t>(c.slots.size() - first);
    pc.need = pc.fixed + (open ? 1u : 0u);
    pc.open = open;
    // Blanks from X are written only when something follows on the record.
    pc.len = static_cast<std::uint32_t>(open ? img.size() : content);
    pc.open_cut = static_cast<std::uint32_t>(content);
    c.pool.append(img, 0, pc.len);
    if (!open) {
      // The last piece ends the last record.
      c.pool.push_back('\n');
      ++pc.len;
    }
    c.pieces.push_back(pc);
    img.clear();
    content = 0;
    first = c.slots.size();
  };
  for (std::size_t i = from; i < to; ++i) {
    const Step& s = f.steps[i];
    switch (s.op) {
      case Op::Text:
        img.append(f.pool, s.off, s.len);
        content = img.size();
        break;
      case Op::Skip:
        img.append(static_cast<std::size_t>(s.w), ' ');
        break;
      case Op::Int:
      case Op::Real:
      case Op::Alpha: {
        if (s.op == Op::Alpha && s.w == 0) {
          close(true);
          break;
        }
        FieldSlot slot;
        if (s.op == Op::Int) {
          slot.fill = s.has_min ? Fill::IntMin : Fill::Int;
        } else if (s.op == Op::Alpha) {
          slot.fill = Fill::Alpha;
        } else if (s.d <= 4 && s.w <= 20) {
          slot.fill = static_cast<Fill>(static_cast<int>(Fill::Real0) + s.d);
        } else {
          slot.fill = Fill::Real;
        }
        slot.w = static_cast<std::uint8_t>(s.w);
        slot.d = static_cast<std::uint8_t>(s.op == Op::Int && !s.has_min ? 0 : s.d);
        for (int neg = 0; neg < 2; ++neg) {
          // Positions left for the digits of the whole part.
          const int room = s.w - neg - (s.op == Op::Real ? 1 + s.d : 0);
          slot.lim[neg] = room < 0 ? 0 : room == 0 ? 1 : room < 20 ? kTens[room] : ~0ull;
          slot.bare[neg] = room == 0 && s.op == Op::Real;
        }
        slot.off = static_cast<std::uint32_t>(img.size());
        slot.cut = static_cast<std::uint32_t>(content);
        if (s.w > 255 || s.d > 255) return false;
        c.slots.push_back(slot);
        img.append(static_cast<std::size_t>(s.w), ' ');
        content = img.size();
        break;
      }
      case Op::Slash:
        // Records follow one another within a piece: a field's cut still
        // ends the text where its items run out.
        img.resize(content);
        img.push_back('\n');
        content = img.size();
        break;
      case Op::Dollar:
        return false;
    }
  }
  close(false);
  return c.pool.size() < (std::size_t{1} << 31);
}

void compile(FormatImpl& f) {
  Compiled& c = f.fast;
  for (const Step& s : f.steps)
    if (s.op == Op::Int || s.op == Op::Real || s.op == Op::Alpha) ++c.fields;
  f.compiled = compile_range(f, 0, f.steps.size(), c);
  c.again = static_cast<std::uint32_t>(c.pieces.size());
  if (f.compiled && f.data_after_revert) f.compiled = compile_range(f, f.revert, f.steps.size(), c);
  if (!f.compiled) {
    c = Compiled{};
    return;
  }
  // Images are copied in whole blocks: the last one may read past its end.
  c.pool.append(kBlock, ' ');
}

// ---------------------------------------------------------------- filling in place

// These fill a field whose w positions already hold blanks, as the images
// give them, so that only the characters of the value are written.  Their
// results are those of the fill_* functions above.

constexpr char kPairs[] =
    "00010203040506070809101112131415161718192021222324252627282930313233343536373839"
    "40414243444546474849505152535455565758596061626364656667686970717273747576777879"
    "8081828384858687888990919293949596979899";


// Decimal digits of v (one for zero).
inline int digit_count(std::uint64_t v) {
  v |= 1u;
  const int t = (static_cast<int>(std::bit_width(v)) * 1233) >> 12;
  return t + 1 - (v < kTens[t] ? 1 : 0);
}

// The decimal digits of v, ending just before e.
template <typename U>
inline char* put_digits(char* e, U v) {
  while (v >= 100) {
    const unsigned r = static_cast<unsigned>(v % 100u);
    v /= 100u;
    e -= 2;
    std::memcpy(e, kPairs + 2 * r, 2);
  }
  if (v >= 10) {
    e -= 2;
    std::memcpy(e, kPairs + 2 * static_cast<unsigned>(v), 2);
  } else {
    *--e = static_cast<char>('0' + static_cast<unsigned>(v));
  }
  return e;
}

// Exactly n decimal digits of v (n >= 1, the leading ones zeros where v is
// shorter), ending just before e; returns v without them.
template <typename U>
inline U put_low_digits(char* e, U v, int n) {
  for (; n >= 2; n -= 2) {
    const unsigned r = static_cast<unsigned>(v % 100u);
    v /= 100u;
    e -= 2;
    std::memcpy(e, kPairs + 2 * r, 2);
  }
  if (n) {
    *--e = static_cast<char>('0' + static_cast<unsigned>(v % 10u));
    v /= 10u;
  }
  return v;
}

inline void stars(char* p, int w) {
  for (int k = 0; k < w; ++k) p[k] = '*';
}

// Iw: the digits and the sign where they fit in w positions.
inline void put_int_plain(char* p, const FieldSlot& s, std::int32_t v) {
  const bool neg = v < 0;
  const std::uint32_t mag = neg ? 0u - static_cast<std::uint32_t>(v) : static_cast<std::uint32_t>(v);
  if (mag >= s.lim[neg]) return stars(p, s.w);
  char* b = put_digits(p + s.w, mag);
  if (neg) b[-1] = '-';
}

// Iw.m
inline void put_int(char* p, const FieldSlot& s, std::int32_t v) {
  const std::uint32_t mag = v < 0 ? 0u - static_cast<std::uint32_t>(v) : static_cast<std::uint32_t>(v);
  const int nd = digit_count(mag);
  const int body = nd < s.d ? s.d : nd;
  if (body + (v < 0 ? 1 : 0) > s.w) return stars(p, s.w);
  char* e = p + s.w;
  char* b = put_digits(e, mag);
  if (body > nd)
    while (b > e - body) *--b = '0';
  if (v < 0) b[-1] = '-';
}

// d decimals, a point and the whole part from q = |v| * 10^d, written from
// the right end e.
template <typename U>
inline void put_fixed(char* e, U q, int d, bool whole, bool neg) {
  if (d) {
    q = put_low_digits(e, q, d);
    e -= d;
  }
  *--e = '.';
  if (whole) e = put_digits(e, q);
  if (neg) e[-1] = '-';
}

// Any real the paths below do not take: NaN, infinities, fields of more
// than 12 decimals or 20 positions, and values of more than ten digits.
[[gnu::noinline]] void put_real_rare(char* p, int w, int d, float v) {
  const std::uint32_t bits = std::bit_cast<std::uint32_t>(v);
  std::uint64_t q;
  if ((bits & 0x7F800000u) == 0x7F800000u || d > 12 || w > 20) {
    Step st{Op::Real};
    st.w = w;
    st.d = d;
    return fill_real(p, st, v);
  }
  if (!scaled_whole(v, d, q)) return stars(p, w);
  const bool neg = (bits >> 31) != 0;
  const int nd = digit_count(q);
  // Whole-part digits: a zero before the point where the whole part is zero,
  // but only where the width allows it.
  int whole = nd > d ? nd - d : 1;
  int total = whole + 1 + d + (neg ? 1 : 0);
  if (total > w && q < kTens[d]) {
    whole = 0;
    --total;
  }
  if (total > w) return stars(p, w);
  put_fixed(p + w, q, d, whole != 0, neg);
}

// A field of D decimals (known here, so that the divisions are by constants)
// from q = |v| * 10^D below 2^32.
template <int D>
inline void put_real_d(char* p, const FieldSlot& s, std::uint32_t q, bool neg) {
  constexpr std::uint32_t kUnit = static_cast<std::uint32_t>(kTens[D]);
  const std::uint32_t ip = q / kUnit;
  if (ip >= s.lim[neg]) return stars(p, s.w);
  const bool whole = !s.bare[neg];
  char* e = p + s.w;
  if constexpr (D > 0) {
    const std::uint32_t fp = q - ip * kUnit;
    if constexpr (D == 1) {
      *--e = static_cast<char>('0' + fp);
    } else if constexpr (D == 2) {
      e -= 2;
      std::memcpy(e, kPairs + 2 * fp, 2);
    } else {
      const std::uint32_t hi = fp / 100u, lo = fp - hi * 100u;
      e -= 2;
      std::memcpy(e, kPairs + 2 * lo, 2);
      if constexpr (D == 3) {
        *--e = static_cast<char>('0' + hi);
      } else {
        e -= 2;
        std::memcpy(e, kPairs + 2 * hi, 2);
      }
    }
  }
  *--e = '.';
  if (whole) e = put_digits(e, ip);
  if (neg) e[-1] = '-';
}

// A real in a field of at most 20 positions and D decimals.  |v| * 10^D is
// exact in double precision (24 bits times at most 10 significant bits of
// the power of ten); adding and taking away 2^52 rounds it to a whole number
// to nearest with exact ties to even, as scaled_whole() does.
static_assert(FLT_EVAL_METHOD == 0, "the rounding below needs double arithmetic without excess precision");
template <int D>
inline void put_real_fast(char* p, const FieldSlot& s, float v) {
  constexpr double kScale = static_cast<double>(kTens[D]);
  constexpr double kRound = 4503599627370496.0;  // 2^52
  const std::uint32_t bits = std::bit_cast<std::uint32_t>(v);
  const double x = std::fabs(static_cast<double>(v)) * kScale;
  // Whole numbers from 2^32 up (and NaN, infinities) take the general path.
  if (!(x < 4294967295.0)) return put_real_rare(p, s.w, D, v);
  const double r = (x + kRound) - kRound;
  put_real_d<D>(p, s, static_cast<std::uint32_t>(r), (bits >> 31) != 0);
}

inline void put_text(char* p, int w, std::string_view text) {
  const std::size_t n = text.size();
  if (n >= static_cast<std::size_t>(w))
    std::memcpy(p, text.data(), static_cast<std::size_t>(w));
  else if (n)
    std::memcpy(p + w - n, text.data(), n);
}

// Fills slot `s` of the image at p with `it`; false when the item is of the
// wrong kind.
inline bool fill_slot(char* p, const FieldSlot& s, const Item& it) {
  p += s.off;
  switch (s.fill) {
    case Fill::Int:
      if (it.kind != Item::Kind::Int) return false;
      put_int_plain(p, s, it.i);
      return true;
    case Fill::IntMin:
      if (it.kind != Item::Kind::Int) return false;
      put_int(p, s, it.i);
      return true;
    case Fill::Real0:
      if (it.kind != Item::Kind::Real) return false;
      put_real_fast<0>(p, s, it.f);
      return true;
    case Fill::Real1:
      if (it.kind != Item::Kind::Real) return false;
      put_real_fast<1>(p, s, it.f);
      return true;
    case Fill::Real2:
      if (it.kind != Item::Kind::Real) return false;
      put_real_fast<2>(p, s, it.f);
      return true;
    case Fill::Real3:
      if (it.kind != Item::Kind::Real) return false;
      put_real_fast<3>(p, s, it.f);
      return true;
    case Fill::Real4:
      if (it.kind != Item::Kind::Real) return false;
      put_real_fast<4>(p, s, it.f);
      return true;
    case Fill::Real:
      if (it.kind != Item::Kind::Real) return false;
      put_real_rare(p, s.w, s.d, it.f);
      return true;
    case Fill::Alpha:
      if (it.kind == Item::Kind::Char) {
        p[s.w - 1] = it.ch;
        return true;
      }
      if (it.kind != Item::Kind::Text) return false;
      put_text(p, s.w, it.str());
      return true;
  }
  __builtin_unreachable();
}

// An image of n characters copied in whole blocks: up to kBlock - 1
// characters past its end are read (the pool is padded) and written (the
// room asked for is larger).
inline void copy_blocks(char* d, const char* s, std::size_t n) {
  for (std::size_t k = 0; k < n; k += kBlock) std::memcpy(d + k, s + k, kBlock);
}

// Renders through the compiled pieces straight into the unit's buffer; false
// (with the buffer as it was found) when an item is of the wrong kind.
bool write_compiled(TextBuffer& out, const Compiled& c, const Item* it, const Item* end) {
  const std::size_t start = out.size();
  const Piece* pieces = c.pieces.data();
  const Piece* pc = pieces;
  const Piece* pe = pieces + c.again;
  const FieldSlot* slots = c.slots.data();
  const char* pool = c.pool.data();
  while (true) {
    for (; pc != pe; ++pc) {
      const std::size_t left = static_cast<std::size_t>(end - it);
      const FieldSlot* s = slots + pc->first;
      // When the items end inside this piece: its text up to the first
      // field without an item, and the end of the record.
      const bool last = left < pc->need;
      const std::size_t len = !last ? pc->len : left < pc->fixed ? s[left].cut : pc->open_cut;
      const std::size_t fields = !last ? pc->fixed : left;
      char* p = out.room(len + 1 + kBlock);
      copy_blocks(p, pool + pc->image, len);
      for (const FieldSlot* se = s + fields; s != se; ++s, ++it)
        if (!fill_slot(p, *s, *it)) goto wrong;
      if (last) [[unlikely]] {
        p[len] = '\n';
        out.commit(len + 1);
        return true;
      }
      out.commit(len);
      if (pc->open) {
        if (it->kind == Item::Kind::Text)
          out.append(it->text, it->len);
        else if (it->kind == Item::Kind::Char)
          out.push_back(it->ch);
        else
          goto wrong;
        ++it;
      }
    }
    if (it == end) break;
    pc = pieces + c.again;
    pe = pieces + c.pieces.size();
  }
  return true;
wrong:
  out.truncate(start);
  return false;
}

}  // namespace

// ---------------------------------------------------------------- Items

void Items::too_many() { throw std::logic_error("too many items in one statement"); }

void Item::too_long() { throw std::length_error("text item too long"); }

Items& Items::each_char(std::string_view text) {
  for (char c : text) add(Item(c));
  return *this;
}

Items& Items::groups(std::string_view text, int width) {
  if (width < 1) throw std::logic_error("group width must be positive");
  std::size_t w = static_cast<std::size_t>(width);
  for (std::size_t k = 0; k < text.size(); k += w) add(Item(text.substr(k, w)));
  return *this;
}

Items& Items::reals(const float* v, int n) {
  for (int k = 0; k < n; ++k) add(Item(v[k]));
  return *this;
}

// ---------------------------------------------------------------- Format

Format::Format(std::string_view text) : text_(text), impl_(std::make_unique<FormatImpl>()) {
  Parser(text_).parse(*impl_);
  compile(*impl_);
}

Format::~Format() = default;

// ---------------------------------------------------------------- writing

void write(OutUnit& unit, const Format& fmt, std::span<const Item> items) {
  const FormatImpl& f = fmt.impl();
  // More items than the first pass takes and no field to revert to is an
  // error that the general walk reports.
  if (f.compiled && (f.data_after_revert || items.size() <= f.fast.fields)) {
    unit.open_line = false;
    if (write_compiled(unit.buffer(), f.fast, items.data(), items.data() + items.size())) {
      unit.flush_if_full();
      return;
    }
  }
  write_generic(unit, fmt, items);
}

void write_generic(OutUnit& unit, const Format& fmt, std::span<const Item> items) {
  const FormatImpl& f = fmt.impl();
  TextBuffer& line = unit.buffer();
  const std::size_t n = items.size();
  std::size_t k = 0;
  std::int32_t pending = 0;  // blanks from X, written only if something follows
  bool dollar = false;
  unit.open_line = false;
  const Step* steps = f.steps.data();
  const std::size_t nsteps = f.steps.size();
  std::size_t pc = 0;
  while (true) {
    if (pc == nsteps) {
      if (k == n) break;
      if (!f.data_after_revert)
        throw std::logic_error("items left over and no field to take them: " + std::string(fmt.text()));
      unit.end_record();
      pending = 0;
      pc = f.revert;
      continue;
    }
    const Step& s = steps[pc];
    switch (s.op) {
      case Op::Int:
      case Op::Real:
      case Op::Alpha: {
        if (k == n) goto done;
        const Item& it = items[k++];
        std::string_view text;
        if (s.op == Op::Alpha) {
          if (it.kind == Item::Kind::Text) {
            text = it.str();
          } else if (it.kind == Item::Kind::Char) {
            text = std::string_view(&it.ch, 1);
          } else {
            wrong_kind(fmt, "text");
          }
        } else if (s.op == Op::Int ? it.kind != Item::Kind::Int : it.kind != Item::Kind::Real) {
          wrong_kind(fmt, s.op == Op::Int ? "integer" : "real");
        }
        if (pending) {
          std::memset(line.extend(static_cast<std::size_t>(pending)), ' ', static_cast<std::size_t>(pending));
          pending = 0;
        }
        std::size_t w = s.op == Op::Alpha && s.w == 0 ? text.size() : static_cast<std::size_t>(s.w);
        char* p = line.extend(w);
        if (s.op == Op::Int) {
          fill_int(p, s, it.i);
        } else if (s.op == Op::Real) {
          fill_real(p, s, it.f);
        } else if (s.w == 0) {
          if (!text.empty()) std::memcpy(p, text.data(), text.size());
        } else {
          fill_alpha(p, s, text);
        }
        break;
      }
      case Op::Skip:
        pending += s.w;
        break;
      case Op::Slash:
        pending = 0;
        unit.end_record();
        break;
      case Op::Text:
        if (pending) {
          std::memset(line.extend(static_cast<std::size_t>(pending)), ' ', static_cast<std::size_t>(pending));
          pending = 0;
        }
        line.append(f.pool.data() + s.off, s.len);
        break;
      case Op::Dollar:
        dollar = true;
        break;
    }
    ++pc;
  }
done:
  if (dollar) {
    unit.open_line = true;
  } else {
    unit.end_record();
  }
}

void write(OutUnit& unit, const Format& fmt, std::initializer_list<Item> items) {
  write(unit, fmt, std::span<const Item>(items.begin(), items.size()));
}

void write_both(OutUnit& first, OutUnit& second, const Format& fmt, std::span<const Item> items) {
  Mirror mirror(first, second);
  write(first, fmt, items);
  mirror.done();
}

std::string render(const Format& fmt, std::span<const Item> items) {
  MemoryUnit m;
  write(m, fmt, items);
  return m.text();
}

std::string render(const Format& fmt, std::initializer_list<Item> items) {
  return render(fmt, std::span<const Item>(items.begin(), items.size()));
}

// ---------------------------------------------------------------- reading

namespace {

// Integer field: blanks ignored, optional sign, digits; all blank is zero.
bool read_int(std::string_view field, std::int32_t& v) {
  std::int64_t acc = 0;
  bool neg = false, sign = false, digits = false;
  for (char c : field) {
    if (c == ' ') continue;
    if ((c == '+' || c == '-') && !sign && !digits) {
      sign = true;
      neg = c == '-';
      continue;
    }
    if (!is_digit(c)) return false;
    digits = true;
    acc = acc * 10 + (c - '0');
    if (acc > 2147483648LL) return false;
  }
  if (sign && !digits) return false;
  if (neg) acc = -acc;
  if (acc > std::numeric_limits<std::int32_t>::max()) return false;
  v = static_cast<std::int32_t>(acc);
  return true;
}

// Real field: blanks ignored; sign, digits with an optional point, optional
// exponent (E or D, then an optional sign and digits); without a point the
// last `d` digits are decimals.  The decimal text is converted to float once, correctly rounded.
bool read_real_general(std::string_view field, std::int32_t d, float& v);

// The usual real field: leading blanks, an optional sign and digits with at
// most one point up to the end of the field.  When the digits make a whole
// number of at most 2^24 and at most ten decimals, number and power of ten
// are both exact in single precision and their quotient is the correctly
// rounded value of the text.  False, with v untouched, for any other field.
inline bool read_real_plain(std::string_view field, std::int32_t d, float& v) {
  static constexpr float kTensF[11] = {1e0f, 1e1f, 1e2f, 1e3f, 1e4f, 1e5f, 1e6f, 1e7f, 1e8f, 1e9f, 1e10f};
  const char* c = field.data();
  const char* const e = c + field.size();
  while (c != e && *c == ' ') ++c;
  if (c == e) return false;
  const bool neg = *c == '-';
  if (neg || *c == '+') ++c;
  std::uint32_t acc = 0;
  int frac = -1;  // digits after the point; -1 without a point
  bool digits = false;
  for (; c != e; ++c) {
    const unsigned dig = static_cast<unsigned>(*c) - '0';
    if (dig < 10) {
      acc = acc * 10 + dig;
      if (acc > (1u << 24)) return false;  // also keeps acc * 10 within 32 bits
      digits = true;
      frac += frac >= 0;
    } else if (*c == '.' && frac < 0) {
      frac = 0;
    } else {
      return false;
    }
  }
  if (!digits) return false;
  if (frac < 0) frac = d;
  if (frac > 10) return false;
  const float x = static_cast<float>(acc) / kTensF[frac];
  v = neg ? -x : x;
  return true;
}

bool read_real(std::string_view field, std::int32_t d, float& v) {
  return read_real_plain(field, d, v) || read_real_general(field, d, v);
}

bool read_real_general(std::string_view field, std::int32_t d, float& v) {
  // Normalised mantissa digits (leading zeros dropped) and decimal exponent.
  char digits[kMaxWidth + 8];
  int nd = 0;
  bool neg = false, sign = false, any_digit = false, point = false;
  std::int64_t frac = 0;  // digits after the point
  std::size_t i = 0;
  const std::size_t n = field.size();
  auto skip = [&] {
    while (i < n && field[i] == ' ') ++i;
  };
  skip();
  if (i < n && (field[i] == '+' || field[i] == '-')) {
    sign = true;
    neg = field[i] == '-';
    ++i;
  }
  for (;; ++i) {
    skip();
    if (i >= n) break;
    char c = field[i];
    if (is_digit(c)) {
      any_digit = true;
      if (point) ++frac;
      if (nd == 0 && c == '0') continue;
      digits[nd++] = c;
    } else if (c == '.' && !point) {
      point = true;
    } else {
      break;
    }
  }
  std::int64_t exp = 0;
  if (i < n) {
    char c = upper(field[i]);
    if ((c != 'E' && c != 'D') || !any_digit) return false;
    ++i;
    skip();
    bool eneg = false;
    if (i < n && (field[i] == '+' || field[i] == '-')) {
      eneg = field[i] == '-';
      ++i;
    }
    bool edig = false;
    for (;; ++i) {
      skip();
      if (i >= n) break;
      if (!is_digit(field[i])) return false;
      edig = true;
      if (exp < 100000) exp = exp * 10 + (field[i] - '0');
    }
    if (!edig) return false;
    if (eneg) exp = -exp;
  } else if (!any_digit) {
    if (sign || point) return false;
    v = 0.0f;
    return true;
  }
  if (nd == 0) {
    v = neg ? -0.0f : 0.0f;
    return true;
  }
  // value = (the integer of the significant digits) * 10^scale; leading
  // zeros dropped above do not change that integer but still count as
  // decimals in `frac`.
  std::int64_t scale = exp - (point ? frac : d);
  char text[kMaxWidth + 40];
  std::memcpy(text, digits, static_cast<std::size_t>(nd));
  char* p = text + nd;
  *p++ = 'e';
  auto r = std::to_chars(p, text + sizeof text, scale);
  float x = 0.0f;
  auto res = std::from_chars(text, r.ptr, x, std::chars_format::scientific);
  if (res.ec == std::errc::result_out_of_range) {
    // Magnitude estimate from the position of the leading digit.
    x = (scale + nd > 0) ? std::numeric_limits<float>::infinity() : 0.0f;
  } else if (res.ec != std::errc() || res.ptr != r.ptr) {
    return false;
  }
  v = neg ? -x : x;
  return true;
}

}  // namespace

bool read(std::string_view line, const Format& fmt, std::span<const Slot> slots) {
  const FormatImpl& f = fmt.impl();
  const std::size_t n = slots.size();
  std::size_t k = 0;
  std::size_t col = 0;
  // Field `w` columns from `col`, cut at the end of the line: the missing
  // columns are blanks, which every conversion ignores or pads with.
  auto take = [&](std::size_t w) {
    std::string_view field;
    if (col < line.size()) field = line.substr(col, w);
    col += w;
    return field;
  };
  for (const Step& s : f.steps) {
    switch (s.op) {
      case Op::Int:
      case Op::Real:
      case Op::Alpha: {
        if (k == n) return true;
        const Slot& slot = slots[k++];
        if (s.op == Op::Int) {
          if (slot.kind != Slot::Kind::Int) wrong_kind(fmt, "integer");
          if (!read_int(take(static_cast<std::size_t>(s.w)), *slot.i)) return false;
        } else if (s.op == Op::Real) {
          if (slot.kind != Slot::Kind::Real) wrong_kind(fmt, "real");
          if (!read_real(take(static_cast<std::size_t>(s.w)), s.d, *slot.f)) return false;
        } else {
          if (slot.kind != Slot::Kind::Text) wrong_kind(fmt, "text");
          std::size_t L = static_cast<std::size_t>(slot.len);
          std::size_t w = s.w == 0 ? L : static_cast<std::size_t>(s.w);
          std::string_view field = take(w);
          if (field.size() == w && w == L) {
            std::memcpy(slot.text, field.data(), L);
            break;
          }
          // Conceptually the field is w columns, blank-padded past the line.
          if (w >= L) {
            // rightmost L of the w columns
            std::size_t from = w - L;
            for (std::size_t j = 0; j < L; ++j) {
              std::size_t c = from + j;
              slot.text[j] = c < field.size() ? field[c] : ' ';
            }
          } else {
            for (std::size_t j = 0; j < L; ++j) slot.text[j] = j < field.size() ? field[j] : ' ';
          }
        }
        break;
      }
      case Op::Skip:
        col += static_cast<std::size_t>(s.w);
        break;
      case Op::Dollar:
        break;
      case Op::Slash:
      case Op::Text:
        throw std::logic_error("reading template with text or record ends: " + std::string(fmt.text()));
    }
  }
  if (k < n) throw std::logic_error("more slots than fields in reading template: " + std::string(fmt.text()));
  return true;
}

bool read(std::string_view line, const Format& fmt, std::initializer_list<Slot> slots) {
  return read(line, fmt, std::span<const Slot>(slots.begin(), slots.size()));
}

}  // namespace kx
