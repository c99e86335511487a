#include "driver/driver.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "driver/run.h"
#include "driver/stop.h"
#include "tests/listing/driver/scratch_dir.h"

namespace kx {
namespace {

using namespace korvex::listing;

using testing::kDirEntry;
using testing::ScratchDir;

// Pads with blanks to n characters, or cuts to n; running-summary lines are compared at 267
// columns.
std::string padded(std::string text, std::size_t n) {
  text.resize(n, ' ');
  return text;
}

// Two summary records in the exact column layout, and their running-summary
// lines when the analysis hands back the input cell with a quarter of the
// volume.
const std::string kRec1 =
    "20   187.4    160.000  1.00 F ZRSCAN       14Nov26 09:12:44A1        5.4307   5.4307   5.4307  90.000"
    "  90.000  90.000  339.0690  339.0690  339.0690    0.0000    0.0000    0.0000 Silicon standard, "
    "face-centred cubic\n";
// Its reduced volume becomes 80·0.25 = 20, which is half of the first record's 40; that gives the
// 0.50 in `kLine2`.
const std::string kRec2 =
    "19    98.1     80.000  0.50 P ZRSWEEP      14Nov26 09:15:10A3        4.3089   4.3089   4.3089  90.000"
    "  90.000  90.000  538.6000  538.6000  538.6000    0.0000    0.0000    0.0000 Perovskite phase\n";
// A record whose first field "ab" is not a number, so reading it fails.
const std::string kUnreadable = "ab   187.4    160.000  1.00 F ZRSCAN\n";

const std::string kHeader =
    "Running summary of Korvex analyses of all solutions logged so far for this dataset name,\n"
    "sorted in descending order of original I20 then Merit (as defined by each program)\n" +
    std::string(51, ' ') +
    "Korvex/Niggli Reduced cell ------------------------------------     Input cell from indexing "
    "summary --------------------------------\n"
    "I20  Merit IndexProg     Date     Time    Pedig    Volume   V/V1     a        b        c     alpha   "
    " beta   gamma     Volume   V/RV BL    a        b        c     alpha    beta   gamma   Description (up "
    "to 80-chars, from Run-Title line)\n";
const std::string kLine1 =
    padded(
        "20   187.4 ZRSCAN       14Nov26 09:12:44A1          40.000  1.00   5.4307   5.4307   5.4307  "
        "90.000  90.000  90.000    160.000  4.00 F   5.4307   5.4307   5.4307  90.000  90.000  90.000  "
        "Silicon standard, face-centred cubic",
        267) +
    "\n";
const std::string kLine2 =
    padded(
        "19    98.1 ZRSWEEP      14Nov26 09:15:10A3          20.000  0.50   4.3089   4.3089   4.3089  "
        "90.000  90.000  90.000     80.000  4.00 P   4.3089   4.3089   4.3089  90.000  90.000  90.000  "
        "Perovskite phase",
        267) +
    "\n";

// What `zrsubpid` holds after a run with the default `FixedPlatform`.
const std::string kPid = "KX      4242\n";
// The run-time record as the default platform leaves it, with 0.00 elapsed and the message in
// place.
std::string zrrun(const std::string& message) { return "KX  run time     0.00   " + message + "\n"; }
std::string analysed(int n) { return " analysed solution  " + std::to_string(n) + "\n"; }
// The closing count line of the message file; it comes with blank lines before and after.
std::string count(int n) { return "\n    " + std::to_string(n) + " solutions processed\n\n"; }

// Stands in for the solution analysis: one line on both units, and the
// input cell with a quarter of its volume as the reduced cell.
void fake_analysis(Run& run) {
  // I3 gives the solution number a three-character field, so 1 prints as "  1".
  static const Format kMark{"(' analysed solution',I3)"};
  const Item number[] = {run.sol.nsol};
  write_both(*run.tapes.msg, *run.tapes.lst, kMark, number);
  run.result.redcel = run.sol.cell;
  run.result.redvol = run.sol.solvol * 0.25f;
}

// Status and captured error text of one run.
struct Outcome {
  int status;
  std::string err;
};

// `platform` may be null; the default analysis is `fake_analysis`.
Outcome run_in(const ScratchDir& dir, Revision revision, std::vector<std::string> args,
               const Platform* platform, void (*analyse)(Run&) = fake_analysis) {
  // One fixed platform shared by every run that passes null, so the process id and times are the
  // same from test to test.
  static const FixedPlatform kFixed;
  std::ostringstream err;
  RunOptions opt;
  opt.revision = revision;
  opt.args = std::move(args);
  opt.dir = dir.path();
  opt.platform = platform ? platform : &kFixed;
  opt.err = &err;
  opt.analyse = analyse;
  const int status = run_program(opt);
  return {status, err.str()};
}

using Files = std::map<std::string, std::string>;

struct TableCase {
  const char* label;
  Revision revision;
  std::vector<std::string> args;
  Files before;
  int status;
  // Compared whole against `ScratchDir::stock`, so any extra, missing or differing file fails the
  // case.
  Files after;      // the whole directory after the run
  std::string err;  // '@' stands for the directory
};

// Replaces each '@' with `dir`. The search resumes after the inserted text, so an '@' inside the
// directory path itself is not replaced again.
std::string with_dir(std::string text, const std::string& dir) {
  for (std::size_t k = text.find('@'); k != std::string::npos; k = text.find('@', k + dir.size()))
    text.replace(k, 1, dir);
  return text;
}

// 38 characters plus ".SUM" exceeds 40, so the summary name is cut to "<name>.S", as the expected
// "Failed to open" line shows.
const std::string kName38(38, 'N');
// 45 characters, cut to the first 40, which drops "TAIL5" and leaves no room for any extension.
const std::string kName45 = std::string(40, 'L') + "TAIL5";

// R14 cases always write `zrsubpid`, and write `zrrun` unless they end with status 2; R13 cases
// leave both alone. A status-2 end, as when the listing cannot be opened, also removes an old
// `zrrun` without writing a new one.
const TableCase kTable[] = {
    {"NoArgument",
     Revision::R14,
     {},
     {},
     0,
     {{"zrsubpid", kPid}, {"zrrun", zrrun("?? wrong number of arguments")}},
     ""},
    {"BlankArgument",
     Revision::R14,
     {"   "},
     {},
     0,
     {{"zrsubpid", kPid}, {"zrrun", zrrun("?? no input file set in command")}},
     ""},
    {"ListingCannotBeOpened",
     Revision::R14,
     {"DS1"},
     {{"DS1.KXO", kDirEntry}, {"zrrun", "old record\n"}},
     2,
     {{"DS1.KXO", kDirEntry}, {"zrsubpid", kPid}},
     "korvex14: cannot open @/DS1.KXO: Is a directory\n"},
    {"MessageFileCannotBeOpened",
     Revision::R14,
     {"DS1"},
     {{"DS1.KXT", kDirEntry}},
     2,
     {{"DS1.KXO", ""}, {"DS1.KXT", kDirEntry}, {"zrsubpid", kPid}},
     "korvex14: cannot open @/DS1.KXT: Is a directory\n"},
    {"SummaryFileMissing",
     Revision::R14,
     {"DS1"},
     {{"DS1.KXT", "earlier messages\n"}},
     0,
     {{"DS1.KXO", "\n ** Failed to open file \"DS1.SUM\" in this directory **\n"},
      {"DS1.KXT", "earlier messages\n"},
      {"zrsubpid", kPid},
      {"zrrun", zrrun("Sum file not found")}},
     ""},
    {"RunningSummaryCannotBeOpened",
     Revision::R14,
     {"DS1"},
     {{"DS1.SUM", kRec1}, {"DS1.KXM", kDirEntry}},
     0,
     {{"DS1.KXO", ""},
      {"DS1.KXT", "\n Error while trying to open \"DS1.KXM     \"\n"},
      {"DS1.KXM", kDirEntry},
      {"DS1.SUM", kRec1},
      {"zrsubpid", kPid},
      {"zrrun", zrrun(padded("Error with file DS1.KXM", 50))}},
     ""},
    {"UnreadableRecordAfterGoodOnes",
     Revision::R14,
     {"DS1"},
     {{"DS1.SUM", kRec1 + kRec2 + kUnreadable + kRec1}},
     0,
     {{"DS1.KXO", analysed(1) + analysed(2)},
      {"DS1.KXT", analysed(1) + analysed(2) + "\n Error while reading \"DS1.SUM     \"\n"},
      {"DS1.KXM", kHeader + kLine1 + kLine2},
      {"DS1.SUM", kRec1 + kRec2 + kUnreadable + kRec1},
      {"zrsubpid", kPid},
      {"zrrun", zrrun(padded("Error with file DS1.SUM", 50))}},
     ""},
    {"EndOfSummaryFile",
     Revision::R14,
     {"DS1", "ignored"},
     {{"DS1.SUM", kRec1 + kRec2}, {"DS1.KXM", "an earlier, longer running summary\n\n\n\n\n\n\n\n\n\n\n\n"}},
     0,
     {{"DS1.KXO", analysed(1) + analysed(2)},
      {"DS1.KXT", analysed(1) + analysed(2) + count(2)},
      {"DS1.KXM", kHeader + kLine1 + kLine2},
      {"DS1.SUM", kRec1 + kRec2},
      {"zrsubpid", kPid},
      {"zrrun", zrrun(" Normal End")}},
     ""},
    {"EmptySummaryKeepsEarlierFiles",
     Revision::R14,
     {"DS1"},
     {{"DS1.SUM", ""}, {"DS1.KXO", "earlier listing\n"}, {"DS1.KXM", "earlier summary\n"}},
     0,
     {{"DS1.KXO", "earlier listing\n"},
      {"DS1.KXT", count(0)},
      {"DS1.KXM", "earlier summary\n"},
      {"DS1.SUM", ""},
      {"zrsubpid", kPid},
      {"zrrun", zrrun(" Normal End")}},
     ""},
    {"NameOf38CutsTheExtension",
     Revision::R14,
     {kName38},
     {{kName38 + ".SUM", kRec1}},
     0,
     {{kName38 + ".KXO", "\n ** Failed to open file \"" + kName38 + ".S\" in this directory **\n"},
      {kName38 + ".KXT", ""},
      {kName38 + ".SUM", kRec1},
      {"zrsubpid", kPid},
      {"zrrun", zrrun("Sum file not found")}},
     ""},
    {"NameOver40IsCut",
     Revision::R14,
     {kName45},
     {},
     0,
     {{kName45.substr(0, 40) + ".KXO",
       "\n ** Failed to open file \"" + kName45.substr(0, 40) + "\" in this directory **\n"},
      {kName45.substr(0, 40) + ".KXT", ""},
      {"zrsubpid", kPid},
      {"zrrun", zrrun("Sum file not found")}},
     ""},

    {"SummaryIsADirectory",
     Revision::R14,
     {"DS1"},
     {{"DS1.SUM", kDirEntry}},
     0,
     {{"DS1.KXO", "\n ** Failed to open file \"DS1.SUM\" in this directory **\n"},
      {"DS1.KXT", ""},
      {"DS1.SUM", kDirEntry},
      {"zrsubpid", kPid},
      {"zrrun", zrrun("Sum file not found")}},
     "korvex14: cannot open @/DS1.SUM: Is a directory\n"},
    {"SummaryIsALinkToItself",
     Revision::R14,
     {"DS1"},
     {{"DS1.SUM", "->DS1.SUM"}},
     0,
     {{"DS1.KXO", "\n ** Failed to open file \"DS1.SUM\" in this directory **\n"},
      {"DS1.KXT", ""},
      {"DS1.SUM", "->DS1.SUM"},
      {"zrsubpid", kPid},
      {"zrrun", zrrun("Sum file not found")}},
     "korvex14: cannot open @/DS1.SUM: Too many levels of symbolic links\n"},
    {"OldRunTimeRecordCannotBeRemoved",
     Revision::R14,
     {"DS1"},
     {{"DS1.SUM", kRec1}, {"zrrun", kDirEntry}},
     2,
     {{"DS1.SUM", kRec1}, {"zrrun", kDirEntry}},
     "korvex14: cannot remove @/zrrun: Is a directory\n"},

    {"R13NoArgument", Revision::R13, {}, {}, 0, {}, ""},
    {"R13TwoArguments", Revision::R13, {"DS1", "DS2"}, {{"DS1.SUM", kRec1}}, 0, {{"DS1.SUM", kRec1}}, ""},
    {"R13BlankArgument", Revision::R13, {"        "}, {}, 0, {}, ""},
    {"R13SummaryFileMissing",
     Revision::R13,
     {"DS1"},
     {{"zrrun", "left alone\n"}},
     0,
     {{"DS1.KXO", "\n ** Failed to open file \"DS1.SUM\" in this directory **\n"},
      {"DS1.KXT", ""},
      {"zrrun", "left alone\n"}},
     ""},
    {"R13SummaryIsADirectory",
     Revision::R13,
     {"DS1"},
     {{"DS1.SUM", kDirEntry}},
     0,
     {{"DS1.KXO", "\n ** Failed to open file \"DS1.SUM\" in this directory **\n"},
      {"DS1.KXT", ""},
      {"DS1.SUM", kDirEntry}},
     "korvex13: cannot open @/DS1.SUM: Is a directory\n"},
    {"R13RunningSummaryCannotBeOpened",
     Revision::R13,
     {"DS1"},
     {{"DS1.SUM", kRec1}, {"DS1.KXM", kDirEntry}},
     0,
     {{"DS1.KXO", ""},
      {"DS1.KXT", "\n Error while trying to open \"DS1.KXM     \"\n"},
      {"DS1.KXM", kDirEntry},
      {"DS1.SUM", kRec1}},
     ""},
    {"R13UnreadableRecordAfterThreeGoodOnes",
     Revision::R13,
     {"DS1"},
     {{"DS1.SUM", kRec1 + kRec2 + kRec1 + kUnreadable + kRec2}},
     0,
     {{"DS1.KXO", analysed(1) + analysed(2) + analysed(3)},
      {"DS1.KXT",
       analysed(1) + analysed(2) + analysed(3) + "\n Error while reading \"DS1.SUM     \"\n" + count(3)},
      {"DS1.KXM", kHeader + kLine1 + kLine2 + kLine1},
      {"DS1.SUM", kRec1 + kRec2 + kRec1 + kUnreadable + kRec2}},
     ""},
    {"R13EndOfSummaryFile",
     Revision::R13,
     {"DATASET12"},
     {{"DATASET1.SUM", kRec1}},
     0,
     {{"DATASET1.KXO", analysed(1)},
      {"DATASET1.KXT", analysed(1) + count(1)},
      {"DATASET1.KXM", kHeader + kLine1},
      {"DATASET1.SUM", kRec1}},
     ""},
};

// Lets GoogleTest print a failing parameter by its label instead of dumping its bytes.
void PrintTo(const TableCase& c, std::ostream* os) { *os << c.label; }

// Names each instantiated test after the case label; labels must therefore be unique and valid
// identifiers.
template <class Case>
std::string label_of(const ::testing::TestParamInfo<Case>& param) {
  return param.param.label;
}

class DriverTable : public ::testing::TestWithParam<TableCase> {};

// Each case sets up its files, runs once with the default platform, and compares status, error
// text and the complete directory.
TEST_P(DriverTable, LeavesExactlyTheseFiles) {
  const TableCase& c = GetParam();
  ScratchDir dir;
  // Files are put in map order, so a link may be created before its target exists.
  for (const auto& [name, contents] : c.before) dir.put(name, contents);
  const Outcome out = run_in(dir, c.revision, c.args, nullptr);
  EXPECT_EQ(out.status, c.status);
  EXPECT_EQ(out.err, with_dir(c.err, dir.path()));
  EXPECT_EQ(dir.stock(), c.after);
}

INSTANTIATE_TEST_SUITE_P(Driver, DriverTable, ::testing::ValuesIn(kTable), label_of<TableCase>);

// Files of a run that are one file (by a cut name, a symbolic or a hard link):
// the run ends at once with status 2, naming both, and every file stays as it
// was, the summary above all.
struct CoincidenceCase {
  const char* label;
  Revision revision;
  std::string dataset;
  Files before;
  std::vector<std::pair<std::string, std::string>> hard_links;  // new name, existing file
  std::string err;                                              // '@' stands for the directory
};

void PrintTo(const CoincidenceCase& c, std::ostream* os) { *os << c.label; }

const std::string kName39(39, 'N');
const std::string kName40(40, 'N');

// With a 39-character name, cutting to 40 leaves "<name>." for both the summary and the running
// summary, so they collide. With a 40-character name every extension is cut away. The link cases
// must be recognised as one file through symbolic links, hard links, paths through a directory and
// back, and links to a target that does not exist yet.
const CoincidenceCase kCoinciding[] = {
    {"NameOf39ReadsItsOwnRunningSummary",
     Revision::R14,
     kName39,
     {{kName39 + ".", kRec1 + kRec2 + kRec1}},
     {},
     "korvex14: the summary file @/" + kName39 + ". and the running summary @/" + kName39 +
         ". are one file\n"},
    {"NameOf40",
     Revision::R14,
     kName40 + "TAIL",
     {{kName40, kRec1}, {"zrrun", zrrun(" Normal End")}},
     {},
     "korvex14: the summary file @/" + kName40 + " and the running summary @/" + kName40 + " are one file\n"},
    {"ListingLinkedToSummary",
     Revision::R14,
     "DS1",
     {{"DS1.SUM", kRec1}, {"DS1.KXO", "->DS1.SUM"}},
     {},
     "korvex14: the summary file @/DS1.SUM and the listing @/DS1.KXO are one file\n"},
    {"RunningSummaryHardLinkedToSummary",
     Revision::R14,
     "DS1",
     {{"DS1.SUM", kRec1}},
     {{"DS1.KXM", "DS1.SUM"}},
     "korvex14: the summary file @/DS1.SUM and the running summary @/DS1.KXM are one file\n"},
    {"MessageFileLinkedToListing",
     Revision::R14,
     "DS1",
     {{"DS1.SUM", kRec1}, {"DS1.KXO", "earlier listing\n"}, {"DS1.KXT", "->DS1.KXO"}},
     {},
     "korvex14: the listing @/DS1.KXO and the message file @/DS1.KXT are one file\n"},
    {"TwoLinksToOneFileNotYetThere",
     Revision::R14,
     "DS1",
     {{"DS1.SUM", kRec1}, {"DS1.KXT", "->new.txt"}, {"DS1.KXM", "->./new.txt"}},
     {},
     "korvex14: the message file @/DS1.KXT and the running summary @/DS1.KXM are one file\n"},
    {"LinkThroughADirectoryAndBack",
     Revision::R14,
     "DS1",
     {{"DS1.SUM", kRec1}, {"sub", kDirEntry}, {"DS1.KXO", "->sub/../new.txt"}, {"DS1.KXT", "->new.txt"}},
     {},
     "korvex14: the listing @/DS1.KXO and the message file @/DS1.KXT are one file\n"},
    {"ProcessIdFileLinkedToSummary",
     Revision::R14,
     "DS1",
     {{"DS1.SUM", kRec1}, {"zrsubpid", "->DS1.SUM"}},
     {},
     "korvex14: the summary file @/DS1.SUM and the process-id file @/zrsubpid are one file\n"},
    {"R13RunningSummaryHardLinkedToSummary",
     Revision::R13,
     "DS1",
     {{"DS1.SUM", kRec1}},
     {{"DS1.KXM", "DS1.SUM"}},
     "korvex13: the summary file @/DS1.SUM and the running summary @/DS1.KXM are one file\n"},
};

class DriverCoinciding : public ::testing::TestWithParam<CoincidenceCase> {};

TEST_P(DriverCoinciding, EndsAtOnceTouchingNoFile) {
  const CoincidenceCase& c = GetParam();
  ScratchDir dir;
  for (const auto& [name, contents] : c.before) dir.put(name, contents);
  // Hard links are made here with `link`, after the other files exist, because `put` only makes
  // regular files, directories and symbolic links.
  for (const auto& [name, existing] : c.hard_links)
    ASSERT_EQ(::link((dir / existing).c_str(), (dir / name).c_str()), 0);
  // Snapshot taken after all setup, so the check below proves the run changed nothing at all.
  const Files before = dir.stock();
  const Outcome out = run_in(dir, c.revision, {c.dataset}, nullptr);
  EXPECT_EQ(out.status, 2);
  EXPECT_EQ(out.err, with_dir(c.err, dir.path()));
  EXPECT_EQ(dir.stock(), before);
}

INSTANTIATE_TEST_SUITE_P(Driver, DriverCoinciding, ::testing::ValuesIn(kCoinciding),
                         label_of<CoincidenceCase>);

// Outputs sent to a device do not harm each other, and korvex13 has no run
// files to compare: these runs go on.
TEST(DriverCoinciding, DevicesAndOtherRevisionsRunFilesAreNoConflict) {
  // Two outputs linked to the same device do not count as one file, and R13 does not check files
  // it never writes.
  struct Case {
    Revision revision;
    Files links;
  };
  const Case cases[] = {
      {Revision::R14, {{"DS1.KXO", "->/dev/null"}, {"DS1.KXT", "->/dev/null"}}},
      {Revision::R13, {{"zrsubpid", "->DS1.SUM"}, {"zrrun", "->DS1.KXM"}}},
  };
  for (const Case& c : cases) {
    ScratchDir dir;
    dir.put("DS1.SUM", kRec1);
    for (const auto& [name, target] : c.links) dir.put(name, target);
    const Outcome out = run_in(dir, c.revision, {"DS1"}, nullptr);
    EXPECT_EQ(out.status, 0);
    EXPECT_EQ(out.err, "");
    const Files files = dir.stock();
    EXPECT_EQ(files.at("DS1.SUM"), kRec1);
    // The running summary is still written normally: the header and one line for the single
    // record.
    EXPECT_EQ(files.at("DS1.KXM"), kHeader + kLine1);
  }
}

// A file that accepts nothing (a link to the full device) ends the run with a
// report naming it, a nonzero status and no run-time record, wherever it is.
struct FullCase {
  // `summary` null means no `DS1.SUM` exists; the listing is then the first file written. The
  // other cases give a blank record so the run gets far enough to write the message file or the
  // running summary.
  const char* label;
  const char* file;
  const char* summary;
};

void PrintTo(const FullCase& c, std::ostream* os) { *os << c.label; }

class DriverFullDevice : public ::testing::TestWithParam<FullCase> {};

TEST_P(DriverFullDevice, EndsWithoutRunTimeRecord) {
  // Skipped where the system has no writable full device.
  if (::access("/dev/full", W_OK) != 0) GTEST_SKIP() << "no /dev/full";
  const FullCase& c = GetParam();
  ScratchDir dir;
  dir.put(c.file, "->/dev/full");
  if (c.summary) dir.put("DS1.SUM", c.summary);
  const Outcome out = run_in(dir, Revision::R14, {"DS1"}, nullptr);
  EXPECT_EQ(out.status, 2);
  EXPECT_EQ(out.err, "korvex14: cannot write " + (dir / c.file) + ": No space left on device\n");
  EXPECT_EQ(dir.stock().count("zrrun"), 0u);
}

const FullCase kFull[] = {
    {"Listing", "DS1.KXO", nullptr},
    {"MessageFile", "DS1.KXT", "\n"},
    {"RunningSummary", "DS1.KXM", "\n"},
};

INSTANTIATE_TEST_SUITE_P(Driver, DriverFullDevice, ::testing::ValuesIn(kFull), label_of<FullCase>);

// A run file in place of which stands a link is replaced by a file of its
// own: what the link points to is neither written nor removed.
TEST(DriverFiles, RunFilesReplaceLinksInsteadOfWritingThroughThem) {
  // `zrrun` points to an unrelated file and `zrsubpid` to the full device. After the run both are
  // plain files of their own, and the target of `zrrun` keeps its old contents.
  ScratchDir dir;
  dir.put("elsewhere", "KX  run time     1.00    Normal End\n");
  dir.put("zrrun", "->elsewhere");
  dir.put("zrsubpid", "->/dev/full");
  ASSERT_EQ(run_in(dir, Revision::R14, {}, nullptr).status, 0);
  EXPECT_EQ(dir.stock(), (Files{{"elsewhere", "KX  run time     1.00    Normal End\n"},
                                {"zrsubpid", kPid},
                                {"zrrun", zrrun("?? wrong number of arguments")}}));
}

// A missing working directory makes the process-id file impossible to create, which gives status 2
// and the system's error text.
TEST(DriverFiles, RunFilesThatCannotBeCreatedEndTheRunWithStatus2) {
  ScratchDir dir;
  RunOptions opt;
  const FixedPlatform clock;
  std::ostringstream err;
  opt.args = {"DS1"};
  opt.dir = dir / "missing";
  opt.platform = &clock;
  opt.err = &err;
  EXPECT_EQ(run_program(opt), 2);
  EXPECT_EQ(err.str(),
            "korvex14: cannot open " + dir.path() + "/missing/zrsubpid: No such file or directory\n");

  // A directory without write permission; the superuser passes every
  // permission check, but not in the kernel's read-only attribute tree.
  std::string locked = dir.path();
  // The superuser ignores permission bits, so a read-only kernel tree stands in for the locked
  // directory, provided it exists.
  if (::geteuid() == 0) {
    locked = "/sys";
    if (::access("/sys/kernel", F_OK) != 0) GTEST_SKIP() << "no read-only directory for the superuser";
  }
  ::chmod(dir.path().c_str(), 0555);
  RunOptions in_locked = opt;
  std::ostringstream locked_err;
  in_locked.dir = locked;
  in_locked.err = &locked_err;
  const int status = run_program(in_locked);
  ::chmod(dir.path().c_str(), 0700);
  EXPECT_EQ(status, 2);
  EXPECT_EQ(locked_err.str(), "korvex14: cannot open " + locked + "/zrsubpid: Permission denied\n");
  // Neither run may leave anything in the scratch directory.
  EXPECT_TRUE(dir.stock().empty());
}

// A blank line is a record of zeros and blanks; with a zero reduced volume
// both ratios are divisions by zero.
TEST(DriverSummary, BlankLineIsARecordOfZeros) {
  // The single blank line is read as one record: I20 is 0, the text fields are blank and every
  // number is 0.
  ScratchDir dir;
  dir.put("DS1.SUM", "\n");
  ASSERT_EQ(run_in(dir, Revision::R14, {"DS1"}, nullptr).status, 0);
  // The blank text columns sum to the widths of Merit, IndexProg, Date, Time and Pedig with their
  // separators. "NaN" appears where both ratios divide by the zero reduced volume.
  const std::string line = " 0" + std::string(8 + 1 + 12 + 1 + 7 + 1 + 8 + 7, ' ') + "      0.000   NaN" +
                           "   0.0000   0.0000   0.0000   0.000   0.000   0.000      0.000   NaN  " +
                           "   0.0000   0.0000   0.0000   0.000   0.000   0.000" + std::string(82, ' ') +
                           "\n";
  const Files files = dir.stock();
  EXPECT_EQ(files.at("DS1.KXM"), kHeader + line);
  EXPECT_EQ(files.at("DS1.KXT"), analysed(1) + count(1));
}

// Only the first columns of a record are read: a line of several megabytes,
// whatever follows its record up to its end of line, reads as the record
// alone.
TEST(DriverSummary, LongLinesReadAsTheirRecords) {
  // Builds a tail of at least 3 MiB of words, blanks, tabs, form feeds and punctuation to append
  // after each record.
  std::string tail;
  for (int k = 0; tail.size() < (3u << 20); ++k) tail += "tail " + std::to_string(k) + " \t\f,;";
  // The records filled to the 258 columns the template reads.
  const std::string rec1 = padded(kRec1.substr(0, kRec1.size() - 1), 258);
  const std::string rec2 = padded(kRec2.substr(0, kRec2.size() - 1), 258);
  // Mixes LF and CRLF endings, a CRLF record with no tail, and a final record with no line end at
  // all.
  const std::string summary = rec1 + tail + "\n" + rec2 + tail + "\r\n" + rec1 + "\r\n" + rec2 + tail;
  for (Revision revision : {Revision::R14, Revision::R13}) {
    ScratchDir dir;
    dir.put("DS1.SUM", summary);
    ASSERT_EQ(run_in(dir, revision, {"DS1"}, nullptr).status, 0);
    const Files files = dir.stock();
    EXPECT_EQ(files.at("DS1.KXM"), kHeader + kLine1 + kLine2 + kLine1 + kLine2);
    // Four records are read, so the line endings and tails neither merge nor split records.
    EXPECT_EQ(files.at("DS1.KXT"), analysed(1) + analysed(2) + analysed(3) + analysed(4) + count(4));
  }
}

TEST(DriverSummary, RecordsReachTheAnalysisWithTitleAndCount) {
  // Static because the callback must be a captureless lambda, converted to a function pointer with
  // unary plus.
  static std::vector<std::string> seen;
  seen.clear();
  ScratchDir dir;
  dir.put("DS1.SUM", kRec1 + kRec2);
  const auto look = [](korvex::listing::Run& run) {
    const SolutionRecord& s = run.sol;
    std::ostringstream text;
    // Records the fields the analysis receives, with the fixed-width text fields taken at their
    // full widths.
    text << s.nsol << '|' << s.i20 << '|' << std::string(s.merit.data(), 8) << '|' << s.solvol << '|' << s.vv1
         << '|' << s.bl[0] << '|' << std::string(s.iprog.data(), 12) << '|' << std::string(s.rdate.data(), 7)
         << '|' << std::string(s.rtime.data(), 8) << '|' << std::string(s.pedig.data(), 7) << '|' << s.cell[0]
         << '|' << s.cell[5] << '|' << s.qpow[2] << '|' << s.qpow[3] << '|' << run.RunTitle << '|'
         << run.DatasetName << '|';
    seen.push_back(text.str());
  };
  ASSERT_EQ(run_in(dir, Revision::R14, {"DS1"}, nullptr, +look).status, 0);
  ASSERT_EQ(seen.size(), 2u);
  // The title is padded to 75 characters and the dataset name to 40.
  EXPECT_EQ(seen[0], "1|20|   187.4|160|1|F|ZRSCAN      |14Nov26|09:12:44|A1     |5.4307|90|339.069|0|" +
                         padded("Silicon standard, face-centred cubic", 75) + "|" + padded("DS1", 40) + "|");
  EXPECT_EQ(seen[1], "2|19|    98.1|80|0.5|P|ZRSWEEP     |14Nov26|09:15:10|A3     |4.3089|90|538.6|0|" +
                         padded("Perovskite phase", 75) + "|" + padded("DS1", 40) + "|");
}

// A stop inside the analysis: what was written is kept, "STOP" and the text
// go to the error stream, the status is 0 and no run-time record exists.
TEST(DriverStop, FlushesUnitsAndLeavesNoRunTimeRecord) {
  ScratchDir dir;
  dir.put("DS1.SUM", kRec1 + kRec2);
  dir.put("zrrun", "from an earlier step\n");
  const auto stop = [](korvex::listing::Run& run) {
    fake_analysis(run);
    // The stop is thrown after the second record's own lines have been written.
    if (run.sol.nsol == 2) throw Stop("CELL VOLUME IMAGINARY!");
  };
  const Outcome out = run_in(dir, Revision::R14, {"DS1"}, nullptr, +stop);
  EXPECT_EQ(out.status, 0);
  EXPECT_EQ(out.err, "STOP CELL VOLUME IMAGINARY!\n");
  const Files files = dir.stock();
  EXPECT_EQ(files.count("zrrun"), 0u);
  EXPECT_EQ(files.at("DS1.KXO"), analysed(1) + analysed(2));
  EXPECT_EQ(files.at("DS1.KXT"), analysed(1) + analysed(2));
  // The running summary holds only the first record's line; nothing is added for the record during
  // which the stop occurred.
  EXPECT_EQ(files.at("DS1.KXM"), kHeader + kLine1);
}

// A clock that gives the start time first and the end time afterwards.
class TwoTimes : public Platform {
 public:
  TwoTimes(LocalTime start, LocalTime end, std::int64_t pid) : start_(start), end_(end), pid_(pid) {}
  // The first call gives the start time and every later call the end time; `calls_` is mutable
  // because `now` is const.
  LocalTime now() const override { return calls_++ == 0 ? start_ : end_; }
  std::int64_t pid() const override { return pid_; }

 private:
  LocalTime start_, end_;
  std::int64_t pid_;
  mutable int calls_ = 0;
};

LocalTime at(int hour, int minute, int second, int millisecond) {
  LocalTime t;
  t.hour = hour;
  t.minute = minute;
  t.second = second;
  t.millisecond = millisecond;
  return t;
}

TEST(DriverRunFiles, ElapsedTimeAndProcessId) {
  struct Case {
    LocalTime start, end;
    std::int64_t pid;
    const char* zrsubpid;
    const char* zrrun;
  };
  // 23:59:59 to 00:00:03 counts as 4.00 s across midnight, and 10:00:00.250 to 10:01:02.750 as
  // 62.50 s. The process id fills an eight-wide field after "KX  ", so a nine-digit id prints as
  // eight asterisks.
  const Case cases[] = {
      {at(23, 59, 59, 0), at(0, 0, 3, 0), 7, "KX         7\n",
       "KX  run time     4.00   ?? wrong number of arguments\n"},
      {at(10, 0, 0, 250), at(10, 1, 2, 750), 12345678, "KX  12345678\n",
       "KX  run time    62.50   ?? wrong number of arguments\n"},
      {at(0, 0, 0, 0), at(0, 0, 0, 0), 123456789, "KX  ********\n",
       "KX  run time     0.00   ?? wrong number of arguments\n"},
  };
  for (const Case& c : cases) {
    ScratchDir dir;
    const TwoTimes clock(c.start, c.end, c.pid);
    ASSERT_EQ(run_in(dir, Revision::R14, {}, &clock).status, 0);
    EXPECT_EQ(dir.stock(), (Files{{"zrsubpid", c.zrsubpid}, {"zrrun", c.zrrun}}));
  }
}

// The failure message is padded to 50 characters and kept padded: 24 characters of prefix plus 50
// gives 74, plus the newline.
TEST(DriverRunFiles, FailureMessageKeepsItsTrailingBlanks) {
  ScratchDir dir;
  dir.put("DS1.SUM", kUnreadable);
  ASSERT_EQ(run_in(dir, Revision::R14, {"DS1"}, nullptr).status, 0);
  const std::string record = dir.stock().at("zrrun");
  EXPECT_EQ(record.size(), 74u + 1u);
  EXPECT_EQ(record, "KX  run time     0.00   Error with file DS1.SUM" + std::string(27, ' ') + "\n");
}

}  // namespace
}  // namespace kx
