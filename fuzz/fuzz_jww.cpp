// libFuzzer entry point for the archive: drawings and figures through the full load and
// the file check, and whatever loads through a rewrite and a second load.
#include <unistd.h>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <span>
#include <string>
#include <variant>
#include <vector>

#include "archive/jwsdata.h"
#include "archive/jwwdata.h"
#include "archive/primitives.h"
#include "fuzz_common.h"
#include "support/memorysink.h"

namespace fs = std::filesystem;

namespace {

using zumelto::fuzz::Fail;

// The drawing list of a and b holds the same number of records of each kind, the same
// number of block definitions, and the same images byte for byte.
bool SameCounts(const zumelto::JwEntities& a, const zumelto::JwEntities& b) {
  if (a.BindImage.size() != b.BindImage.size()) return false;
  for (size_t i = 0; i < a.BindImage.size(); ++i)
    if (a.BindImage[i].Fsize != b.BindImage[i].Fsize || a.BindImage[i].Data != b.BindImage[i].Data)
      return false;
  return a.EntNo.size() == b.EntNo.size() && a.EntLine.size() == b.EntLine.size() &&
         a.EntEnko.size() == b.EntEnko.size() && a.EntTen.size() == b.EntTen.size() &&
         a.EntMoji.size() == b.EntMoji.size() && a.EntSunpo.size() == b.EntSunpo.size() &&
         a.EntSolid.size() == b.EntSolid.size() && a.EntBlock.size() == b.EntBlock.size() &&
         a.EntBlockDef.size() == b.EntBlockDef.size();
}

// Whatever loads must write in its own version, streamed or whole alike, and what was
// written must load again with the same counts and images. Gives the bytes written.
template <class Data>
std::vector<uint8_t> RewriteAndReload(Data& d) {
  d.SetFileOutOption(d.MojiEncode ? zumelto::kFileOutUnicode : 0);
  std::vector<uint8_t> out;
  if (!d.SaveBytes(d.Enthd.jwVer, out)) Fail("a loaded file did not write");
  zumelto::test::MemorySink streamed;
  static std::vector<uint8_t> window;  // kept from input to input, as a batch worker does
  if (!d.SaveTo(d.Enthd.jwVer, streamed, window) || streamed.bytes != out)
    Fail("a streamed write differs from the whole one");
  Data back;
  back.BindImageExp = true;
  if (!back.LoadBytes(out)) Fail("a written file did not load");
  if (!SameCounts(d, back)) Fail("counts or images changed through a rewrite");
  return out;
}

// A drawing written while it is read gives the bytes of a load and a write (whole, empty
// when the load failed), or is refused: always when the load fails, and otherwise only
// when its strings change form part way.
void WriteWhileReading(const fs::path& input, const std::vector<uint8_t>& whole) {
  zumelto::TJwwData d;
  d.BindImageExr = true;
  d.BindImageExp = true;
  zumelto::test::MemorySink sink;
  static std::vector<uint8_t> window;
  zumelto::TJwwStream stream(d, sink, window);
  const bool read = stream.Read(input, [](zumelto::TEntJwwMoji&, bool) {});
  if (whole.empty()) {
    if (read) Fail("a drawing that does not load was read while written");
    return;
  }
  if (!read) {
    // Only a change of the strings' form may stop it (the memory sink takes everything).
    if (d.LastFault.Fault != zumelto::TArchiveFault::Write)
      Fail("a drawing that loads was refused while written");
    return;
  }
  if (!stream.Finish() || sink.bytes != whole) Fail("written while read, a drawing differs");
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  zumelto::TJwwData d;
  d.BindImageExr = true;
  d.BindImageExp = true;
  const std::span<const uint8_t> bytes(data, size);
  std::vector<uint8_t> whole;
  if (d.LoadBytes(bytes)) {
    whole = RewriteAndReload(d);
  } else if (d.LastFault.Fault == zumelto::TArchiveFault::None ||
             std::holds_alternative<std::monostate>(d.LastFault.Detail)) {
    Fail("a failed load without a reason");
  }

  zumelto::TJwsData f;
  if (f.LoadBytes(bytes)) RewriteAndReload(f);

  const fs::path input = zumelto::fuzz::WorkArea() / "input.jww";
  if (zumelto::fuzz::WriteInput(input, data, size)) {
    WriteWhileReading(input, whole);
    zumelto::TJwwData::FileCheck(input);
    zumelto::TJwsData::FileCheck(input);
  }
  return 0;
}
