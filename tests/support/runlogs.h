// The run logs a conversion leaves in its output folder, for the tests that look at
// everything else in that folder.
#pragma once

#include <algorithm>
#include <cstddef>
#include <filesystem>
#include <set>
#include <string>
#include <vector>

#include "convert/runlog.h"

namespace zumelto::test {

inline bool IsRunLog(const std::filesystem::path& p) { return IsRunLogName(p.filename()); }

// Takes the names of run logs out of names; gives how many there were.
inline size_t TakeRunLogs(std::set<std::string>& names) {
  size_t n = 0;
  for (auto it = names.begin(); it != names.end();)
    if (IsRunLogName(std::filesystem::path(*it))) {
      it = names.erase(it);
      ++n;
    } else {
      ++it;
    }
  return n;
}

// The run logs in folder, in name order.
inline std::vector<std::filesystem::path> RunLogs(const std::filesystem::path& folder) {
  std::vector<std::filesystem::path> logs;
  for (const auto& e : std::filesystem::directory_iterator(folder))
    if (IsRunLog(e.path())) logs.push_back(e.path());
  std::sort(logs.begin(), logs.end());
  return logs;
}

}  // namespace zumelto::test
