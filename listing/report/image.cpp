// Compiling a template into record images, and rendering through them.

#include "report/image.h"

#include <cstring>

#include "report/format.h"
#include "report/unit.h"

namespace korvex::listing::image {

namespace {

using notation::Op;
using notation::Step;

// Lays out steps [from, to) as pieces appended to `c`.  False when the steps
// hold something the compiled form does not cover ('$').
bool compile_range(const notation::Program& prog, std::size_t from, std::size_t to, Compiled& c) {
  std::string img;
  // Beside each character of the image: whether a writer may cover it with
  // blanks.  Blanks may, and so may the fields: they are filled from the
  // last to the first, so a field in front of the one being written still
  // holds its blanks.
  std::string coverable;
  std::size_t content = 0;  // image length without pending X blanks
  // The slots of each piece follow one that ends their walk.
  c.slots.push_back(Slot{});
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
    coverable.clear();
    content = 0;
    c.slots.push_back(Slot{});
    first = c.slots.size();
  };
  auto append = [&](std::string_view text, bool cover) {
    img.append(text);
    for (char ch : text) coverable.push_back(cover || ch == ' ' ? 1 : 0);
  };
  for (std::size_t i = from; i < to; ++i) {
    const Step& s = prog.steps[i];
    switch (s.op) {
      case Op::Text:
        append(std::string_view(prog.pool).substr(s.off, s.len), false);
        content = img.size();
        break;
      case Op::Skip:
        append(std::string(static_cast<std::size_t>(s.w), ' '), true);
        break;
      case Op::Int:
      case Op::Real:
      case Op::Alpha: {
        if (s.op == Op::Alpha && s.w == 0) {
          close(true);
          break;
        }
        Slot slot;
        slot.at = static_cast<std::uint32_t>(img.size() + (s.op == Op::Alpha ? 0 : s.w));
        slot.cut = static_cast<std::uint32_t>(content);
        slot.w = static_cast<std::uint8_t>(s.w);
        int spare = 0;
        while (spare < 3 && static_cast<std::size_t>(spare) < img.size() && coverable[img.size() - 1 - spare])
          ++spare;
        if (s.op == Op::Int) {
          slot.fill = Fill::Int;
          slot.num = numbers::integer_field(s.w, s.has_min ? s.d : -1, spare);
        } else if (s.op == Op::Real) {
          slot.fill = s.d <= 4 ? static_cast<Fill>(static_cast<int>(Fill::Real0) + s.d) : Fill::RealRare;
          slot.num = numbers::fixed_field(s.w, s.d, spare);
        } else if (s.w == 1) {
          slot.fill = Fill::Char;
          const bool beside = c.slots.size() > first && c.slots.back().fill == Fill::Char &&
                              c.slots.back().at + 1 == slot.at && c.slots.back().run < 255;
          if (beside) slot.run = static_cast<std::uint8_t>(c.slots.back().run + 1);
        } else {
          slot.fill = Fill::Alpha;
        }
        c.slots.push_back(slot);
        append(std::string(static_cast<std::size_t>(s.w), ' '), true);
        content = img.size();
        break;
      }
      case Op::Slash:
        // Records follow one another within a piece: a field's cut still
        // ends the text where its items run out.
        img.resize(content);
        coverable.resize(content);
        append("\n", false);
        content = img.size();
        break;
      case Op::Dollar:
        return false;
    }
  }
  close(false);
  return c.pool.size() < (std::size_t{1} << 31);
}

// n characters, n small, without a call into the library.
inline void copy_short(char* d, const char* s, std::size_t n) {
  if (n >= 8) {
    if (n > 16) {
      std::memcpy(d, s, n);
      return;
    }
    std::memcpy(d, s, 8);
    std::memcpy(d + n - 8, s + n - 8, 8);
  } else if (n >= 4) {
    std::memcpy(d, s, 4);
    std::memcpy(d + n - 4, s + n - 4, 4);
  } else if (n >= 2) {
    std::memcpy(d, s, 2);
    std::memcpy(d + n - 2, s + n - 2, 2);
  } else if (n == 1) {
    *d = *s;
  }
}

template <int D>
inline bool fill_fixed(char* p, const Slot& s, const Item& it) {
  if (it.kind != Item::Kind::Real) return false;
  numbers::write_fixed_d<D>(p, s.num, it.f);
  return true;
}

}  // namespace

// The slots are filled from the last to the first (the slot in front of the
// first ends the walk).
bool fill(char* p, const Slot* s, const Item* it, std::size_t n) {
  const Slot* sl = s + n;
  const Item* item = it + n;
  while (true) {
    --sl;
    char* const f = p + sl->at;
    switch (sl->fill) {
      case Fill::End:
        return true;
      case Fill::Int:
        --item;
        if (item->kind != Item::Kind::Int) return false;
        numbers::write_integer(f, sl->num, item->i);
        break;
      case Fill::Real0:
        if (!fill_fixed<0>(f, *sl, *--item)) return false;
        break;
      case Fill::Real1:
        if (!fill_fixed<1>(f, *sl, *--item)) return false;
        break;
      case Fill::Real2:
        if (!fill_fixed<2>(f, *sl, *--item)) return false;
        break;
      case Fill::Real3:
        if (!fill_fixed<3>(f, *sl, *--item)) return false;
        break;
      case Fill::Real4:
        if (!fill_fixed<4>(f, *sl, *--item)) return false;
        break;
      case Fill::RealRare:
        --item;
        if (item->kind != Item::Kind::Real) return false;
        numbers::write_fixed_rare(f - sl->num.w, sl->num.w, sl->num.d, item->f);
        break;
      case Fill::Alpha:
        --item;
        if (item->kind == Item::Kind::Char) {
          f[sl->w - 1] = item->ch;
        } else if (item->kind == Item::Kind::Text) {
          // Right-justified when shorter, the leftmost w characters when longer.
          const std::size_t w = sl->w, len = item->len;
          if (len >= w)
            copy_short(f, item->text, w);
          else
            copy_short(f + (w - len), item->text, len);
        } else {
          return false;
        }
        break;
      case Fill::Char: {
        // The run of A1 fields that ends here, in one go.
        const std::size_t back = sl->run - 1u;
        sl -= back;
        item -= back + 1;
        char* q = f - back;
        for (std::size_t k = 0; k <= back; ++k) {
          if (item[k].kind == Item::Kind::Char) {
            q[k] = item[k].ch;
          } else if (item[k].kind == Item::Kind::Text) {
            if (item[k].len) q[k] = item[k].text[0];
          } else {
            return false;
          }
        }
        break;
      }
      default:
        __builtin_unreachable();
    }
  }
}

Compiled compile(const notation::Program& program) {
  Compiled c;
  c.usable = compile_range(program, 0, program.steps.size(), c);
  c.again = static_cast<std::uint32_t>(c.pieces.size());
  if (c.usable && program.data_after_revert)
    c.usable = compile_range(program, program.revert, program.steps.size(), c);
  if (!c.usable) return Compiled{};
  c.simple = c.again == 1 && !c.pieces.front().open;
  c.pool.append(kBlock, ' ');
  return c;
}

bool render_pieces(TextBuffer& out, const Compiled& c, const Item* it, const Item* end) {
  const std::size_t start = out.size();
  const Piece* const pieces = c.pieces.data();
  const Piece* pc = pieces;
  const Piece* pe = pieces + c.again;
  const Slot* const slots = c.slots.data();
  const char* const pool = c.pool.data();
  while (true) {
    for (; pc != pe; ++pc) {
      const std::size_t left = static_cast<std::size_t>(end - it);
      const Slot* const s = slots + pc->first;
      if (left < pc->need) [[unlikely]] {
        // The items end inside this piece: its text up to the first field
        // without an item, and the end of the record.
        const std::size_t len = left < pc->fixed ? s[left].cut : pc->open_cut;
        char* p = out.room(len + 1 + kBlock);
        copy_blocks(p, pool + pc->image, len);
        if (!fill(p, s, it, left)) goto wrong;
        p[len] = '\n';
        out.commit(len + 1);
        return true;
      }
      const std::size_t len = pc->len;
      char* p = out.room(len + kBlock);
      copy_blocks(p, pool + pc->image, len);
      if (!fill(p, s, it, pc->fixed)) goto wrong;
      it += pc->fixed;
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

}  // namespace korvex::listing::image
