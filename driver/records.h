// The records that connect the program to the indexing suite and the driver
// to the analysis: the summary record, the result cell and the text records.
#pragma once

#include <array>
#include <cstdint>
#include <string>

namespace kx {

// One record of <dataset>.SUM.  Character fields hold exactly their width.
struct SolutionRecord {
  std::int32_t nsol = 0;
  std::int32_t i20 = 0;
  std::array<char, 8> merit = {};
  float solvol = 0.0f;
  float vv1 = 0.0f;
  std::array<char, 1> bl = {};
  std::array<char, 12> iprog = {};
  std::array<char, 7> rdate = {};
  std::array<char, 8> rtime = {};
  std::array<float, 6> cell = {};
  std::array<float, 6> qpow = {};
  std::array<char, 80> title = {};
  std::array<char, 7> pedig = {};
};

struct ResultCell {
  std::array<float, 6> redcel = {};
  float redvol = 0.0f;
};

enum class Revision { R13, R14 };

}  // namespace kx
