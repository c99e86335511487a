// The field reader: one record read through a template into typed slots,
// each field converted by the rules of the summary format.

#include <cstring>
#include <stdexcept>
#include <string>

#include "korvex/summary.h"
#include "report/format_impl.h"

namespace korvex::listing {

using notation::Op;
using notation::Step;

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
  for (const Step& s : f.program.steps) {
    switch (s.op) {
      case Op::Int:
      case Op::Real:
      case Op::Alpha: {
        if (k == n) return true;
        const Slot& slot = slots[k++];
        if (s.op == Op::Int) {
          if (slot.kind != Slot::Kind::Int) wrong_kind(fmt, "integer");
          if (!korvex::read_integer_field(take(static_cast<std::size_t>(s.w)), *slot.i)) return false;
        } else if (s.op == Op::Real) {
          if (slot.kind != Slot::Kind::Real) wrong_kind(fmt, "real");
          if (!korvex::read_real_field(take(static_cast<std::size_t>(s.w)), s.d, *slot.f)) return false;
        } else {
          if (slot.kind != Slot::Kind::Text) wrong_kind(fmt, "text");
          std::size_t L = static_cast<std::size_t>(slot.len);
          std::size_t w = s.w == 0 ? L : static_cast<std::size_t>(s.w);
          std::string_view field = take(w);
          if (field.size() == w && w == L) {
            if (L <= 8) {
              for (std::size_t j = 0; j < L; ++j) slot.text[j] = field[j];
            } else {
              std::memcpy(slot.text, field.data(), L);
            }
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

}  // namespace korvex::listing
