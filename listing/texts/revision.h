// The two revisions of the listing program built from this tree, and
// everything that sets them apart.
#pragma once

#include <cstddef>
#include <string_view>

namespace korvex::listing {

enum class Revision { R13, R14 };

class Format;

struct RevisionTraits {
  const char* program;                // the name the error stream's reports begin with
  std::size_t dataset_name_length;    // the dataset name is cut to it
  std::size_t file_name_length;       // the summary and running-summary names are cut to it
  bool exactly_one_argument;          // any other number of arguments ends the run at once, silently
  bool run_files;                     // writes zrsubpid and zrrun; its ends have messages
  bool count_after_read_error;        // the count of solutions follows "Error while reading"
  std::string_view front_page_credits;  // the credits of the front page, as template text
  const Format* front_page;           // the framed banner of the front page with those credits
  const Format* fom_help;             // the help block after the axes' help
  const Format* solution_heading;     // the heading of each solution on the listing
};

const RevisionTraits& revision_traits(Revision revision);

}  // namespace korvex::listing
