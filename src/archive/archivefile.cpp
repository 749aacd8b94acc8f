// Load and save faults, and the file written.
#include "archive/archivefile.h"

#include <new>
#include <stdexcept>
#include <string>
#include <system_error>

#include "util/fileutil.h"

namespace zumelto {

namespace {

// Where a reader stopped inside section.
TDamage At(const ByteReader& in, TSection section, TDamage::TStop stop) {
  TDamage d;
  d.Stop = stop;
  d.Section = section;
  d.At = in.pos();
  d.Size = in.size();
  return d;
}

}  // namespace

TArchiveError LoadFault(ArchiveIn& io, TSection section) {
  // Tested first because a file too short for its signature also fails the reader, and would
  // otherwise be reported as Damaged.
  if (io.unsupported()) return {TArchiveFault::Format, io.format()};
  const ByteReader& in = io.bytes();
  TDamage d = io.cause();
  // A failed reader means the bytes ran out (Ends); a good one means the walk refused what it read
  // (Breaks). An image count too large for the bytes left calls both setError and fail, so it
  // gives Ends with cause TooMany.
  const TDamage where = At(in, section, in.ok() ? TDamage::TStop::Breaks : TDamage::TStop::Ends);
  d.Stop = where.Stop;
  d.Section = section;
  d.At = where.At;
  d.Size = where.Size;
  return {TArchiveFault::Damaged, d};
}

TArchiveError CaughtLoadFault(const ByteReader& in, TSection section) {
  try {
    // Rethrows the exception being handled, so outside a catch block this ends the program. The
    // two empty handlers fall through to the OutOfMemory return.
    throw;
  } catch (const std::bad_alloc&) {
  } catch (const std::length_error&) {
  } catch (...) {
    return {TArchiveFault::Damaged, At(in, section, TDamage::TStop::Stopped)};
  }
  return {TArchiveFault::OutOfMemory, At(in, section, TDamage::TStop::NoMemory)};
}

TArchiveError CaughtSaveFault() {
  try {
    throw;
  } catch (const std::bad_alloc&) {
  } catch (const std::length_error&) {
  } catch (const std::exception& e) {
    // ByteSinkFailed lands here with its message. The memory handlers must stay above, as their
    // types also derive from std::exception.
    return {TArchiveFault::Write, TWriteFault{TWriteFault::TStop::Stopped, e.what()}};
  } catch (...) {
    return {TArchiveFault::Write, TWriteFault{TWriteFault::TStop::Stopped, {}}};
  }
  return {TArchiveFault::OutOfMemory, TWriteFault{TWriteFault::TStop::NoMemory, {}}};
}

bool WriteArchiveFile(const std::filesystem::path& fname, std::span<const uint8_t> bytes,
                      TArchiveError& fault) {
  std::error_code error;
  if (WriteFileAtomic(fname, bytes, {}, &error)) return true;
  // A failure that left no system error code is reported as NotWritten.
  if (error)
    fault = {TArchiveFault::Write, error};
  else
    fault = {TArchiveFault::Write, TWriteFault{TWriteFault::TStop::NotWritten, {}}};
  return false;
}

}  // namespace zumelto
