#include "texts/revision.h"

#include "report/format.h"
#include "texts/texts.h"

namespace korvex::listing {

namespace {

// Credits: ' *', label from column 9, credit text from column 33, '*' in 71.
constexpr std::string_view kCredits14 =
    "' *', 6X, 'ORIGINAL PROGRAM:', 7X, 'FIRST RELEASE OF KORVEX, OCT 1989', 5X, '*'/"
    "' *', 6X, 'PORTED VERSION:', 9X, 'PORT TO NEWER COMPUTERS', 15X, '*'/"
    "' *', 6X, 'ZANDRITE VERSION:', 7X, 'ADAPTED AS A ZANDRITE SUITE STEP', 6X, '*'/";

// Two credits: a 6-character label in columns 15-20 with its text from column
// 33, then a 10-character label in columns 11-20 with its text from column 32.
constexpr std::string_view kCredits13 =
    "' *', 12X, 'ORIGIN', 12X, 'FIRST RELEASE OF KORVEX, OCT 89', 7X, '*'/"
    "' *', 8X, 'LATER PORT', 11X, 'KORVEX PORTED TO NEWER COMPUTERS.', 6X, '*'/";

}  // namespace

const RevisionTraits& revision_traits(Revision revision) {
  static const Format kMerit14{"('    >> FOM INDICATES THE POOREST FIT. (IN DEGR',          'EES.) <<'/)"};
  static const Format kMerit13{
      "('    >>>>>>>>>>FOM INDICATES THE POOREST FIT. (IN DEGR',   'EES.)<<<<<<<<<<<<'//"
      "' THE PROGRAM CONTAINS THE DATA FOR A ',     'NUMBER OF LATTICES THAT MAY BE CALLED'/"
      "' WITH THE <TEST>',       ' - OPTION. ONE MAY BE CHOOSEN BY NR. (1-42).'/'   0 GIVES A ',   "
      "'FULL TEST FOR ALL SETS'/'  -1 IN ADDITION LOOPS OVER ALL ',      'SUPERCELLS AND'/"
      "'  -2 OVER ALL SUBCELLS.'//' USE <CELL> / <DA',  'TA> - OPTION TO INPUT USER DATA'/"
      "' OPTIONALLY PRECEDED BY:',     '  <CRIT>, <METR>, <SUB> OR <SUPER> SETTINGS.')"};
  static const Format kHeading14{
      "(//A1/                                                      'Korvex analyses for solution ',I4,' in "
      "Zandrite ',               'summary file for dataset ',A8/)"};
  static const Format kHeading13{
      "(//A1/                                                      'Korvex analysis for solution ',I4,' in "
      "Zandrite ',               'summary file for dataset ',A8/)"};
  static const Format kFrontPage14{front_page_template(kCredits14)};
  static const Format kFrontPage13{front_page_template(kCredits13)};

  static const RevisionTraits kR14{"korvex14", 40, 40, false, true, false, kCredits14,
                                   &kFrontPage14, &kMerit14, &kHeading14};
  // The previous revision: an 8-character dataset name and 12-character file
  // names, exactly one argument, no run files.
  static const RevisionTraits kR13{"korvex13", 8, 12, true, false, true, kCredits13,
                                   &kFrontPage13, &kMerit13, &kHeading13};
  return revision == Revision::R13 ? kR13 : kR14;
}

}  // namespace korvex::listing
