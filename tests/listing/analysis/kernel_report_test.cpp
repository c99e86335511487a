// How the listing programs show what the kernel establishes: the primitive
// and reduced cells, the two-fold axes and the angles between them, the
// rows by length, and the passes of the classification, those made by hand
// and those that stop included.
#include <gtest/gtest.h>

#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "classify/classify.h"
#include "korvex/analysis.h"
#include "report/listing.h"
#include "tests/support/golden.h"
#include "tests/support/reduced_lattice.h"
#include "tests/support/test_run.h"

namespace kx {

using namespace korvex::kernel;
namespace {

using korvex::Analysis;
using korvex::Pass;
using korvex::Row;
using korvex::StopPoint;
using korvex::listing::closing_cell;
using testing::kListing;
using testing::Listed;
using testing::lines;
using TwofoldAxis = TwofoldAxisOf<float>;

// Shared tolerances for every hand-made pass below; the boundary test further down reads its
// `metr` member and probes exactly that value and the next float above it.
const Tolerances<float> kTolerances{2.5f, 0.01f};

// Plain substring search; an empty `part` would always match, so every caller passes a non-empty
// piece.
bool contains(const std::string& text, std::string_view part) { return text.find(part) != std::string::npos; }

// Returns the first line of `text`, as split by `lines`, that begins with `start`. It returns an
// empty string when no line does, so an `EXPECT_EQ` against a wanted line fails with a readable
// diff instead of crashing.
std::string line_starting(const std::string& text, std::string_view start) {
  for (const auto& l : lines(text))
    if (l.starts_with(start)) return l;
  return "";
}

using testing::crafted;

// The analysis of a plain orthorhombic cell with its passes replaced, to
// see how the listing shows passes made by hand (their axes at no angle to
// each other).
testing::Rendered render_passes(const std::vector<Pass>& passes, StopPoint stop = StopPoint::none,
                                const std::string& stop_text = "") {
  // A real analysis of an orthorhombic cell supplies everything around the passes (control block,
  // cell tables, axis report), so only the passes differ from a normal run.
  Analysis a;
  korvex::Trace trace;
  korvex::analyse({5, 6, 7, 90, 90, 90}, 'P', kListing, a, &trace);
  // The analysed cell's own passes are thrown away and replaced by the given ones.
  a.passes = passes;
  // The trace must hold one entry per pass, built from that pass's axis count; if it were left as
  // it was, the trace would still describe the replaced passes and not match `a.passes`.
  trace.passes.clear();
  for (const Pass& pass : passes) trace.passes.emplace_back(pass.axes.size());
  // With the default `StopPoint::none`, the analysis stays as `analyse` left it and renders as a
  // completed run; only a real stop marks it stopped and carries the stop text.
  if (stop != StopPoint::none) {
    a.status = korvex::Status::stopped;
    a.stop = stop;
    a.stop_text = stop_text;
  }
  return testing::render(a, trace);
}

TEST(KernelReport, PrimitiveAndReducedCellLines) {
  const struct {
    korvex::Cell cell;
    char letter;
    const char* primitive_line;
    const char* reduced_line;
  } cases[] = {
      {{10, 10, 10, 90, 90, 90}, 'I',
       "   PRIM. CELL    P   10.000  10.000   8.660   54.74   54.74   90.00   500.00",
       "   REDUC CELL    P    8.660   8.660   8.660  109.47  109.47  109.47   500.00"},
      {{10, 10, 10, 90, 90, 90}, 'F',
       "   PRIM. CELL    P    7.071   7.071   7.071   60.00   60.00   60.00   250.00",
       "   REDUC CELL    P    7.071   7.071   7.071   60.00   60.00   60.00   250.00"},
      {{5, 5, 12, 90, 90, 120}, 'R',
       "   PRIM. CELL    P    4.933   4.933   4.933   60.90   60.90   60.90    86.60",
       "   REDUC CELL    P    4.933   4.933   4.933   60.90   60.90   60.90    86.60"},
  };
  for (const auto& c : cases) {
    // Names the centring letter in any failure message, since the three cases share the same
    // assertions.
    SCOPED_TRACE(c.letter);
    Listed l;
    testing::analyse_and_list(l, c.cell, c.letter);
    // Both the message file and the listing must carry these two lines, character for character.
    for (const std::string* text : {&l.msg.text(), &l.lst.text()}) {
      EXPECT_EQ(line_starting(*text, "   PRIM. CELL"), c.primitive_line);
      EXPECT_EQ(line_starting(*text, "   REDUC CELL"), c.reduced_line);
    }
  }
}

// The number of two-fold axes follows the symmetry: cube 9, hexagonal 7, orthorhombic 3,
// monoclinic 1, triclinic 0. A cube whose gamma is off by 0.5° still finds all nine, and its
// largest delta is that 0.5.
TEST(KernelReport, AxesFoundAndTheirLargestDelta) {
  const struct {
    korvex::Cell cell;
    int axes;
    const char* max_delta;
  } cases[] = {{{10, 10, 10, 90, 90, 90}, 9, " MAX. DELTA:    0.000"},
               {{5, 5, 7, 90, 90, 120}, 7, " MAX. DELTA:    0.000"},
               {{5, 6, 7, 90, 90, 90}, 3, " MAX. DELTA:    0.000"},
               {{5, 6, 7, 90, 100, 90}, 1, " MAX. DELTA:    0.000"},
               {{5, 6, 7, 80, 100, 110}, 0, " MAX. DELTA:    0.000"},
               {{5, 5, 5, 90, 90, 90.5f}, 9, " MAX. DELTA:    0.500"}};
  for (const auto& c : cases) {
    Listed l;
    testing::analyse_and_list(l, c.cell, 'P');
    // The count line is built from the case so that a wrong count names the expected text in the
    // failure.
    const std::string found = "FOUND --- " + std::to_string(c.axes) + " --- POSSIBLE 2-FOLD AXES";
    EXPECT_TRUE(contains(l.msg.text(), found)) << found;
    EXPECT_TRUE(contains(l.msg.text(), c.max_delta)) << c.max_delta;
    // The count and delta lines belong to the message file only; the listing must never show them.
    EXPECT_FALSE(contains(l.lst.text(), "FOUND ---"));
  }
}

// For an orthorhombic cell the three axes lie along the edges, so D equals the edge lengths 5, 6
// and 7. The angle columns form a matrix with 0.0 on the diagonal and 90.0 elsewhere.
TEST(KernelReport, AxesOfAPassWithTheAnglesBetweenThem) {
  Listed l;
  testing::analyse_and_list(l, {5, 6, 7, 90, 90, 90}, 'P');
  // The three leading newlines and the trailing start of the transformation block are part of the
  // expectation, so the blank lines before and after the table are checked too. The rule is one
  // blank followed by 125 dashes.
  const std::string report = std::string("\n\n\n") +
                             "                               POSSIBLE 2-FOLD AXES\n"
                             "                               --------------------\n"
                             "                             ROWS                PRODUCTS\n"
                             " NR     D       N     DIRECT      RECIPROCAL    DOT  DELTA         ANGLE BETWEEN TWO DIRECT AXES \n"
                             " " + std::string(125, '-') + "\n"
                             "  1    5.000    2    1   0   0     1   0   0     1    0.000       0.0   90.0   90.0\n"
                             "  2    6.000    2    0   1   0     0   1   0     1    0.000      90.0    0.0   90.0\n"
                             "  3    7.000    2    0   0   1     0   0   1     1    0.000      90.0   90.0    0.0\n"
                             "\n\n === TRANSFORMATION MATRIX";
  EXPECT_TRUE(contains(l.msg.text(), report)) << l.msg.text();
  EXPECT_TRUE(contains(l.lst.text(), report)) << l.lst.text();
}

// The heading of the sorted lengths goes to the message file and the rows go to the listing; each
// check below confirms one side and excludes the other.
TEST(KernelReport, SortedAxialLengthsGoToTheListingOnly) {
  Listed l;
  testing::analyse_and_list(l, {5, 6, 7, 90, 90, 90}, 'P');
  const std::string& msg = l.msg.text();
  const std::string& lst = l.lst.text();
  EXPECT_TRUE(contains(msg, "   SORTED AXIAL LENGTH OF THE REDUCED CELL"));
  EXPECT_FALSE(contains(lst, "SORTED AXIAL LENGTH"));
  EXPECT_TRUE(contains(lst, "\n   1    1  0  0    5.000"));
  EXPECT_FALSE(contains(msg, "   1    1  0  0    5.000"));
  // Place 37 stands alone in its line.
  const std::string last = line_starting(lst, std::string(56, ' ') + "37");
  EXPECT_EQ(last.size(), 78u) << last;
}

// A triclinic cell keeps the identity as its transformation, and the printed inverse keeps the
// sign of negative zeros as "-0.00", which the expected text pins exactly.
TEST(KernelReport, TriclinicCellPrintsIdentityWithSignedZerosInTheInverse) {
  Listed l;
  testing::analyse_and_list(l, {5, 6, 7, 80, 80, 70}, 'P');
  for (const std::string* text : {&l.msg.text(), &l.lst.text()}) {
    const std::string want =
        "\n\n === TRANSFORMATION MATRIX: INPUT (A,B,C) TO CONVENTIONAL CELL(A', B', C') === \n"
        " " + std::string(77, '=') + "\n"
        "  (A')   ( 1.00 0.00 0.00) (A)   (X')   ( 1.00-0.00 0.00) (X)   METRICALLY\n"
        "  (B') = ( 0.00 1.00 0.00) (B).  (Y') = (-0.00 1.00-0.00) (Y).  Triclinic   \n"
        "  (C')   ( 0.00 0.00 1.00) (C)   (Z')   ( 0.00-0.00 1.00) (Z)   FOM: 0.000\n"
        "\n";
    EXPECT_TRUE(contains(*text, want)) << *text;
    // No axis: no axis report.
    EXPECT_FALSE(contains(*text, "\n" + std::string(31, ' ') + "POSSIBLE 2-FOLD AXES\n"));
  }
}

// The cell is already reduced, so the input, reduced and conventional rows are identical. The
// volume is 5·6·7·sin 100° = 206.81, and the table closes with a dash rule and then a double rule.
TEST(KernelReport, CellTableOfAMonoclinicCell) {
  Listed l;
  testing::analyse_and_list(l, {5, 6, 7, 90, 100, 90}, 'P');
  EXPECT_EQ(closing_cell(l.analysis).letter, 'P');
  const std::string want =
      "\n             LAT0 LATT   A       B       C       ALFA    BET     GAM       VOL\n"
      " " + std::string(79, '-') + "\n"
      "  INPUT CELL        P   5.000   6.000   7.000   90.00  100.00   90.00    206.81\n"
      "  REDUC CELL        P   5.000   6.000   7.000   90.00  100.00   90.00    206.81\n"
      "  CONV. CELL   M    P   5.000   6.000   7.000   90.00  100.00   90.00    206.81\n"
      " " + std::string(79, '-') + "\n"
      " " + std::string(79, '=') + "\n"
      "\n";
  EXPECT_TRUE(contains(l.msg.text(), want)) << l.msg.text();
  EXPECT_TRUE(contains(l.lst.text(), want)) << l.lst.text();
}

// Probes the metrical boundary: a delta equal to `metr` counts as metrical, and the next
// representable float above it is already pseudo.
TEST(KernelReport, OnlyAMetricalCellTableIsClosedByADoubleLine) {
  const float metr = kTolerances.metr;
  const struct {
    float delta;
    bool metrical;
    const char* kind;
  } cases[] = {{metr, true, "METRICALLY"}, {std::nextafter(metr, 1.0f), false, "PSEUDO    "}};
  for (const auto& c : cases) {
    const Pass pass = testing::one_axis_pass(c.delta, kTolerances).pass;
    // Guards the premise, so that a change in `classify_pass` shows up here rather than as a
    // confusing listing mismatch.
    ASSERT_EQ(pass.metrical, c.metrical);
    const std::string& lst = render_passes({pass}).lst;
    // The kind word follows the "(X)" of the inverse matrix and is padded to the width of
    // "METRICALLY".
    EXPECT_TRUE(contains(lst, std::string(") (X)   ") + c.kind + "\n"));
    const std::string conv = "  CONV. CELL   M    P   5.000   6.000   7.000   90.00  100.00   90.00    206.81\n";
    // The double rule right after the conventional-cell dash rule appears exactly when the pass is
    // metrical.
    EXPECT_EQ(contains(lst, conv + " " + std::string(79, '-') + "\n " + std::string(79, '=') + "\n\n"), c.metrical);
  }
}

TEST(KernelReport, PassesThatCannotChooseTheirAxes) {
  {
    // Tetragonal: every axis perpendicular to four others, none left for a', b'.
    const ReducedLatticeOf<float> lattice = testing::reduced_lattice({5, 6, 7, 90, 90, 90});
    // Five copies of one crafted axis, so no axis can be chosen for a' and b'.
    const std::vector<TwofoldAxis> axes(5, crafted({0, 0, 1}, 4));
    const Pass pass = classify_pass<float>(lattice, axes, 7, {90.0f, 90.0f}, kTolerances).pass;
    // The pass that could not choose is rendered as a hand-made pass, and its failure line must
    // reach both units.
    const testing::Rendered r = render_passes({pass});
    const std::string line =
        "\n  AFTER DELETING THE TWO LAGERST DELTAS:  =>  =>  NOT EVEN PSEUDO Tetragonal  \n\n";
    EXPECT_TRUE(contains(r.msg, line)) << r.msg;
    EXPECT_TRUE(contains(r.lst, line)) << r.lst;
  }
  {
    // Monoclinic: only one candidate row perpendicular to b'.
    ReducedLatticeOf<float> lattice = testing::reduced_lattice({5, 6, 7, 90, 90, 90});
    // Every row is made [0 0 3] of length 3, leaving only the row at index 18 as a candidate
    // different from the unique axis.
    for (RowVectorOf<float>& row : lattice.rows) row = {{0, 0, 3}, 3};
    lattice.rows[18] = {{3, 0, 0}, 3};  // [1 0 0]
    TwofoldAxis unique = crafted({0, 0, 1}, 0);
    // The unique axis points along c, so only rows perpendicular to c can serve as b'.
    unique.unit = {0, 0, 1};
    const std::vector<TwofoldAxis> axes = {unique};
    const Pass pass = classify_pass<float>(lattice, axes, 1, {180.0f, 0.0f}, kTolerances).pass;
    const testing::Rendered r = render_passes({pass});
    // This failure line is checked in the listing only.
    EXPECT_TRUE(contains(r.lst, "\n           =>  =>  =>  NOT EVEN PSEUDO Monoclinic  \n\n")) << r.lst;
  }
}

TEST(KernelReport, APassThatStopsOnAnImpossibleCountShowsNothing) {
  // The passes use 4, 6 and 8 of nine identical axes; `ASSERT_TRUE(c.stop)` below confirms that
  // `classify_pass` stops on each of these counts.
  const ReducedLatticeOf<float> lattice = testing::reduced_lattice({5, 6, 7, 90, 90, 90});
  const std::vector<TwofoldAxis> nine(9, crafted({0, 0, 1}, 0));
  // Baseline: the same analysis with no passes at all, used to show that the stopped pass adds
  // nothing.
  const testing::Rendered without = render_passes({});
  for (std::size_t used : {4u, 6u, 8u}) {
    SCOPED_TRACE(used);
    const ClassifiedPass c = classify_pass<float>(lattice, std::span<const TwofoldAxis>(nine).first(used), 9,
                                                  {90.0f, 90.0f}, kTolerances);
    ASSERT_TRUE(c.stop);
    // The listing shows nothing of that pass, and no closing block.
    const testing::Rendered r = render_passes({c.pass}, c.stop->point, std::string(c.stop->text));
    // The listing is byte-for-byte the baseline listing.
    EXPECT_EQ(r.lst, without.lst);
    // The message file is a prefix of the baseline's: it ends earlier and adds nothing of its own.
    EXPECT_TRUE(without.msg.starts_with(r.msg));
    EXPECT_FALSE(contains(r.msg, "GIVE INPUT ITEMS"));
    // The message file ends right after the delta line and a rule of 75 '=' characters.
    EXPECT_TRUE(r.msg.ends_with(" MAX. DELTA:    0.000\n " + std::string(75, '=') + "\n\n")) << r.msg;
  }
}

// A stop on the determinant behaves differently from one on the count: the listing gains exactly
// one closing line after the baseline, while the message file is cut as above.
TEST(KernelReport, APassThatStopsOnItsDeterminantEndsTheListing) {
  const ClassifiedPass c = testing::determinant_two_pass(kTolerances);
  ASSERT_TRUE(c.stop);
  // The listing says so and ends; the message file shows nothing of the pass.
  const testing::Rendered without = render_passes({});
  const testing::Rendered r = render_passes({c.pass}, c.stop->point, std::string(c.stop->text));
  const std::string before = without.lst;
  ASSERT_TRUE(r.lst.starts_with(before));
  // Everything after the baseline listing is two newlines and this line, and nothing more.
  EXPECT_EQ(r.lst.substr(before.size()), "\n\n THERE IS SOMETHING WRONG IN TYPE ANALYSIS\n");
  EXPECT_TRUE(without.msg.starts_with(r.msg));
  EXPECT_FALSE(contains(r.msg, "WRONG"));
  EXPECT_FALSE(contains(r.msg, "GIVE INPUT ITEMS"));
}

// The relaxation yields two passes from axes whose first pass fails; both are rendered, and the
// listing must show the failure line of that first pass.
TEST(KernelReport, AFailedPassOfTheRelaxation) {
  const ReducedLatticeOf<float> lattice = testing::reduced_lattice({5, 6, 7, 90, 90, 90});
  std::vector<TwofoldAxis> axes = testing::axes_with_a_failing_first_pass(lattice);
  std::vector<Pass> passes;
  for (const ClassifiedPass& c : relax_to_metrical<float>(lattice, axes, kTolerances)) passes.push_back(c.pass);
  // Two passes are expected; any other number would mean the relaxation took a different path from
  // the one this test describes.
  ASSERT_EQ(passes.size(), 2u);
  const testing::Rendered r = render_passes(passes);
  EXPECT_TRUE(contains(r.lst, "\n  AFTER DELETING THE LAGERST DELTA:  =>  =>  NOT EVEN PSEUDO Orthorhombic\n\n")) << r.lst;
}

// The part of a unit from the input cell to the end of the last pass: the
// control block before it and the closing block after it left out.
std::string from_input_cell_to_last_pass(const std::string& text) {
  // The unit part starts at the cell-table header and ends before the closing "GIVE INPUT ITEMS"
  // block; when that block is absent, the rest of the text is taken.
  const std::size_t from = text.find("\n\n              LATT ");
  const std::size_t to = text.find("\n\n  .....GIVE INPUT ITEMS");
  // Reports a missing cell-table header as a test failure.
  EXPECT_NE(from, std::string::npos);
  return text.substr(from, to == std::string::npos ? std::string::npos : to - from);
}

// A cube with gamma 90.5° relaxes through a chain of passes. The listing and the message file are
// each compared with a stored golden file, from the input cell to the last pass.
TEST(KernelReport, PseudoCubicChain) {
  Listed l;
  testing::analyse_and_list(l, {5, 5, 5, 90, 90, 90.5f}, 'P');
  testing::expect_golden("tests/listing/analysis/golden/pseudo_cubic.kxo", from_input_cell_to_last_pass(l.lst.text()));
  testing::expect_golden("tests/listing/analysis/golden/pseudo_cubic.kxt", from_input_cell_to_last_pass(l.msg.text()));
  const Pass& last = l.analysis.passes.back();
  // The closing cell is C-centred and equals the last pass's cell, all six parameters, after
  // conversion to float.
  EXPECT_EQ(closing_cell(l.analysis).letter, 'C');
  for (std::size_t i = 0; i < 6; ++i) EXPECT_EQ(closing_cell(l.analysis).cell[i], static_cast<float>(last.cell[i]));
}

}  // namespace
}  // namespace kx
