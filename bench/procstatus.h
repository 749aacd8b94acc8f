// Memory figures of the benchmark process itself, from Linux's /proc/self/status.
#pragma once

#include <cstdint>
#include <cstring>
#include <fstream>
#include <string>

namespace zumelto::bench {

// The value of key ("VmRSS", "VmHWM" ...) in bytes; 0 when it is not there.
inline uint64_t ProcStatusBytes(const char* key) {
  std::ifstream f("/proc/self/status");
  std::string line;
  const size_t n = std::strlen(key);
  while (std::getline(f, line))
    if (line.compare(0, n, key) == 0 && line.size() > n && line[n] == ':')
      return std::stoull(line.substr(n + 1)) * 1024;
  return 0;
}

}  // namespace zumelto::bench
