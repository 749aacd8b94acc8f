// Writes the benchmarks' synthetic drawing to a file, for the batch benchmark's folder of
// big drawings.
//
// Usage: zumelto_make_drawing ENTITIES OUT.jww
#include <cstdio>
#include <cstdlib>
#include <fstream>

#include "synthetic.h"

int main(int argc, char** argv) {
  if (argc != 3) {
    std::fprintf(stderr, "usage: zumelto_make_drawing ENTITIES OUT.jww\n");
    return 2;
  }
  const long n = std::strtol(argv[1], nullptr, 10);
  if (n <= 0 || n > 50'000'000) {
    std::fprintf(stderr, "zumelto_make_drawing: ENTITIES must be 1 to 50000000\n");
    return 2;
  }
  const auto bytes = zumelto::bench::BuildSynthetic(uint32_t(n));
  std::ofstream out(argv[2], std::ios::binary);
  out.write(reinterpret_cast<const char*>(bytes.data()), std::streamsize(bytes.size()));
  out.close();
  if (!out) {
    std::fprintf(stderr, "zumelto_make_drawing: cannot write %s\n", argv[2]);
    return 1;
  }
  return 0;
}
