// The run driver: command line, files of a run, the loop over the summary
// records, the running summary and the run files.
#pragma once

#include <ostream>
#include <string>
#include <vector>

#include "driver/platform.h"
#include "driver/records.h"

namespace korvex::listing {

struct RunOptions {
  Revision revision = Revision::R14;
  std::vector<std::string> args;  // command-line arguments after the program name
  std::string dir;                // working directory ("" = current directory)
  const Platform* platform = nullptr;
  std::ostream* err = nullptr;      // the standard error stream
  void (*analyse)(Run&) = nullptr;  // the solution analysis; nullptr runs analyse_solution
};

// Runs the program and returns its exit status.  Stops and file-layer
// failures are handled here: every unit is flushed first.
int run_program(const RunOptions& opt);

// Entry point shared by korvex14 and korvex13.
int program_main(Revision revision, int argc, char** argv);

}  // namespace korvex::listing
