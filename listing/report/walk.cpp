// The reference walk: renders a template step by step, as the notation
// reads.  The compiled route must give the same bytes; this walk is its
// oracle in the tests and takes the statements that route does not cover.

#include <cstring>
#include <stdexcept>
#include <string>

#include "report/format_impl.h"
#include "report/numbers.h"
#include "report/unit.h"

namespace korvex::listing {

using notation::Op;
using notation::Step;

// The walk keeps two cursors: pc over the steps and k over the items. A data step that finds no
// item left ends the walk at done. When pc runs off the end with items left, the record is ended
// and pc restarts at program.revert, so the steps from there repeat until every item is taken; the
// throw stops this from looping forever when that part has no data step.
void write_generic(OutUnit& unit, const Format& fmt, std::span<const Item> items) {
  const FormatImpl& f = fmt.impl();
  TextBuffer& line = unit.buffer();
  const std::size_t n = items.size();
  std::size_t k = 0;
  std::int32_t pending = 0;  // blanks from X, written only if something follows
  bool dollar = false;
  unit.open_line = false;
  const Step* steps = f.program.steps.data();
  const std::size_t nsteps = f.program.steps.size();
  std::size_t pc = 0;
  while (true) {
    if (pc == nsteps) {
      if (k == n) break;
      if (!f.program.data_after_revert)
        throw std::logic_error("items left over and no field to take them: " + std::string(fmt.text()));
      unit.end_record();
      // Blanks still pending at the end of a record are dropped, not carried into the next one.
      pending = 0;
      pc = f.program.revert;
      continue;
    }
    const Step& s = steps[pc];
    switch (s.op) {
      case Op::Int:
      case Op::Real:
      case Op::Alpha: {
        // goto leaves both the switch and the loop; a break here would only leave the switch.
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
        // Pending blanks go out only now that something follows them, so trailing skips add
        // nothing to the line.
        if (pending) {
          std::memset(line.extend(static_cast<std::size_t>(pending)), ' ', static_cast<std::size_t>(pending));
          pending = 0;
        }
        // Alpha with width 0 takes the text's own length. With width 5, "AB" gives "   AB" and
        // "ABCDEFG" gives "ABCDE".
        std::size_t w = s.op == Op::Alpha && s.w == 0 ? text.size() : static_cast<std::size_t>(s.w);
        char* p = line.extend(w);
        if (s.op == Op::Int) {
          // The field is blanked first, and the writer is handed the field's end, p + w. A minimum
          // digit count goes in only when has_min is set; otherwise -1 goes in its place.
          std::memset(p, ' ', w);
          numbers::write_integer(p + w, numbers::integer_field(s.w, s.has_min ? s.d : -1, 0), it.i);
        } else if (s.op == Op::Real) {
          std::memset(p, ' ', w);
          numbers::write_fixed(p + w, numbers::fixed_field(s.w, s.d, 0), it.f);
        } else if (s.w == 0) {
          if (!text.empty()) std::memcpy(p, text.data(), text.size());
        } else if (text.size() >= w) {
          // Aw: the leftmost w characters when longer, right-justified when shorter.
          std::memcpy(p, text.data(), w);
        } else {
          std::memset(p, ' ', w - text.size());
          if (!text.empty()) std::memcpy(p + (w - text.size()), text.data(), text.size());
        }
        break;
      }
      case Op::Skip:
        pending += s.w;
        break;
      case Op::Slash:
        // A slash ends the record and discards any pending blanks, as the end of the steps does.
        pending = 0;
        unit.end_record();
        break;
      case Op::Text:
        if (pending) {
          std::memset(line.extend(static_cast<std::size_t>(pending)), ' ', static_cast<std::size_t>(pending));
          pending = 0;
        }
        line.append(f.program.pool.data() + s.off, s.len);
        break;
      case Op::Dollar:
        dollar = true;
        break;
    }
    ++pc;
  }
done:
  // A dollar step leaves the line open, so the next write carries on the same line; open_line was
  // cleared at the start, so only this walk decides it.
  if (dollar) {
    unit.open_line = true;
  } else {
    unit.end_record();
  }
}

}  // namespace korvex::listing
