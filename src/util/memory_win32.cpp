// The memory hints on Windows: none is given.
#include "util/memory.h"

namespace zumelto {

// Large pages need a privilege on Windows that users seldom have: no hint.
void AdviseHugePages(const void*, size_t) {}

void PopulateForWriting(void*, size_t) {}

void KeepFreedMemory() {}

}  // namespace zumelto
