// The korvex command: one cell, a whole summary file or a plain list of
// cells analysed with the tolerances given, results as text for people, CSV
// or JSON Lines.
#pragma once

#include <cstddef>
#include <functional>
#include <optional>
#include <ostream>
#include <string>
#include <vector>

namespace korvex::command {

// The standard input as the command reads it: up to `size` bytes into
// `into`, 0 at its end; a failure is thrown as korvex::ReadError.
using InputBytes = std::function<std::size_t(char* into, std::size_t size)>;

// Where the command runs: whether its standard error is a terminal (where
// a long run shows its progress), the clock the progress is timed by, and
// the size of the standard input when it is known (a regular file).
struct Surroundings {
  bool error_is_terminal = false;
  std::function<double()> seconds;  // monotonic, in seconds; the steady clock when empty
  std::optional<std::size_t> input_size;
};

// Runs the command with the arguments after the program name.  Results go to
// `out`, diagnostics to `err`, a list named "-" is read from `input`;
// returns the exit status: 0 done, 1 bad arguments or an unreadable record
// or line, 2 an input that could not be read or output that could not be
// written.
int run_command(const std::vector<std::string>& args, std::ostream& out, std::ostream& err,
                const InputBytes& input = {}, const Surroundings& surroundings = {});

// The program's entry point.
int command_main(int argc, char** argv);

}  // namespace korvex::command
