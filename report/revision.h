// The two revisions of the listing program built from this tree.
#pragma once

namespace kx {

enum class Revision { R13, R14 };

}  // namespace kx
