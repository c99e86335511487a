// The outcome of an analysis: the Bravais lattice it names whichever setting
// is shown, and the setting of a centred monoclinic lattice the settings
// ask for.  Oracle: the metric of the input carried by the outcome's axes.
#include <gtest/gtest.h>

#include <random>
#include <optional>
#include <string>
#include <string_view>

#include "korvex/analysis.h"
#include "tests/support/lattices.h"

namespace {

using korvex::Centring;
using korvex::CrystalSystem;
using korvex::MonoclinicChoice;
using kx::testing::Matrix;

TEST(Outcome, BravaisLatticeWhicheverSettingTheCentringNames) {
  struct Case {
    CrystalSystem system;
    Centring centring;
    const char* bravais;
    const char* setting;
  };
  const Case cases[] = {
      {CrystalSystem::monoclinic, Centring::C, "mC", "mC"}, {CrystalSystem::monoclinic, Centring::I, "mC", "mI"},
      {CrystalSystem::monoclinic, Centring::A, "mC", "mA"}, {CrystalSystem::monoclinic, Centring::P, "mP", "mP"},
      {CrystalSystem::orthorhombic, Centring::A, "oC", "oA"}, {CrystalSystem::orthorhombic, Centring::B, "oC", "oB"},
      {CrystalSystem::orthorhombic, Centring::I, "oI", "oI"}, {CrystalSystem::tetragonal, Centring::I, "tI", "tI"},
      {CrystalSystem::rhombohedral, Centring::R, "hR", "hR"}, {CrystalSystem::cubic, Centring::F, "cF", "cF"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(korvex::bravais_lattice(c.system, c.centring), c.bravais) << c.setting;
    EXPECT_EQ(korvex::shown_lattice(c.system, c.centring, korvex::Precision::double_precision), c.bravais);
    EXPECT_EQ(korvex::shown_lattice(c.system, c.centring, korvex::Precision::single_precision), c.setting);
  }
}

// Exact C-centred monoclinic lattices in random primitive settings: every
// choice of setting shows an mC lattice with the centring asked for (best:
// the classification's), a cell that is the input's metric carried by the
// outcome's axes, and axes whose inverse is to_input.
TEST(Outcome, CentredMonoclinicInTheSettingAsked) {
  std::mt19937_64 random(1217u);
  std::uniform_real_distribution<double> unit(0.0, 1.0);
  int shown_i = 0;
  for (int trial = 0; trial < 40; ++trial) {
    const korvex::Cell conventional = {6 + 6 * unit(random), 5 + 8 * unit(random), 6 + 6 * unit(random), 90,
                                       95 + 30 * unit(random), 90};
    const Matrix g = kx::testing::carried(kx::testing::random_unimodular(2, 6, random),
                                          kx::testing::carried(kx::testing::primitive_axes('C'),
                                                               kx::testing::metric_of(conventional)));
    const korvex::Cell given = kx::testing::cell_of(g);
    SCOPED_TRACE(::testing::PrintToString(conventional));
    for (const MonoclinicChoice choice : {MonoclinicChoice::best, MonoclinicChoice::C, MonoclinicChoice::I}) {
      korvex::Settings settings;
      settings.monoclinic = choice;
      const korvex::Analysis a = korvex::analyse(given, 'P', settings);
      ASSERT_TRUE(a.outcome);
      const korvex::Outcome& o = *a.outcome;
      ASSERT_EQ(korvex::bravais_lattice(o.system, o.centring), "mC");
      ASSERT_TRUE(o.monoclinic);
      if (choice == MonoclinicChoice::best) {
        EXPECT_EQ(o.centring, a.result()->centring);
        EXPECT_EQ(o.cell, a.result()->cell);
        shown_i += o.centring == Centring::I ? 1 : 0;
      } else {
        EXPECT_EQ(o.centring, choice == MonoclinicChoice::C ? Centring::C : Centring::I);
      }
      const korvex::Cell carried = kx::testing::cell_of(kx::testing::carried(o.from_input, kx::testing::metric_of(given)));
      for (std::size_t i = 0; i < 6; ++i) EXPECT_NEAR(o.cell[i], carried[i], 1e-9 * (i < 3 ? o.cell[i] : 100.0)) << i;
      EXPECT_GE(o.cell[4], 90.0 - 1e-9);
      const Matrix identity = kx::testing::product(o.to_input, o.from_input);
      for (std::size_t i = 0; i < 3; ++i)
        for (std::size_t j = 0; j < 3; ++j) EXPECT_NEAR(identity[i][j], i == j ? 1.0 : 0.0, 1e-12);
    }
  }
  // Both settings come up as the classification's among the trials.
  EXPECT_GT(shown_i, 0);
  EXPECT_LT(shown_i, 40);
}

// Single precision shows the classification's setting whatever is asked.
TEST(Outcome, SinglePrecisionKeepsTheClassificationsSetting) {
  korvex::Settings settings;
  settings.precision = korvex::Precision::single_precision;
  for (const MonoclinicChoice choice : {MonoclinicChoice::C, MonoclinicChoice::I}) {
    settings.monoclinic = choice;
    const korvex::Analysis a = korvex::analyse({8.56, 12.96, 7.21, 90, 116.1, 90}, 'C', settings);
    ASSERT_TRUE(a.outcome);
    EXPECT_EQ(a.outcome->centring, a.result()->centring);
    EXPECT_EQ(a.outcome->basis, a.result()->basis);
  }
}

}  // namespace

namespace {

// The letter R with a cell on rhombohedral axes is taken as the summary
// defines it (hexagonal axes) and flagged; on hexagonal axes, with another
// letter, or near the limits of the tolerance on the far side, it is not.
TEST(Outcome, RhombohedralAxesWithTheLetterRAreFlagged) {
  struct Case {
    korvex::Cell cell;
    char letter;
    bool flagged;
  };
  const Case cases[] = {
      {{5, 5, 5, 80, 80, 80}, 'R', true},
      {{5, 5.05, 4.98, 80, 81, 79.5}, 'R', true},   // within 2.5 degrees and 0.044 relative
      {{5, 5, 5, 100, 100, 100}, 'R', true},
      {{5, 5, 5, 80, 80, 80}, 'P', false},
      {{5, 5, 12, 90, 90, 120}, 'R', false},         // hexagonal axes, as R means
      {{5, 5, 5, 80, 84, 80}, 'R', false},           // angles 4 degrees apart
      {{5, 5.5, 5, 80, 80, 80}, 'R', false},         // edges 10 percent apart
      {{5, 5, 5, 91, 91, 91}, 'R', false},           // a cube within the tolerance
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(::testing::PrintToString(c.cell) + " " + c.letter);
    const korvex::Analysis a = korvex::analyse(c.cell, c.letter);
    EXPECT_EQ(a.warnings.size(), c.flagged ? 1u : 0u);
    if (c.flagged) EXPECT_EQ(a.warnings.front(), korvex::Warning::rhombohedral_axes);
    korvex::Settings single;
    single.precision = korvex::Precision::single_precision;
    EXPECT_TRUE(korvex::analyse(c.cell, c.letter, single).warnings.empty());
  }
  EXPECT_NE(korvex::warning_text(korvex::Warning::rhombohedral_axes).find("give P for hR"), std::string::npos);
  EXPECT_EQ(korvex::analyse({5, 5, 5, 80, 80, 80}, 'P').result()->lattice(), "hR");
}

}  // namespace

namespace {

// One rule for the centring letter a user gives: the seven upper-case
// letters, and nothing else, lower case included.
TEST(CentringLetter, TheSevenUpperCaseLettersOnly) {
  const std::string taken = "PABCIFR";
  for (int c = 0; c < 256; ++c) {
    const char letter = static_cast<char>(c);
    const std::optional<Centring> got = korvex::parse_centring(letter);
    const bool listed = c != 0 && taken.find(letter) != std::string::npos;
    ASSERT_EQ(got.has_value(), listed) << c;
    if (listed) EXPECT_EQ(static_cast<char>(*got), letter);
    EXPECT_EQ(korvex::parse_centring(std::string_view(&letter, 1)), got);
  }
  for (const char* text : {"", "FF", "F ", "p", "cP"}) EXPECT_FALSE(korvex::parse_centring(std::string_view(text))) << text;
  EXPECT_EQ(korvex::centring_letter_fault("'f'"), "'f' is not one of P A B C I F R");
}

}  // namespace

namespace {

// A cell given in a conventional setting of its lattice keeps its axes:
// the result and its candidate are a,b,c.  Oracle: the input itself.
TEST(InputSetting, ConventionalAxesOfTheInputAreKept) {
  struct Case {
    korvex::Cell cell;
    char letter;
    const char* lattice;
  };
  const Case cases[] = {
      {{4.1, 4.1, 5.8, 90, 90, 90}, 'P', "tP"},    {{5.4307, 5.4307, 5.4307, 90, 90, 90}, 'F', "cF"},
      {{5, 5, 5, 90, 90, 90}, 'I', "cI"},          {{4, 5, 6, 90, 90, 90}, 'C', "oC"},
      {{3, 3, 7, 90, 90, 120}, 'P', "hP"},         {{5, 5, 14, 90, 90, 120}, 'R', "hR"},
      {{10, 6, 8, 90, 110, 90}, 'C', "mC"},        {{4, 4, 9, 90, 90, 90}, 'I', "tI"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.lattice);
    const korvex::Analysis a = korvex::analyse(c.cell, c.letter);
    ASSERT_TRUE(a.outcome);
    EXPECT_EQ(korvex::bravais_lattice(a.outcome->system, a.outcome->centring), c.lattice);
    EXPECT_EQ(a.outcome->basis, "a,b,c");
    for (std::size_t i = 0; i < 6; ++i) EXPECT_NEAR(a.outcome->cell[i], c.cell[i], 1e-9 * c.cell[i]) << i;
    ASSERT_FALSE(a.candidates.empty());
    EXPECT_EQ(a.candidates.front().basis, "a,b,c");
  }
}

}  // namespace
