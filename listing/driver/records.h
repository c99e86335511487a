// The records that connect the program to the indexing suite and the driver
// to the analysis: the summary record, the result cell and the text records.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "texts/revision.h"

namespace korvex::listing {

// A character field of N blanks.
template <std::size_t N>
constexpr std::array<char, N> blank_field() {
  std::array<char, N> a{};
  a.fill(' ');
  return a;
}

// One record of <dataset>.SUM.  Character fields hold exactly their width.
struct SolutionRecord {
  std::int32_t nsol = 0;
  std::int32_t i20 = 0;
  std::array<char, 8> merit = blank_field<8>();
  float solvol = 0.0f;
  float vv1 = 0.0f;
  std::array<char, 1> bl = blank_field<1>();
  std::array<char, 12> iprog = blank_field<12>();
  std::array<char, 7> rdate = blank_field<7>();
  std::array<char, 8> rtime = blank_field<8>();
  std::array<float, 6> cell = {};
  std::array<float, 6> qpow = {};
  std::array<char, 80> title = blank_field<80>();
  std::array<char, 7> pedig = blank_field<7>();
};

struct ResultCell {
  std::array<float, 6> redcel = {};
  float redvol = 0.0f;
};

struct Run;

// Read one line of the summary file into `r` (all fields but nsol).  False
// when a field cannot be converted; `r` is then partly overwritten.
bool read_summary_record(std::string_view line, SolutionRecord& r);

// The four records that open each solution on the listing (unit 7): the
// solution heading, the description, the figures of the indexing solution and
// the direct and powder cells.  Revision 13 says "analysis" where revision 14
// says "analyses".
void write_solution_block(Run& run);

}  // namespace korvex::listing
