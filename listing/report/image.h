// The compiled form of a template, for rendering without walking its steps.
//
// The records of one pass over the template are laid out once as an image:
// all text and X blanks in place, every field as blanks, each record ended
// by its end of line.  A field of fixed width is a slot in the image; an A
// field without width (its width is the item's) ends a piece, so that a pass
// is one or more pieces.  Rendering a piece whose fields all have items is
// one copy of its image and the fields filled in place, each by the filler
// chosen for it when the template was compiled.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include "report/format.h"
#include "report/notation.h"
#include "report/numbers.h"
#include "report/unit.h"

namespace korvex::listing {

namespace image {

enum class Fill : std::uint8_t { End, Int, Real0, Real1, Real2, Real3, Real4, RealRare, Alpha, Char };

struct Slot {
  Fill fill = Fill::End;  // End: in front of the slots of each piece
  std::uint8_t w = 0;    // A: the width
  std::uint8_t run = 1;  // A1: the A1 fields side by side up to this one
  // Where the filler works from in the piece's image: the first position
  // of an A field, the end of an I or F field (the position just past it).
  std::uint32_t at = 0;
  std::uint32_t cut = 0;  // length of the piece written when the items end before this field
  numbers::NumberField num;  // I and F
};

struct Piece {
  std::uint32_t image = 0;     // position of the image in the pool
  std::uint32_t len = 0;       // image length when every field has its item
  std::uint32_t first = 0;     // first slot
  std::uint32_t fixed = 0;     // slots of fixed width
  std::uint32_t need = 0;      // items taken by the piece (slots and the open A)
  std::uint32_t open_cut = 0;  // length written when the items end at the open A
  bool open = false;           // ends in an A field without width
};

struct Compiled {
  bool usable = false;        // false: the template holds what this form does not cover ('$')
  bool simple = false;        // one pass is one piece, without an A field of the item's width
  std::vector<Piece> pieces;  // first pass, then from the reversion point
  std::vector<Slot> slots;
  std::string pool;
  std::uint32_t again = 0;    // first piece after reversion
};

// Images are copied in blocks of this many characters: up to kBlock - 1
// characters past an image's end are read (the pool is padded) and written
// (the room asked of the buffer is larger).
constexpr std::size_t kBlock = 64;

inline void copy_blocks(char* d, const char* s, std::size_t n) {
  // Long images go to the library's copy, which moves more per instruction.
  if (n > 2 * kBlock) {
    std::memcpy(d, s, n);
    return;
  }
  for (std::size_t k = 0; k < n; k += kBlock) std::memcpy(d + k, s + k, kBlock);
}

Compiled compile(const notation::Program& program);

// Fills the first n slots at `s` of the image at p with the items at `it`;
// false when an item is of the wrong kind.
bool fill(char* p, const Slot* s, const Item* it, std::size_t n);

// Renders `items` through `c` at the end of `out`; false, with `out` as it
// was found, when an item is of the wrong kind.  The caller makes sure that
// there is a field for every item (data after the reversion point, or no
// more items than one pass takes).
bool render_pieces(TextBuffer& out, const Compiled& c, const Item* items, const Item* end);

inline bool render(TextBuffer& out, const Compiled& c, const Item* items, const Item* end) {
  // Most statements: one piece with an item for every field.
  if (c.simple && static_cast<std::size_t>(end - items) == c.pieces.front().fixed) {
    const Piece& pc = c.pieces.front();
    char* p = out.room(pc.len + kBlock);
    copy_blocks(p, c.pool.data() + pc.image, pc.len);
    if (!fill(p, c.slots.data() + pc.first, items, pc.fixed)) return false;
    out.commit(pc.len);
    return true;
  }
  return render_pieces(out, c, items, end);
}

}  // namespace image
}  // namespace korvex::listing
