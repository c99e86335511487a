#include "report/unit.h"

#include <stdexcept>

namespace kx {
std::unique_ptr<FileUnit> FileUnit::open_unknown(const std::string&) { throw std::logic_error("not built yet"); }
std::unique_ptr<FileUnit> FileUnit::try_open_unknown(const std::string&) { throw std::logic_error("not built yet"); }
FileUnit::~FileUnit() = default;
void FileUnit::flush() { throw std::logic_error("not built yet"); }
void FileUnit::close() { throw std::logic_error("not built yet"); }
void FileUnit::close_delete() { throw std::logic_error("not built yet"); }
std::unique_ptr<InUnit> InUnit::open_old(const std::string&) { throw std::logic_error("not built yet"); }
InUnit::~InUnit() = default;
bool InUnit::next(std::string&) { throw std::logic_error("not built yet"); }
bool InUnit::fill() { throw std::logic_error("not built yet"); }
}  // namespace kx
