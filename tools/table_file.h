// The command line of the table generators: GENERATOR FILE writes the table to FILE;
// GENERATOR --check FILE fails when FILE holds anything else (the committed table is out
// of date, or was edited by hand).
#pragma once

#include <cstdio>
#include <fstream>
#include <iterator>
#include <optional>
#include <string>

namespace zumelto::tools {

// make gives the table, or nothing when it cannot (it says why). Gives main's status: 0,
// 1 for a failed write or a differing file, 2 for a wrong command line or no table.
template <class Make>
int WriteOrCheckTable(int argc, char** argv, Make make) {
  const bool check = argc == 3 && std::string(argv[1]) == "--check";
  if (argc != 2 && !check) {
    std::fprintf(stderr, "usage: %s FILE | --check FILE\n", argv[0]);
    return 2;
  }
  const std::optional<std::string> table = make();
  if (!table) return 2;
  const char* path = argv[argc - 1];
  if (check) {
    std::ifstream in(path, std::ios::binary);
    const std::string file((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    if (file == *table) return 0;
    std::fprintf(stderr, "%s is not the table %s writes: regenerate it\n", path, argv[0]);
    return 1;
  }
  std::ofstream out(path, std::ios::binary);
  out << *table;
  return out ? 0 : 1;
}

}  // namespace zumelto::tools
