// Input as messages and the text for people show it (see korvex/quote.h).
#include "korvex/quote.h"

#include "io/utf8.h"

namespace korvex {

namespace {

// Appends the characters of `text`, escaped, up to `most` of them; returns
// how many characters `text` holds in all.
std::size_t append_escaped(std::string& out, std::string_view text, std::size_t most) {
  std::size_t count = 0;
  const auto escaped = [&out](unsigned code) {
    if (code == '"' || code == '\\') {
      out += '\\';
      out += static_cast<char>(code);
    } else if (code == '\n') {
      out.append("\\n", 2);
    } else if (code == '\t') {
      out.append("\\t", 2);
    } else if (code < 0x20 || (code >= 0x7F && code < 0xA0)) {
      kernel::append_escape(out, code);
    } else if (code < 0x80) {
      out += static_cast<char>(code);
    } else {
      out += static_cast<char>(0xC0 | (code >> 6));
      out += static_cast<char>(0x80 | (code & 0x3F));
    }
  };
  kernel::read_text(
      text,
      [&](std::string_view sequence) {
        if (count++ >= most) return;
        // U+0080 to U+009F, the C1 control characters, are two bytes C2 80 to C2 9F.
        const auto lead = static_cast<unsigned char>(sequence[0]);
        const auto next = static_cast<unsigned char>(sequence[1]);
        if (sequence.size() == 2 && lead == 0xC2 && next < 0xA0)
          escaped(next);
        else
          out.append(sequence);
      },
      [&](unsigned char byte) {
        if (count++ >= most) return;
        escaped(byte);
      });
  return count;
}

}  // namespace

std::string escaped_text(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  append_escaped(out, text, static_cast<std::size_t>(-1));
  return out;
}

std::string quoted(std::string_view text) {
  std::string out = "'";
  const std::size_t count = append_escaped(out, text, kQuotedCharacters);
  out += '\'';
  if (count > kQuotedCharacters) out += "... (" + std::to_string(count) + " characters)";
  return out;
}

}  // namespace korvex
