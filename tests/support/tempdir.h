// A temporary folder for one test, removed with everything in it at the end, and the
// source and output folders of a run inside one.
#pragma once

#include <unistd.h>

#include <atomic>
#include <filesystem>
#include <string>
#include <vector>

#include "support/files.h"

namespace zumelto::test {

class TempDir {
 public:
  TempDir() {
    static std::atomic<int> counter{0};
    path_ = std::filesystem::temp_directory_path() /
            ("zumelto-test-" + std::to_string(::getpid()) + "-" + std::to_string(counter++));
    // Process ids come round again, so a folder left behind under this name is emptied first.
    std::filesystem::remove_all(path_);
    std::filesystem::create_directories(path_);
  }
  ~TempDir() {
    // With an error_code a failed removal does not throw from the destructor.
    std::error_code ec;
    std::filesystem::remove_all(path_, ec);
  }
  TempDir(const TempDir&) = delete;
  TempDir& operator=(const TempDir&) = delete;

  const std::filesystem::path& path() const { return path_; }

  std::filesystem::path Write(const std::string& name, const std::vector<uint8_t>& bytes) const {
    auto p = path_ / name;
    WriteBytes(p, bytes);
    return p;
  }

 private:
  std::filesystem::path path_;
};

// A temporary folder holding a folder of sources, src, and an output folder, out.
struct RunFolders {
  TempDir tmp;
  std::filesystem::path src = tmp.path() / "src", out = tmp.path() / "out";
  RunFolders() {
    std::filesystem::create_directories(src);
    std::filesystem::create_directories(out);
  }
};

}  // namespace zumelto::test
