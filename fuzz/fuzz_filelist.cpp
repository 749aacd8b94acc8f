// libFuzzer entry point for the file list's header skim: the input as a drawing, a
// figure and the two DOS-era kinds, read by one reader kept across inputs as the list
// keeps it across a folder. Each answer must be the one the full readers give.
#include <cstdint>
#include <span>
#include <string>

#include "convert/filelist.h"
#include "fuzz_common.h"
#include "legacy/jwcdata.h"
#include "legacy/jwkdata.h"
#include "support/readheader.h"
#include "util/strutil.h"

using namespace zumelto;
using zumelto::fuzz::Fail;

namespace {

std::u16string MemoOf(std::u16string_view text) { return DelSpaces(DelLineMarks(text)); }

// The legacy readers take the bytes as they are; the list reads only the header's.
template <class Legacy>
void CheckLegacy(TFileInfoReader& reader, const std::filesystem::path& path,
                 std::span<const uint8_t> bytes, std::u16string_view id) {
  const TFileInfo info = reader.GetFileInfo(path);
  Legacy d;
  const bool ok = legacy::IdMatches(bytes, id) && d.HeaderFromBytes(bytes);
  if (ok != (info.Version == u"DOS")) Fail("legacy: the list and the reader disagree");
  if (ok && info.Memo != MemoOf(d.Enthd.comment1 + u" " + d.Enthd.comment2))
    Fail("legacy: another memo");
  if (!ok && !(info.Version.empty() && info.Memo.empty())) Fail("legacy: texts for no file");
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static TFileInfoReader reader;
  const auto& dir = fuzz::WorkArea();
  const std::span<const uint8_t> bytes(data, size);

  const auto jwwPath = dir / "input.jww";
  if (!fuzz::WriteInput(jwwPath, data, size)) return 0;
  {
    const TFileInfo info = reader.GetFileInfo(jwwPath);
    const test::HeaderRead h = test::ReadDrawingHeader(bytes);
    if (h.ok == info.Version.empty()) Fail("jww: the list and the reader disagree");
    if (h.ok && (info.Version != IntToText(h.version) || info.Memo != MemoOf(h.memo)))
      Fail("jww: another version or memo");
  }

  const auto jwsPath = dir / "input.jws";
  if (!fuzz::WriteInput(jwsPath, data, size)) return 0;
  {
    const TFileInfo info = reader.GetFileInfo(jwsPath);
    const test::HeaderRead h = test::ReadFigureHeader(bytes);
    if (h.ok == info.Version.empty()) Fail("jws: the list and the reader disagree");
    if (h.ok && info.Version != IntToText(h.version)) Fail("jws: another version");
    if (!info.Memo.empty()) Fail("jws: a memo for a figure");
  }

  const auto jwcPath = dir / "input.jwc";
  const auto jwkPath = dir / "input.jwk";
  if (!fuzz::WriteInput(jwcPath, data, size) || !fuzz::WriteInput(jwkPath, data, size)) return 0;
  CheckLegacy<TJwcData>(reader, jwcPath, bytes, kJwcID);
  CheckLegacy<TJwkData>(reader, jwkPath, bytes, kJwkID);
  return 0;
}
