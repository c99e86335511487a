// Golden files: whole outputs compared byte for byte.  Run the tests with
// KX_UPDATE_GOLDEN=1 to write the files anew, then read the differences.
#pragma once

#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string>

namespace kx::testing {

inline std::string source_path(const std::string& relative) { return std::string(KX_SOURCE_DIR) + "/" + relative; }

inline std::string read_file(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream s;
  s << in.rdbuf();
  return s.str();
}

// Compares `actual` with the golden file at `relative` (from the source root).
inline void expect_golden(const std::string& relative, const std::string& actual) {
  const std::string path = source_path(relative);
  if (std::getenv("KX_UPDATE_GOLDEN") != nullptr) {
    std::ofstream(path, std::ios::binary) << actual;
    return;
  }
  std::ifstream probe(path, std::ios::binary);
  ASSERT_TRUE(probe.good()) << "missing golden file " << path << " (run with KX_UPDATE_GOLDEN=1)";
  EXPECT_EQ(actual, read_file(path)) << "differs from " << path;
}

}  // namespace kx::testing
