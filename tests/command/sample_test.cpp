// The sample dataset through korvex14 and through `korvex sum`: the same
// reduced cells, lattices and figures of merit, and the JSON of the whole
// dataset as the golden file holds it.
#include <gtest/gtest.h>
#include <sys/wait.h>

#include <cctype>
#include <cstdio>
#include <cstdlib>
#include <regex>
#include <sstream>
#include <string>
#include <vector>

#include "command/command.h"
#include "tests/command/in_process.h"
#include "tests/listing/driver/scratch_dir.h"
#include "tests/support/golden.h"

namespace korvex::command {
namespace {

namespace testing = kx::testing;

using testing::lines_of;

// Formats a float the way the listing prints its fixed columns: for example width 11 with 3
// decimals for the volume.
std::string fixed(float v, int width, int decimals) {
  char buf[64];
  std::snprintf(buf, sizeof buf, "%*.*f", width, decimals, static_cast<double>(v));
  return buf;
}

// What the listing shows of one solution: its chain ("cP 0.500 > not
// hexagonal > ... > oC 0.000") and, from the running summary, its reduced
// cell and volume in the summary's columns.
struct Shown {
  // chain holds lattice symbols with their fom, or "not <system>", joined by " > ". reduced holds
  // the volume, " |" and the six reduced cell values, in the listing's columns.
  std::string chain;
  std::string reduced;
};

// The KXO listing gives the chains. Each "Korvex analyses for solution" line opens a new entry,
// and lines before the first one are skipped. The KXM summary gives one reduced line per solution.
std::vector<Shown> from_korvex14(const std::string& kxo, const std::string& kxm) {
  std::vector<Shown> shown;
  std::string fom;
  for (const std::string& line : lines_of(kxo)) {
    if (line.find("Korvex analyses for solution") != std::string::npos) {
      shown.emplace_back();
      continue;
    }
    if (shown.empty()) continue;
    std::string& chain = shown.back().chain;
    const std::size_t f = line.find("FOM: ");
    // The five characters after "FOM: " are kept until the next lattice line uses them.
    if (f != std::string::npos) fom = line.substr(f + 5, 5);
    if (line.rfind("  CONV. CELL   ", 0) == 0) {
      if (!chain.empty()) chain += " > ";
      // The characters at offsets 15 and 20 of the conventional cell line make the two-letter
      // symbol, with the first one lowercased.
      chain += static_cast<char>(std::tolower(static_cast<unsigned char>(line[15])));
      chain += line[20];
      chain += " " + fom;
    }
    const std::size_t n = line.find("NOT EVEN PSEUDO ");
    if (n != std::string::npos) {
      std::string system = line.substr(n + 16);
      system = system.substr(0, system.find(' '));
      for (char& c : system) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
      // Any word starting with "rhomb" becomes "rhombohedral", the word used in the JSON failure
      // message.
      if (system.rfind("rhomb", 0) == 0) system = "rhombohedral";
      if (!chain.empty()) chain += " > ";
      chain += "not " + system;
    }
  }
  const std::vector<std::string> kxm_lines = lines_of(kxm);
  // The summary has four lines before its solution rows, so solution k is on line k + 4.
  EXPECT_EQ(kxm_lines.size(), shown.size() + 4);
  for (std::size_t k = 0; k < shown.size() && k + 4 < kxm_lines.size(); ++k) {
    // Reduced volume (F11.3) at columns 48-58, the cell at 65-115.
    const std::string& line = kxm_lines[k + 4];
    // substr(47, 11) and substr(64, 51) are the 1-based columns 48-58 and 65-115.
    shown[k].reduced = line.substr(47, 11) + " |" + line.substr(64, 51);
  }
  return shown;
}

std::vector<float> reals(const std::string& list) {
  std::vector<float> out;
  std::istringstream in(list);
  for (std::string item; std::getline(in, item, ',');) out.push_back(std::strtof(item.c_str(), nullptr));
  return out;
}

// The same from one line of `korvex sum --json`.
Shown from_json(const std::string& json) {
  Shown shown;
  static const std::regex kReduced(R"re("reduced":\{"cell":\[([^\]]*)\],"volume":([^,]*),)re");
  static const std::regex kPass(
      R"re(\{"axes":\d+,(?:"system":"\w+",)?"lattice":(?:"(\w\w)","metrical":(?:true|false),"fom":([^,]*),|null,"failed":"the axes do not form an? (\w+) lattice"))re");
  std::smatch m;
  if (std::regex_search(json, m, kReduced)) {
    const std::vector<float> cell = reals(m[1]);
    shown.reduced = fixed(std::strtof(m[2].str().c_str(), nullptr), 11, 3) + " |";
    // The volume at 11.3, then the edges at 9.4 and the angles at 8.3, make 3*9 + 3*8 = 51
    // characters. This matches the 51 taken from the summary line.
    for (std::size_t k = 0; k < cell.size(); ++k) shown.reduced += fixed(cell[k], k < 3 ? 9 : 8, k < 3 ? 4 : 3);
  }
  const std::size_t passes = json.find("\"passes\":[");
  // The search starts at "passes". Headline and candidate lattices are not written as {"axes":...,
  // so they never match.
  for (auto it = std::sregex_iterator(json.begin() + static_cast<std::ptrdiff_t>(passes), json.end(), kPass);
       it != std::sregex_iterator(); ++it) {
    const std::smatch& p = *it;
    if (!shown.chain.empty()) shown.chain += " > ";
    if (p[1].matched) {
      // The fom is formatted 5.3 to match the five characters taken from the listing.
      shown.chain += p[1].str() + " " + fixed(std::strtof(p[2].str().c_str(), nullptr), 5, 3);
    } else {
      shown.chain += "not " + p[3].str();
    }
  }
  return shown;
}

int run_korvex14(const testing::ScratchDir& dir) {
  // The shell runs korvex14 in the scratch directory, where it writes SAMPLE.KXO and SAMPLE.KXM,
  // and sends its standard output and error to files there.
  const std::string command = "cd '" + dir.path() + "' && '" KX_KORVEX14 "' SAMPLE >stdout 2>stderr";
  const int status = std::system(command.c_str());
  // The exit code is returned when the program ended normally, and -1 when it ended any other way,
  // for example on a signal.
  return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

std::string sample_json(const char* precision = "double", bool candidates = false) {
  std::ostringstream out, err;
  std::vector<std::string> args = {"sum", testing::source_path("examples/SAMPLE.SUM"), "--json", "--precision",
                                   precision};
  if (candidates) args.push_back("--candidates");
  // The sample must convert with status 0 and nothing on the standard error.
  EXPECT_EQ(run_command(args, out, err), 0);
  EXPECT_EQ(err.str(), "");
  return out.str();
}

TEST(CommandSample, SameResultsAsKorvex14) {
  testing::ScratchDir dir;
  dir.put("SAMPLE.SUM", testing::read_file(testing::source_path("examples/SAMPLE.SUM")));
  ASSERT_EQ(run_korvex14(dir), 0);
  const std::vector<Shown> listing = from_korvex14(testing::read_file(dir / "SAMPLE.KXO"),
                                                   testing::read_file(dir / "SAMPLE.KXM"));
  // Single precision is the one compared with the listing. One JSON line per solution.
  const std::vector<std::string> json = lines_of(sample_json("single"));
  ASSERT_EQ(listing.size(), 16u);
  ASSERT_EQ(json.size(), listing.size());
  for (std::size_t k = 0; k < json.size(); ++k) {
    SCOPED_TRACE("solution " + std::to_string(k + 1));
    const Shown ours = from_json(json[k]);
    EXPECT_FALSE(listing[k].chain.empty());
    EXPECT_FALSE(listing[k].reduced.empty());
    EXPECT_EQ(ours.chain, listing[k].chain);
    EXPECT_EQ(ours.reduced, listing[k].reduced);
    // Solutions are numbered from 1, in the order the listing gives them.
    EXPECT_NE(json[k].find("\"solution\":" + std::to_string(k + 1) + ","), std::string::npos);
  }
  // The pseudo-cubic solution, as the listing shows it.
  EXPECT_EQ(listing[15].chain, "cP 0.500 > not hexagonal > not tetragonal > oC 0.000");
}

// In double precision, and in single precision with the candidates as the
// build before the two numerics wrote it, byte for byte.
TEST(CommandSample, JsonOfTheWholeDataset) {
  testing::expect_golden("tests/command/golden/sample.jsonl", sample_json());
  testing::expect_golden("tests/command/golden/sample-single.jsonl", sample_json("single", true));
}

TEST(CommandSample, TextAndCsvOfTheWholeDataset) {
  // "--crit=2.5" gives the text output. Checking "cs" at offsets 2 and 3 picks the golden file for
  // each run.
  for (const char* format : {"--csv", "--crit=2.5"}) {
    std::ostringstream out, err;
    EXPECT_EQ(run_command({"sum", testing::source_path("examples/SAMPLE.SUM"), format}, out, err), 0);
    EXPECT_EQ(err.str(), "");
    const std::string name = format[2] == 'c' && format[3] == 's' ? "sample.csv" : "sample.txt";
    testing::expect_golden("tests/command/golden/" + name, out.str());
  }
}

}  // namespace
}  // namespace korvex::command
