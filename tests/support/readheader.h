// A drawing's or figure's header as the full readers read it, for the tests and the fuzz
// targets that check the file list's header skim against them.
#pragma once

#include <cstdint>
#include <span>
#include <string>

#include "archive/archivein.h"
#include "archive/header.h"
#include "archive/jwsdata.h"

namespace zumelto::test {

struct HeaderRead {
  bool ok = false;  // the header reads whole
  int32_t version = 0;
  std::u16string memo;  // a drawing's, as stored
};

// The drawing header walk that every load of a TJwwData starts with, every field decoded.
inline HeaderRead ReadDrawingHeader(std::span<const uint8_t> bytes) {
  JwwHeaderTables t;
  SizeHeaderTables(t);
  ByteReader in(bytes);
  bool unicode = false;
  ArchiveIn io(in, unicode);
  HeaderFields(io, t);
  if (!io.ok()) return {};
  return {true, t.Enthd.jwVer, t.Enthd.strMemo};
}

// A figure's load: its header has a fixed size, so it reads whole unless the file is no
// figure of a supported version or ends inside it.
inline HeaderRead ReadFigureHeader(std::span<const uint8_t> bytes) {
  TJwsData f;
  if (!f.LoadBytes(bytes) &&
      (f.LastFault.Fault == TArchiveFault::Format || bytes.size() < kJwsHeaderBytes))
    return {};
  return {true, f.Enthd.jwVer, {}};
}

}  // namespace zumelto::test
