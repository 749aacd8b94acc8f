// A small file system of its own for one test, so that it can be filled or made
// read-only; only the superuser may mount one, and only on Linux.
#pragma once

#ifndef _WIN32
#include <sys/mount.h>
#include <unistd.h>

#include <filesystem>
#include <string>

namespace zumelto::test {

class SmallDisk {
 public:
  // A tmpfs of size (as mount takes it: "64k") at the folder at, made if missing.
  explicit SmallDisk(const std::filesystem::path& at, std::string size = "64k")
      : at_(at), options_("size=" + std::move(size)) {
    std::filesystem::create_directories(at_);
    mounted_ = geteuid() == 0 && mount("tmpfs", at_.c_str(), "tmpfs", 0, options_.c_str()) == 0;
  }
  ~SmallDisk() {
    if (mounted_) umount2(at_.c_str(), MNT_DETACH);
  }
  SmallDisk(const SmallDisk&) = delete;
  SmallDisk& operator=(const SmallDisk&) = delete;

  bool mounted() const { return mounted_; }
  bool MakeReadOnly() {
    return mount(nullptr, at_.c_str(), nullptr, MS_REMOUNT | MS_RDONLY, options_.c_str()) == 0;
  }

 private:
  std::filesystem::path at_;
  std::string options_;
  bool mounted_ = false;
};

}  // namespace zumelto::test
#endif
