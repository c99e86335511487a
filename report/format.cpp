#include "report/format.h"

#include <stdexcept>

namespace kx {
struct FormatImpl {};
Items& Items::add(const Item&) { throw std::logic_error("not built yet"); }
Items& Items::each_char(std::string_view) { throw std::logic_error("not built yet"); }
Items& Items::groups(std::string_view, int) { throw std::logic_error("not built yet"); }
Items& Items::reals(const float*, int) { throw std::logic_error("not built yet"); }
Format::Format(std::string_view) { throw std::logic_error("not built yet"); }
Format::~Format() = default;
void write(OutUnit&, const Format&, std::span<const Item>) { throw std::logic_error("not built yet"); }
void write(OutUnit&, const Format&, std::initializer_list<Item>) { throw std::logic_error("not built yet"); }
std::string render(const Format&, std::span<const Item>) { throw std::logic_error("not built yet"); }
std::string render(const Format&, std::initializer_list<Item>) { throw std::logic_error("not built yet"); }
bool read(std::string_view, const Format&, std::span<const Slot>) { throw std::logic_error("not built yet"); }
bool read(std::string_view, const Format&, std::initializer_list<Slot>) { throw std::logic_error("not built yet"); }
}  // namespace kx
