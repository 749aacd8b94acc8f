// The steps around the codec that drawings and figures share: the load, from a file or
// bytes, the file written, and the faults of both.
#pragma once

#include <cstdint>
#include <filesystem>
#include <span>

#include "archive/archivein.h"
#include "archive/entitylist.h"
#include "archive/jwdata.h"
#include "util/filebuf.h"
#include "util/fileutil.h"

namespace zumelto {

// The fault of a load that io stopped inside section: Format when the file is not of a
// supported kind or version, otherwise Damaged with the section, the byte where reading
// stopped and the file's size.
TArchiveError LoadFault(ArchiveIn& io, TSection section);
// The fault of a load that an exception stopped inside section, called from the catch
// block: OutOfMemory for std::bad_alloc and std::length_error, Damaged otherwise.
TArchiveError CaughtLoadFault(const ByteReader& in, TSection section);

// The load that drawings and figures share: the data's own header (readHeader), then the
// entity list and the definitions, then readTail (the images of a drawing); the block tree
// is built after a failure past the header too (not when a receiver takes the list). Never throws:
// running out of memory fails the load. Sets LastFault.
template <class Data, class Header, class Tail>
bool LoadArchive(Data& d, ByteReader& in, Header readHeader, Tail readTail) {
  d.DataInit();
  TSection section = TSection::Header;
  try {
    ArchiveIn io(in, d.MojiEncode);
    if (!readHeader(io)) {
      d.LastFault = LoadFault(io, section);
      return false;
    }
    ClassMap map;
    bool ok = false;
    section = TSection::Entities;
    if (ReadEntities(io, map, d, d.Enthd.n1)) {
      section = TSection::Defs;
      if (ReadBlockDefs(io, map, d, d.Enthd.n2)) {
        section = TSection::Images;
        ok = readTail(io);
      }
    }
    if (!ok) d.LastFault = LoadFault(io, section);
    d.ConsumedBytes = in.pos();
    if (!d.Receiver) d.MakeBlockTree();
    return ok;
  } catch (...) {
    d.LastFault = CaughtLoadFault(in, section);
    return false;
  }
}

// FileIn of drawings and figures: the file read through a window, never held whole.
template <class Data>
bool LoadArchiveFile(Data& d, const std::filesystem::path& fname) {
  FileWindow file;
  if (!file.Open(fname)) {
    d.DataInit();
    d.LastFault = {TArchiveFault::Open, file.openError()};
    return false;
  }
  ByteReader in(file);
  return d.LoadFrom(in);
}

// The fault of a save that an exception stopped, called from the catch block:
// OutOfMemory for std::bad_alloc and std::length_error, Write otherwise.
TArchiveError CaughtSaveFault();

// FileOut's last step for drawings and figures: writes bytes to fname through
// WriteFileAtomic. False, with fault set to a Write fault, when the file cannot be written.
bool WriteArchiveFile(const std::filesystem::path& fname, std::span<const uint8_t> bytes,
                      TArchiveError& fault);

}  // namespace zumelto
