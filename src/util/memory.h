// Large buffers that are filled once and reused from file to file.
#pragma once

#include <cstddef>
#include <iterator>

namespace zumelto {

// Asks the system to back the whole 2 MB pages inside [p, p + bytes) with huge pages
// when they are first touched, so that filling a buffer of tens of megabytes takes a few
// dozen page faults instead of thousands. A hint: nothing happens where the system has no
// such pages, for a buffer under a few megabytes, or for memory already touched.
void AdviseHugePages(const void* p, size_t bytes);

// Has the system provide the pages of [p, p + bytes) at once, ready to be written, so that
// a buffer each worker fills from its first file on costs one call instead of a page
// fault per 4 KB (tens of microseconds each on some virtual machines). A hint: nothing
// happens where the system cannot.
void PopulateForWriting(void* p, size_t bytes);

// Has the allocator keep the memory a file's conversion gives back, for the next file,
// instead of handing it back to the system at once: every page handed back is faulted in
// again by the next file, and on some virtual machines a page fault costs more than
// copying the page. What a batch keeps is what its largest file needed. Called once at
// program start, before any thread.
void KeepFreedMemory();

// v.reserve(n), with the new storage provided as above before anything is written to it.
// For room that is surely filled (a window of fixed size, a list doubling as records
// arrive), never for a size a file names.
template <class Vector>
void ReserveWarm(Vector& v, size_t n) {
  if (n <= v.capacity()) return;
  // Provided before the elements move in, so that moving them faults nothing either.
  Vector bigger;
  bigger.reserve(n);
  PopulateForWriting(bigger.data(), bigger.capacity() * sizeof(typename Vector::value_type));
  bigger.insert(bigger.end(), std::make_move_iterator(v.begin()), std::make_move_iterator(v.end()));
  v.swap(bigger);
}

// v.reserve(n), with the new storage of a large vector advised as above before anything
// is written to it.
template <class Vector>
void ReserveLarge(Vector& v, size_t n) {
  if (n <= v.capacity()) return;
  v.reserve(n);
  AdviseHugePages(v.data(), v.capacity() * sizeof(typename Vector::value_type));
}

}  // namespace zumelto
