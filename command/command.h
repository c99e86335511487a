// The korvex command: one cell or a whole summary file analysed with the
// tolerances given, results as text for people, CSV or JSON Lines.
#pragma once

#include <ostream>
#include <string>
#include <vector>

namespace kx {

// Runs the command with the arguments after the program name.  Results go to
// `out`, diagnostics to `err`; returns the exit status: 0 done, 1 bad
// arguments or an unreadable record, 2 a file that could not be read or
// output that could not be written.
int run_command(const std::vector<std::string>& args, std::ostream& out, std::ostream& err);

// The program's entry point.
int command_main(int argc, char** argv);

}  // namespace kx
