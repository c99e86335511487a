// The templates of the program, shared by the tests of the report layer:
// every `static const Format` of the program's sources, read from the
// sources themselves so that the list cannot drift from what the program
// uses, and the front-page templates assembled from parts.
#pragma once

#include <filesystem>
#include <fstream>
#include <regex>
#include <sstream>
#include <string>
#include <vector>

#include "texts/texts.h"

namespace korvex::listing::test {

// The text of the adjacent string literals in `literals` ("..." "..."),
// with their escapes resolved.
inline std::string join_literals(const std::string& literals) {
  std::string text;
  bool inside = false;
  for (std::size_t i = 0; i < literals.size(); ++i) {
    const char c = literals[i];
    if (!inside) {
      if (c == '"') inside = true;
      continue;
    }
    if (c == '\\' && i + 1 < literals.size()) {
      text.push_back(literals[++i]);
    } else if (c == '"') {
      inside = false;
    } else {
      text.push_back(c);
    }
  }
  return text;
}

inline std::vector<std::string> read_program_templates() {
  std::vector<std::string> all = front_page_templates();
  const std::regex statement(R"(static const Format k\w+\{((\s*"([^"\\]|\\.)*")+)\s*\})");
  for (const char* folder : {"listing/driver", "listing/texts", "listing/report"}) {
    for (const auto& entry : std::filesystem::directory_iterator(std::string(KX_SOURCE_DIR) + "/" + folder)) {
      if (entry.path().extension() != ".cpp") continue;
      std::ifstream in(entry.path());
      std::stringstream source;
      source << in.rdbuf();
      const std::string text = source.str();
      for (std::sregex_iterator m(text.begin(), text.end(), statement), end; m != end; ++m)
        all.push_back(join_literals((*m)[1].str()));
    }
  }
  return all;
}

// Every template that the program writes or reads with.
inline const std::vector<std::string>& program_templates() {
  static const std::vector<std::string> kAll = read_program_templates();
  return kAll;
}

}  // namespace korvex::listing::test
