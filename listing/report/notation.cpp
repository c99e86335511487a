// The template parser: recursive descent over the notation, producing the
// expanded program of steps.

#include "report/notation.h"

#include <stdexcept>
#include <string>

namespace korvex::listing::notation {

namespace {

// Repeat counts multiply, so "1000(1000X)" would expand to a million steps. This cap of 65536
// bounds the expanded program.
constexpr std::size_t kMaxSteps = 1 << 16;

// The position in the message is 1-based, and the whole template text is included.
[[noreturn]] void bad_template(std::string_view text, std::size_t at, const char* why) {
  std::string msg = "malformed format template (";
  msg += why;
  msg += " at position ";
  msg += std::to_string(at + 1);
  msg += "): ";
  msg += text;
  throw std::logic_error(msg);
}

// Recursive-descent parser producing the expanded program.  Blanks outside
// quoted and Hollerith text are skipped.
class Parser {
 public:
  // Only a view of the text is kept, so the text must outlive the parser.
  explicit Parser(std::string_view text) : t_(text) {}

  // The template must be one parenthesised list with nothing but blanks after it. `revert`
  // collects the start of the last top-level group before `compact` renumbers it.
  void parse(Program& out) {
    skip_blanks();
    if (!eat('(')) fail("expected '('");
    std::vector<Step> steps;
    std::string pool;
    // With no top-level group, `revert` stays 0 and reversion restarts from the first step.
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
    // Letters are compared in upper case, so 'f' matches 'F'.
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
      // Digits are checked as they accumulate, so "1000001" fails before the value can overflow.
      if (v > 1000000) fail("number too large");
      ++p_;
    }
    return v;
  }
  // Widths must lie in 1..255; a missing width reads as -1 and fails with `what`.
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
  // The characters go into the shared pool, and the step records only their offset and length.
  static void push_text(std::vector<Step>& steps, std::string& pool, std::string_view s) {
    Step st{Op::Text};
    st.off = static_cast<std::uint32_t>(pool.size());
    st.len = static_cast<std::uint32_t>(s.size());
    pool.append(s);
    push(steps, st);
  }

  // A list of items up to (not including) the closing parenthesis.
  void list(std::vector<Step>& steps, std::string& pool, int depth, std::size_t* revert) {
    // The closing ')' is left for the caller. "()", a leading comma, two commas in a row and a
    // trailing comma are all rejected.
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
          // A doubled quote inside quoted text stands for one quote, so 'A''B' yields A'B.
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
    // An absent count means 1, and an explicit 0 is an error, so "0X" is refused.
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
      // The body is parsed at `depth + 1` with no `revert`, so nested groups never set the
      // reversion point.
      list(body, pool, depth + 1, nullptr);
      // `list` stops at the ')' without consuming it, so it is skipped here.
      ++p_;  // ')'
      // Each top-level group overwrites `revert`, leaving the start of the last one. In "(1X,
      // 3(F8.3))" it is 1, the first copy of F8.3.
      if (depth == 1 && revert) *revert = group_start;
      for (std::int64_t r = 0; r < count; ++r)
        for (const Step& s : body) push(steps, s);
      return;
    }
    ++p_;
    switch (k) {
      case 'H': {
        if (!counted) fail("H without a count");
        // Hollerith text is taken literally, blanks included, so 1H- yields one hyphen.
        if (p_ + static_cast<std::size_t>(count) > t_.size()) fail("Hollerith text runs past the end");
        push_text(steps, pool, t_.substr(p_, static_cast<std::size_t>(count)));
        p_ += static_cast<std::size_t>(count);
        return;
      }
      case 'X': {
        Step s{Op::Skip};
        // The count is the number of blanks, so X alone skips one position.
        s.w = static_cast<std::int32_t>(count);
        push(steps, s);
        return;
      }
      case '/': {
        // A counted slash such as 3/ becomes three separate Slash steps.
        for (std::int64_t r = 0; r < count; ++r) push(steps, Step{Op::Slash});
        return;
      }
      case 'I': {
        Step s{Op::Int};
        s.w = width("I needs a width");
        if (eat('.')) {
          std::int64_t m = number();
          if (m < 0) fail("I needs digits after '.'");
          // In Iw.m, m may equal w but must not exceed it; "I2.3" fails.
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
        // Decimals must be fewer than the width, so "F5.5" fails while "F5.4" is accepted.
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
        // An A without a width stores 0.
        s.w = w < 0 ? 0 : static_cast<std::int32_t>(w);
        for (std::int64_t r = 0; r < count; ++r) push(steps, s);
        return;
      }
      default:
        // The position is reset so the error points at the start of the item.
        p_ = start;
        fail("unknown descriptor");
    }
  }

  // Merge adjacent text runs and blanks that are directly followed by text
  // (such blanks are always written), never across the reversion point.
  static void compact(const std::vector<Step>& in, const std::string& pool, std::size_t revert,
                      Program& out) {
    out.steps.clear();
    out.pool.clear();
    out.revert = 0;
    for (std::size_t i = 0; i < in.size(); ++i) {
      Step s = in[i];
      // `revert` is translated to its index in the compacted program.
      if (i == revert) out.revert = out.steps.size();
      // The step at `revert` never merges into earlier text, so the reversion point still starts a
      // step.
      bool mergeable = !out.steps.empty() && out.steps.back().op == Op::Text && i != revert;
      // Blanks followed by text are written regardless, so "2X,'AB'" becomes the single text "
      // AB".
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
    // A reversion index past the last step falls back to 0.
    if (revert >= in.size()) out.revert = 0;
    out.data_after_revert = false;
    for (std::size_t i = out.revert; i < out.steps.size(); ++i) {
      Op o = out.steps[i].op;
      // This is set when any Int, Real or Alpha step lies at or after the reversion point.
      if (is_field(o)) out.data_after_revert = true;
    }
    out.fields = 0;
    for (const Step& s : out.steps)
      if (is_field(s.op)) ++out.fields;
  }

  std::string_view t_;
  std::size_t p_ = 0;
};

}  // namespace

Program parse(std::string_view text) {
  Program p;
  Parser(text).parse(p);
  return p;
}

}  // namespace korvex::listing::notation
