// libFuzzer entry point for the file list's header skim: the input as a drawing, a
// figure and the two DOS-era kinds, read by one reader kept across inputs as the list
// keeps it across a folder. Each answer must be the one the full readers give.
#include <cstdint>
#include <string>

#include "archive/jwsdata.h"
#include "archive/jwwdata.h"
#include "convert/filelist.h"
#include "fuzz_common.h"
#include "legacy/jwcdata.h"
#include "legacy/jwkdata.h"
#include "util/strutil.h"

using namespace zumelto;
using zumelto::fuzz::Fail;

namespace {

std::u16string MemoOf(std::u16string_view text) { return DelSpaces(DelLineMarks(text)); }

template <class Legacy>
void CheckLegacy(TFileInfoReader& reader, const std::filesystem::path& path) {
  const TFileInfo info = reader.GetFileInfo(path);
  Legacy d;
  const bool ok = Legacy::FileCheck(path) && d.FileHeaderIn(path);
  if (ok != (info.Version == u"DOS")) Fail("legacy: the list and the reader disagree");
  if (ok && info.Memo != MemoOf(d.Enthd.comment1 + u" " + d.Enthd.comment2))
    Fail("legacy: another memo");
  if (!ok && !(info.Version.empty() && info.Memo.empty())) Fail("legacy: texts for no file");
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static TFileInfoReader reader;
  const auto& dir = fuzz::WorkArea();

  const auto jwwPath = dir / "input.jww";
  if (!fuzz::WriteInput(jwwPath, data, size)) return 0;
  {
    const TFileInfo info = reader.GetFileInfo(jwwPath);
    TJwwData d;
    const bool ok = TJwwData::FileCheck(jwwPath) && d.FileHeaderIn(jwwPath);
    if (ok == info.Version.empty()) Fail("jww: the list and the reader disagree");
    if (ok && (info.Version != IntToText(d.Enthd.jwVer) || info.Memo != MemoOf(d.Enthd.strMemo)))
      Fail("jww: another version or memo");
  }

  const auto jwsPath = dir / "input.jws";
  if (!fuzz::WriteInput(jwsPath, data, size)) return 0;
  {
    const TFileInfo info = reader.GetFileInfo(jwsPath);
    TJwsData d;
    const bool ok = TJwsData::FileCheck(jwsPath) && d.FileHeaderIn(jwsPath);
    if (ok == info.Version.empty()) Fail("jws: the list and the reader disagree");
    if (ok && info.Version != IntToText(d.Enthd.jwVer)) Fail("jws: another version");
    if (!info.Memo.empty()) Fail("jws: a memo for a figure");
  }

  const auto jwcPath = dir / "input.jwc";
  const auto jwkPath = dir / "input.jwk";
  if (!fuzz::WriteInput(jwcPath, data, size) || !fuzz::WriteInput(jwkPath, data, size)) return 0;
  CheckLegacy<TJwcData>(reader, jwcPath);
  CheckLegacy<TJwkData>(reader, jwkPath);
  return 0;
}
