// zumelto-cli commands.
#include "cli/commands.h"

#include <filesystem>

#include "archive/jwwdata.h"
#include "util/encoding.h"

namespace zumelto::cli {

int Info(const std::string& file, std::ostream& out, std::ostream& err) {
  TJwwData d;
  // List the images without unpacking them anywhere.
  d.BindImageExp = false;
  d.BindImageExr = true;
  if (!TJwwData::FileCheck(file)) {
    err << file << ": not a JWW drawing of version 220 to 700\n";
    return 2;
  }
  bool ok = d.FileIn(file);
  const TEntJwwHeader& h = d.Enthd;
  out << "file:       " << file << "\n";
  out << "version:    " << h.jwVer << "\n";
  out << "memo:       " << ToUtf8(h.strMemo) << "\n";
  out << "unicode:    " << (d.MojiEncode ? "yes" : "no") << "\n";
  out << "entities:   " << h.n1 << "\n";
  out << "  lines:      " << d.EntLine.size() << "\n";
  out << "  arcs:       " << d.EntEnko.size() << "\n";
  out << "  points:     " << d.EntTen.size() << "\n";
  out << "  texts:      " << d.EntMoji.size() << "\n";
  out << "  dimensions: " << d.EntSunpo.size() << "\n";
  out << "  solids:     " << d.EntSolid.size() << "\n";
  out << "  insertions: " << d.EntBlock.size() << "\n";
  out << "block definitions: " << d.EntBlockDef.size() << " (" << d.EntBlockNum << " used)\n";
  for (const auto& b : d.EntBlockDef) {
    out << "  #" << b.nNumber << " \"" << ToUtf8(b.strName) << "\" entities " << b.N
        << (b.ref_flag ? ", used as " + std::to_string(b.ref_no) : std::string(", unused"))
        << "\n";
  }
  out << "images:     " << d.BindImage.size() << "\n";
  for (const auto& img : d.BindImage)
    out << "  " << ToUtf8(img.Fname) << " (" << img.Fsize << " bytes)\n";
  if (!ok) {
    err << file << ": load failed (" << d.LastError << "); the counts above are what was read\n";
    return 1;
  }
  return 0;
}

}  // namespace zumelto::cli
