// What a parsed template holds, shared by the parts of the report layer:
// the program of steps (the notation), and its compiled record images.
#pragma once

#include "report/format.h"
#include "report/image.h"
#include "report/notation.h"

namespace korvex::listing {

struct FormatImpl {
  notation::Program program;
  image::Compiled image;
};

// An item or slot of the wrong kind for its field: a programming error,
// raised as std::logic_error naming the template.
[[noreturn]] void wrong_kind(const Format& fmt, const char* want);

}  // namespace korvex::listing
