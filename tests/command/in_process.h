// The korvex command run in-process for tests: arguments and standard input
// in, standard output, standard error and exit status out; and the helpers
// that read what it wrote.
#pragma once

#include <gtest/gtest.h>

#include <algorithm>
#include <cerrno>
#include <cstddef>
#include <sstream>
#include <string>
#include <vector>

#include "command/command.h"
#include "korvex/lines.h"

namespace kx::testing {

struct Outcome {
  int status = -1;
  std::string out;
  std::string err;
};

// The command with `input` as its standard input, handed out `piece` bytes
// at a time; with `fail_after`, a read failure after that many bytes.
inline Outcome korvex(const std::vector<std::string>& args, const std::string& input = "", std::size_t piece = 7,
                      std::size_t fail_after = std::string::npos, const korvex::command::Surroundings& surroundings = {}) {
  std::ostringstream out, err;
  Outcome o;
  std::size_t at = 0;
  const korvex::command::InputBytes bytes = [&](char* into, std::size_t size) -> std::size_t {
    if (at >= fail_after) throw korvex::ReadError{EIO};
    const std::size_t n = std::min({size, piece, input.size() - at, fail_after - at});
    std::copy_n(input.data() + at, n, into);
    at += n;
    return n;
  };
  o.status = korvex::command::run_command(args, out, err, bytes, surroundings);
  o.out = out.str();
  o.err = err.str();
  return o;
}

inline std::vector<std::string> lines_of(const std::string& text) {
  std::vector<std::string> lines;
  std::istringstream in(text);
  for (std::string line; std::getline(in, line);) lines.push_back(line);
  return lines;
}

// How often `what` stands in `text` (overlapping places too).
inline std::size_t count(const std::string& text, const std::string& what) {
  std::size_t n = 0;
  for (std::size_t at = text.find(what); at != std::string::npos; at = text.find(what, at + 1)) ++n;
  return n;
}

// The lines of `text` begin, in order, with `starts`, and there are no more.
inline void expect_lines_start(const std::string& text, const std::vector<std::string>& starts) {
  const std::vector<std::string> lines = lines_of(text);
  ASSERT_EQ(lines.size(), starts.size()) << text;
  for (std::size_t k = 0; k < starts.size(); ++k) EXPECT_EQ(lines[k].rfind(starts[k], 0), 0u) << lines[k];
}

}  // namespace kx::testing
