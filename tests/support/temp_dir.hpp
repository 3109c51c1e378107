/*
 * Gives a test a directory on disk that lives as long as its object, with helpers to write, list
 * and read files. Making the directory throws on failure, while a failure to remove it goes
 * unreported.
 */
#pragma once
// A fresh folder for one test, removed afterwards.
#include <unistd.h>  // mkdtemp on macOS (glibc has it in stdlib.h)

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <stdexcept>
#include <string>
#include <vector>

namespace orvik::test {

class TempDir {
 public:
  TempDir() {
    const char* base = std::getenv("TMPDIR");
    std::string pattern = std::string(base && *base ? base : "/tmp") + "/orvik-test-XXXXXX";
    // mkdtemp replaces the X's in place, so afterwards `pattern` holds the folder's real name.
    if (!mkdtemp(pattern.data())) throw std::runtime_error("cannot make a temporary folder");
    path_ = pattern;
  }
  ~TempDir() {
    std::error_code ignored;
    // A test may have made the folder read-only, and without the owner's rights its entries could
    // not be deleted. Errors are dropped because a destructor must not throw.
    std::filesystem::permissions(path_, std::filesystem::perms::owner_all, ignored);
    std::filesystem::remove_all(path_, ignored);
  }
  TempDir(const TempDir&) = delete;
  TempDir& operator=(const TempDir&) = delete;

  const std::string& Path() const { return path_; }
  std::string operator/(const std::string& rest) const { return path_ + "/" + rest; }

 private:
  std::string path_;
};

// Writes `content` to `path`, making its folders.
inline void WriteFile(const std::string& path, const std::string& content) {
  std::filesystem::create_directories(std::filesystem::path(path).parent_path());
  std::ofstream(path, std::ios::binary) << content;
}

// The names in a folder, sorted.
inline std::vector<std::string> FilesIn(const std::string& dir) {
  std::vector<std::string> names;
  for (auto& e : std::filesystem::directory_iterator(dir)) names.push_back(e.path().filename());
  // The iterator gives names in no set order.
  std::ranges::sort(names);
  return names;
}

inline std::string ReadFile(const std::string& path) {
  // A file that cannot be opened reads as "", like an empty one.
  std::ifstream in(path, std::ios::binary);
  std::stringstream s;
  s << in.rdbuf();
  return s.str();
}

}  // namespace orvik::test
