/*
 * Builds the listing's front page and its date and time stamps. The banner template is joined from
 * fixed pieces around the credits of one revision, and the first help block from three pieces;
 * each becomes a Format once, as a function static, on the first call that needs it.
 * write_front_page writes the banner, blank lines, the help, the axes help and the revision's
 * merit help, in that order. datenow and timenow render one-record formats and strip their end of
 * line, and front_page_templates hands the joined templates out as text.
 */
#include "texts/texts.h"

#include <span>
#include <string>
#include <vector>

#include "report/format.h"

namespace korvex::listing {

namespace {

// Each month takes three letters, January first. Month m starts at 3*(m-1); March (3) starts at
// offset 6 and gives "Mar".
constexpr std::string_view kMonths = "JanFebMarAprMayJunJulAugSepOctNovDec";

// A rendered one-record text without its end of line.
std::string one_record(std::string text) {
  // render ends the record with one newline. Only that one is removed, so the stamp keeps any
  // other characters.
  if (!text.empty() && text.back() == '\n') text.pop_back();
  return text;
}

// The front page is one statement: the framed banner with title, date, time
// and version, the credits, the version line, the references and the page
// break that follows them.
constexpr std::string_view kBannerTop =
    "('1', 4(/), 4X, 75A1/1X, 70(1H*)/' *', 68X, '*'/' *', 68X,  '*'/' *', 68X, '*'/' *', 21X, "
    "'----   K O R V E X   ----', 22X,   '*'/' *', 27X, ' = = = = = = ', 28X, '*'/' *', 68X, '*'/"
    "' *',     68X, '*'/' *', 68X, '*'/' *', 21X, 25(1H=), 22X, '*'/' *', 21X,   2X,A7,6X, A8, 24X, '*'/"
    "' *', 21X, 25(1H=), 22X, '*'/' *', 68X,    '*'/2(' *', 68X, '*'/), ' *', 68X, '*'/' ', 69(1H*), '*'/"
    "' *',    1X, 12(1H*, 1X), '   K O R V E X   ', 14(1H*, 1X)/' *', 69(1H*)/  ' *', 68X, '*'/' *', 4X, "
    "'PROGRAM TO DETERMINE THE METRICAL SY',  'MMETRY OF A GIVEN LATTICE', 3X, '*'/' *', 68X, '*'/";

constexpr std::string_view kVersionBlock =
    "' *', 68X, '*'/' *', 69(1H*)/' *', 68X, '*'/' *', 5X,             "
    "'   LATTICE SYMMETRY DETERMINATION (VERSION', A10, ' - QX)', 5X,  '*'/' *', 68X, '*'/' *', 69(1H*), "
    "5(/)/8X, 'REFERENCES:'/6X,      60(1H=)/";

// What the program rests on: the axis method, the symmetry from the axes, the
// reduction and the reduced cell.
constexpr std::string_view kReferences =
    "8X, 'METHOD:    TWO-FOLD AXES FROM COINCIDING LATTICE ROWS'/"
    "8X, 'SYMMETRY:  LATTICE SYMMETRY FROM THE ARRANGEMENT OF AXES'/"
    "8X, 'REDUCTION: STEPWISE REDUCTION OF THE CELL BASIS'/"
    "8X, 'CELL:      THE REDUCED CELL AND ITS CONVENTIONAL SETTINGS'/";

// This piece closes the parenthesis that kBannerTop opens. The pieces form one valid statement
// only when joined in the order used below.
constexpr std::string_view kBannerEnd = "6X, 60(1H=), 6(/), '1'// )";

}  // namespace

std::string front_page_template(std::string_view credits) {
  std::string t;
  // Credits go between the top of the banner and the version block, so each revision changes only
  // the lines under the title.
  t.append(kBannerTop).append(credits).append(kVersionBlock).append(kReferences).append(kBannerEnd);
  return t;
}

namespace {

// The first help block: what is analysed, where the algorithms come from and
// what decides between pseudo and metrical symmetry.
constexpr std::string_view kHelpOpening =
    "('   ...THE PROGRAM KORVEX ANALYSES A TRANSLATION ',        'LATTICE AS SUPPLIED BY'/"
    "' THE USER [A,B,C,ALFA,BETA,GAMMA',      ' AND LATTICE (P,A,B,C,F,R,I,X)] '/"
    "' FOR ITS  METRICAL ',         'SYMMETRY [A = ANORTHIC, M = MONOCLINIC, O = ORTHORHOMBIC, '/     "
    "' T = TETRAGONAL, R = RHOMBOHEDRAL, H = HEXAGONAL, C = CUBI',     'C] '/"
    "' AND CENTERING TYPE (P,A,B,C,F,R,I).'//' THE ALGORITH',    "
    "'MS FOR THE CELL REDUCTION AND SYMMETRY DETERMINATION ARE'/";
constexpr std::string_view kHelpSources =
    "' BASED ON THOSE OF THE STANDARD ALGORITHM FOR THE REDUCED CELL'/"
    "' AND OF THE METHOD OF COINCIDING DIRECT AND RECIPROCAL ROWS RESP..'";
// kHelpSources ends without a slash; the leading "//" here ends its last line and leaves an empty
// line before the closing text.
constexpr std::string_view kHelpClosing =
    "//' THE ANALYSIS IN TERMS OF PSEUDO ',     'OR METRIC SYMMETRY IS BASED ON'/"
    "' THE VALUE OF THE EXPERI',      'MENTAL ERROR (USE <METR> - OPTION TO CHANGE THIS VALUE).')";

std::string help_text() {
  std::string t;
  t.append(kHelpOpening).append(kHelpSources).append(kHelpClosing);
  return t;
}

}  // namespace

// The order is the R14 banner, then the R13 banner, then the first help block.
std::vector<std::string> front_page_templates() {
  return {front_page_template(revision_traits(Revision::R14).front_page_credits),
          front_page_template(revision_traits(Revision::R13).front_page_credits), help_text()};
}

std::string datenow(const LocalTime& t) {
  static const Format kDate{"(i2.2,a3,i2.2)"};
  // This keeps the last two digits of the year: 2026 gives 26, and 2000 gives 0, which i2.2 writes
  // as "00".
  const int y = t.year - 100 * (t.year / 100);
  const auto m = static_cast<std::size_t>(t.month - 1);
  // The day and year go through i2.2, which pads them to two digits. Day 5 of March 2026 gives
  // "05Mar26", seven characters.
  return one_record(render(kDate, {t.day, kMonths.substr(3 * m, 3), y}));
}

std::string timenow(const LocalTime& t) {
  static const Format kTime{"(i2.2,':',i2.2,':',i2.2)"};
  // Each part is zero-padded to two digits: 7, 4 and 9 give "07:04:09".
  return one_record(render(kTime, {t.hour, t.minute, t.second}));
}

void write_front_page(OutUnit& unit, Revision revision, const LocalTime& now, std::string_view title75,
                      std::string_view version) {
  static const Format kBlank{"(///)"};
  // Built on the first call, so help_text is joined only once per process.
  static const Format kHelp{help_text()};
  static const Format kAxesHelp{
      "(' ...THE PROGRAM SEARCHES FOR TWO-FOLD AXES  OF THE RE',   'DUCED LATTICE WITH'/"
      "' THE PROPERTY  OF COINCIDING DIRECT AND',   ' RECIPROCAL LATTICE VECTORS. '/"
      "' IN VIEW OF EXPERIMENTAL ',      'ERROR, A SMALL ANGULAR RANGE OF COINCIDENCE '/' SHOULD ',        "
      "'BE CONSIDERED (USE <CRIT> - OPTION TO CHANGETHIS VALUE).'/       "
      "' THE CORRESPONDING PARAMETER MAY BE SET TO A VALUE AS CRI',      'TICAL AS THE ASSUMED '/"
      "' MAXIMUM EXPERIMENTAL ERROR OR TO',      ' A SOMEWHAT HIGHER ANGLE TO CATCH CASES OF '/"
      "' PSEUDO-SYM',      'METRY AND POSSIBLE TWINNING. (MAXIMUM ALLOWED VALUE = ',         '5 DEGREES.)'/"
      "' THE SYMMETRY OF A CELL BASED ON COINCIDENCE ANG', 'LES LESS THAN THE '/"
      "' EXP. ERROR IS MARKED AS METRICAL, O',      'THERWISE PSEUDO. '/)"};
  const RevisionTraits& rev = revision_traits(revision);
  const std::string date = datenow(now);
  const std::string time = timenow(now);
  // The title is cut to 75 characters, then padded with blanks to exactly 75, so the banner gets
  // the same count whatever its length.
  std::string title(title75.substr(0, 75));
  title.resize(75, ' ');
  Items banner;
  // each_char makes one item per character for the banner's 75A1 field. Date, time and version
  // then fill its A7, A8 and A10 fields, 78 items in all.
  banner.each_char(title) << std::string_view(date) << std::string_view(time) << version;
  write(unit, *rev.front_page, banner);

  // These formats take no data, so an empty span serves for all four.
  const std::span<const Item> none;
  write(unit, kBlank, none);
  write(unit, kHelp, none);
  write(unit, kAxesHelp, none);
  // The merit help comes from the revision: R13's adds the help on lattice tests and user data.
  write(unit, *rev.fom_help, none);
}

}  // namespace korvex::listing
