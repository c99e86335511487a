// The library stands on its own: the installed archive carries nothing of the
// listing programs.  (That none of its sources includes one of theirs, and
// that its clients see its public headers only, the build decides: its own
// headers are a private include folder of its target.)
#include <gtest/gtest.h>

#include <string>

#include "tests/support/golden.h"

namespace kx {
namespace {

// The archive as installed, byte for byte: no template, message or file
// name of the listing programs, no code of their file units or renderer.
TEST(Wall, TheInstalledLibraryCarriesNothingOfTheListingPrograms) {
  const std::string archive = testing::read_file(KX_LIBRARY_ARCHIVE);
  ASSERT_GT(archive.size(), 10000u);
  // The library's own texts are there (a check that the archive is read).
  EXPECT_NE(archive.find("CELL VOLUME IMAGINARY!"), std::string::npos);
  for (const char* text : {"Normal End", "zrsubpid", "zrrun", "NOT EVEN PSEUDO", "LAGERST", "Rhomb.(obv.)",
                           "CELL CONTROL", "TRANSFORMATION MATRIX", "KXO", "KXM", "KXT", "OutUnit", "InUnit",
                           "write_solution", "FileError", "SolutionRecord"}) {
    EXPECT_EQ(archive.find(text), std::string::npos) << text;
  }
}

}  // namespace
}  // namespace kx
