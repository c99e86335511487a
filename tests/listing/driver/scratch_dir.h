// A scratch directory for one test, with helpers to lay out files before a
// run and to take stock of everything in it afterwards.
#pragma once

#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <sstream>
#include <stdexcept>
#include <string>

namespace kx::testing {

// Directory entries are described by their contents; a directory reads as
// "<dir>" and a symbolic link as "->" followed by its target.
inline constexpr const char* kDirEntry = "<dir>";

class ScratchDir {
 public:
  ScratchDir() {
    std::string pattern = "/tmp/kxtestXXXXXX";
    if (!::mkdtemp(pattern.data())) throw std::runtime_error("mkdtemp failed");
    path_ = pattern;
  }
  ~ScratchDir() {
    ::chmod(path_.c_str(), 0700);
    std::error_code ec;
    std::filesystem::remove_all(path_, ec);
  }
  ScratchDir(const ScratchDir&) = delete;
  ScratchDir& operator=(const ScratchDir&) = delete;

  const std::string& path() const { return path_; }
  std::string operator/(const std::string& name) const { return path_ + "/" + name; }

  // Creates `name` as described (plain contents, "<dir>" or "->target").
  void put(const std::string& name, const std::string& contents) const {
    const std::string full = *this / name;
    if (contents == kDirEntry) {
      std::filesystem::create_directory(full);
    } else if (contents.rfind("->", 0) == 0) {
      std::filesystem::create_symlink(contents.substr(2), full);
    } else {
      std::ofstream(full, std::ios::binary) << contents;
    }
  }

  // Everything in the directory, by name.
  std::map<std::string, std::string> stock() const {
    std::map<std::string, std::string> all;
    for (const auto& e : std::filesystem::directory_iterator(path_)) {
      const std::string name = e.path().filename().string();
      if (e.is_symlink()) {
        all[name] = "->" + std::filesystem::read_symlink(e.path()).string();
      } else if (e.is_directory()) {
        all[name] = kDirEntry;
      } else {
        std::ifstream in(e.path(), std::ios::binary);
        std::ostringstream text;
        text << in.rdbuf();
        all[name] = text.str();
      }
    }
    return all;
  }

 private:
  std::string path_;
};

}  // namespace kx::testing
