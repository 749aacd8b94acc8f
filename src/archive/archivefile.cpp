// Load and save faults, and the file written.
#include "archive/archivefile.h"

#include <new>
#include <stdexcept>
#include <string>
#include <system_error>

#include "util/fileutil.h"

namespace zumelto {

namespace {

// Where a reader stopped, for a fault's detail.
std::string At(const ByteReader& in) {
  return "at byte " + std::to_string(in.pos()) + " of " + std::to_string(in.size());
}

}  // namespace

TArchiveError LoadFault(ArchiveIn& io, const char* section) {
  if (io.unsupported()) return {TArchiveFault::Format, io.why()};
  const ByteReader& in = io.bytes();
  std::string detail = std::string(in.ok() ? "the file breaks inside " : "the file ends inside ") +
                       section + " " + At(in);
  if (!io.why().empty()) detail += ": " + io.why();
  return {TArchiveFault::Damaged, std::move(detail)};
}

TArchiveError CaughtLoadFault(const ByteReader& in, const char* section) {
  try {
    throw;
  } catch (const std::bad_alloc&) {
  } catch (const std::length_error&) {
  } catch (...) {
    return {TArchiveFault::Damaged,
            std::string("reading stopped inside ") + section + " " + At(in)};
  }
  return {TArchiveFault::OutOfMemory,
          std::string("not enough memory to read ") + section + " " + At(in)};
}

TArchiveError CaughtSaveFault() {
  try {
    throw;
  } catch (const std::bad_alloc&) {
  } catch (const std::length_error&) {
  } catch (const std::exception& e) {
    return {TArchiveFault::Write, std::string("writing stopped: ") + e.what()};
  } catch (...) {
    return {TArchiveFault::Write, "writing stopped"};
  }
  return {TArchiveFault::OutOfMemory, "not enough memory to build the file"};
}

bool WriteArchiveFile(const std::filesystem::path& fname, std::span<const uint8_t> bytes,
                      TArchiveError& fault) {
  std::error_code error;
  if (WriteFileAtomic(fname, bytes, {}, &error)) return true;
  fault = {TArchiveFault::Write, error ? SystemErrorText(error) : "the file could not be written"};
  return false;
}

}  // namespace zumelto
