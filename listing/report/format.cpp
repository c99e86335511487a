// Format templates: parsing and compiling once, and the entry points of the
// renderer.  The parts live beside this file: the notation and its parser
// (notation.cpp), the compiled record images (image.cpp), the reference walk
// (walk.cpp), numbers to text (numbers.cpp) and the field reader
// (reader.cpp).

#include "report/format.h"

#include <cstring>
#include <stdexcept>
#include <string>

#include "report/format_impl.h"
#include "report/unit.h"

namespace korvex::listing {

[[noreturn]] void wrong_kind(const Format& fmt, const char* want) {
  std::string msg = "format item of the wrong kind (";
  msg += want;
  msg += " expected): ";
  msg += fmt.text();
  throw std::logic_error(msg);
}

// ---------------------------------------------------------------- Items

void Items::too_many() { throw std::logic_error("too many items in one statement"); }

void Item::too_long() { throw std::length_error("text item too long"); }

Items& Items::each_char(std::string_view text) {
  if (text.size() > static_cast<std::size_t>(kCapacity - n_)) too_many();
  Item* out = buf_.v + n_;
  for (char c : text) std::construct_at(out++, c);
  n_ += static_cast<int>(text.size());
  return *this;
}

Items& Items::groups(std::string_view text, int width) {
  if (width < 1) throw std::logic_error("group width must be positive");
  const std::size_t w = static_cast<std::size_t>(width);
  const std::size_t whole = text.size() / w, count = whole + (text.size() % w != 0);
  if (count > static_cast<std::size_t>(kCapacity - n_)) too_many();
  Item* out = buf_.v + n_;
  const char* p = text.data();
  for (std::size_t k = 0; k < whole; ++k, p += w) std::construct_at(out++, std::string_view(p, w));
  if (count > whole) std::construct_at(out++, std::string_view(p, text.size() % w));
  n_ += static_cast<int>(count);
  return *this;
}

Items& Items::reals(const float* v, int n) {
  if (n > kCapacity - n_) too_many();
  Item* out = buf_.v + n_;
  for (int k = 0; k < n; ++k) std::construct_at(out++, v[k]);
  n_ += n;
  return *this;
}

// ---------------------------------------------------------------- Format

Format::Format(std::string_view text) : text_(text), impl_(std::make_unique<FormatImpl>()) {
  impl_->program = notation::parse(text_);
  impl_->image = image::compile(impl_->program);
}

Format::~Format() = default;

// ---------------------------------------------------------------- writing

namespace {

// Whether the compiled route takes these items.  More items than one pass
// takes and no field to revert to is an error that the general walk reports.
inline bool compiled_route(const FormatImpl& f, std::size_t items) {
  return f.image.usable && (f.program.data_after_revert || items <= f.program.fields);
}

}  // namespace

void write(OutUnit& unit, const Format& fmt, std::span<const Item> items) {
  const FormatImpl& f = fmt.impl();
  if (compiled_route(f, items.size())) {
    unit.open_line = false;
    if (image::render(unit.buffer(), f.image, items.data(), items.data() + items.size())) {
      unit.flush_if_full();
      return;
    }
  }
  write_generic(unit, fmt, items);
}

void write(OutUnit& unit, const Format& fmt, std::initializer_list<Item> items) {
  write(unit, fmt, std::span<const Item>(items.begin(), items.size()));
}

void write_both(OutUnit& first, OutUnit& second, const Format& fmt, std::span<const Item> items) {
  const FormatImpl& f = fmt.impl();
  if (&first != &second && compiled_route(f, items.size())) {
    // Rendered on the first unit, whose text cannot be handed on before
    // the copy is taken: the compiled route only appends.
    TextBuffer& from = first.buffer();
    const std::size_t start = from.size();
    first.open_line = false;
    if (image::render(from, f.image, items.data(), items.data() + items.size())) {
      const std::size_t n = from.size() - start;
      TextBuffer& to = second.buffer();
      char* d = to.room(n);
      std::memcpy(d, from.data() + start, n);
      to.commit(n);
      second.open_line = false;
      first.flush_if_full();
      second.flush_if_full();
      return;
    }
  }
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

}  // namespace korvex::listing
