// Large buffers that are filled once and reused from file to file.
#pragma once

#include <cstddef>

namespace zumelto {

// Asks the system to back the whole 2 MB pages inside [p, p + bytes) with huge pages
// when they are first touched, so that filling a buffer of tens of megabytes takes a few
// dozen page faults instead of thousands. A hint: nothing happens where the system has no
// such pages, for a buffer under a few megabytes, or for memory already touched.
void AdviseHugePages(const void* p, size_t bytes);

// v.reserve(n), with the new storage of a large vector advised as above before anything
// is written to it.
template <class Vector>
void ReserveLarge(Vector& v, size_t n) {
  if (n <= v.capacity()) return;
  v.reserve(n);
  AdviseHugePages(v.data(), v.capacity() * sizeof(typename Vector::value_type));
}

}  // namespace zumelto
