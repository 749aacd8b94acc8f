// libFuzzer entry point for the run log's reader: any bytes are read or refused without a
// crash, and a log that is read writes back lines that read as the same values.
#include <cstdint>
#include <string>
#include <string_view>

#include "convert/runlog.h"
#include "fuzz_common.h"

using namespace zumelto;
using zumelto::fuzz::Fail;

// One parse feeds the checks in order: the rules an accepted log must keep, then the log rebuilt
// line by line through the writers, then a second parse compared with the first. Refused input
// ends the run early, as there are no values to compare. Fail aborts the process, so a later check
// can rely on the earlier ones.
extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const TLogRead read = ParseRunLog(std::string_view(reinterpret_cast<const char*>(data), size));
  if (!read.Ok()) return 0;
  const TRunLog& log = read.Log;
  if (log.Header.Kind == TLogKind::Convert && !log.Restores.empty())
    Fail("a conversion's log read with a restore's lines");
  // An empty target is let through here; any other must give a text that LogPathOf accepts again.
  for (const TLogFile& f : log.Files)
    if (!f.Target.empty() && !LogPathOf(LogPathText(f.Target)))
      Fail("a target read that is no plain path inside the folder");
  std::string again = LogHeaderLine(log.Header);
  for (const TLogFile& f : log.Files) again += LogFileLine(f);
  for (const TLogRestore& r : log.Restores) again += LogRestoreLine(r);
  if (log.Summary) again += LogSummaryLine(*log.Summary);
  const TLogRead back = ParseRunLog(again);
  if (!back.Ok()) Fail("a log that was read writes back lines that are refused");
  // The file counts must agree before the loop below indexes both lists with one i.
  if (!(back.Log.Header == log.Header) || back.Log.Files.size() != log.Files.size() ||
      back.Log.Restores.size() != log.Restores.size() ||
      bool(back.Log.Summary) != bool(log.Summary))
    Fail("a log written back reads as other values");
  for (size_t i = 0; i < log.Files.size(); ++i) {
    const TLogFile &a = log.Files[i], &b = back.Log.Files[i];
    if (a.Target != b.Target || a.Source != b.Source || !(a.Detail == b.Detail) ||
        a.TargetDigest != b.TargetDigest || a.BackupDigest != b.BackupDigest)
      Fail("a file line written back reads as other values");
  }
  return 0;
}
