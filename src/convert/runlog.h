// The run log: the record a conversion (or a restore) leaves in its destination folder,
// one JSON document a line. A header line (the program, the rules in force, the folder and
// the start), one line per file (source, target, state, reason and detail, the font
// changes, the backup made and the target written with their SHA-256), and a summary line
// at the end. A run writes the lines of a group of files only once those files are in
// place, so that a log left by a killed run is true up to its last line. The reader takes
// a log apart strictly into these values: any line that is not exactly what a writer
// writes, or lines that contradict each other, make the whole log refused.
//
// Paths of the folder's files are relative to the folder, "/" between their parts, each
// part a plain name; names are UTF-8, with what is not (a POSIX name's bytes that are not
// UTF-8, a Windows name's lone surrogates) escaped so that every name comes back exactly.
#pragma once

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <system_error>
#include <vector>

#include "convert/convertfile.h"
#include "convert/options.h"
#include "convert/result.h"
#include "convert/rules.h"
#include "util/fileutil.h"
#include "util/sha256.h"

namespace zumelto {

inline constexpr int kRunLogFormat = 1;

enum class TLogKind : uint8_t { Convert, Restore };

struct TLogHeader {
  TLogKind Kind = TLogKind::Convert;
  std::string Program;                // the program's version
  std::string Start;                  // local time, "2025-01-31T09:05:00.123+09:00"
  std::filesystem::path Destination;  // the folder, absolute
  TFileIdentity DestinationId;        // and which folder that was
  TConvSettings Rules;                // a conversion's rules
  int WriteVersion = 0;               // 0: as read
  int BackupGenerations = 0;          // older backups kept
  bool Resume = false;                // targets up to date were skipped
  std::filesystem::path Restores;     // a restore: the log it restored, as given

  bool operator==(const TLogHeader&) const = default;
};

// One file of a conversion as the log records it.
struct TLogFile {
  size_t Index = 0;                       // its place in the run, from 0
  std::filesystem::path Source;           // absolute
  std::optional<TFileStamp> SourceStamp;  // as it was when read
  std::filesystem::path Target;           // relative to the folder; empty: the folder itself
  TFileState State = TFileState::Pending;
  TReason Reason = TReason::None;
  TDetail Detail;
  bool Unchanged = false;  // the target held these bytes already
  bool UpToDate = false;   // not read: an earlier run's log showed the target up to date
  int Version = 0, WrittenVersion = 0;
  std::vector<TFontChange> Fonts;
  size_t Kept = 0;
  std::vector<TFileWarning> Warnings;
  std::filesystem::path Backup;             // relative; empty: none made
  std::optional<TFileDigest> BackupDigest;  // what the backup holds
  std::optional<TFileDigest> TargetDigest;  // what the target holds after the run
  bool Created = false;                     // no file was at the target before

  // The run put a file of its own at the target.
  bool Wrote() const {
    return (State == TFileState::Converted || State == TFileState::ConvertedWithWarnings) &&
           !Unchanged;
  }
};

// What a restore did for one target of the log it restored.
enum class TRestoreAction : uint8_t {
  Restored,       // the backup is back at the target
  Removed,        // the target the run created is gone
  LeftChanged,    // the target is no longer the file the run wrote: left alone
  LeftMissing,    // there is no file at the target: nothing to do
  BackupMissing,  // no backup generation holds what the run replaced: left alone
  NotPlain,       // the target, or a folder on its way, is a link or no plain file: left alone
  NoDigest,       // the log does not say what the run wrote: left alone
  Failed,         // the restore could not be done (Error: why); the target is as it was
};

struct TLogRestore {
  size_t Index = 0;              // the line's place, from 0
  size_t Of = 0;                 // the Index of the restored log's file line
  std::filesystem::path Target;  // relative
  TRestoreAction Action = TRestoreAction::Failed;
  std::filesystem::path Backup;  // the generation put back; empty when none
  std::error_code Error;
};

struct TLogSummary {
  size_t Lines = 0;  // file (or restore) lines the run wrote
  bool Cancelled = false;
  std::string End;  // local time
};

// A log as read.
struct TRunLog {
  TLogHeader Header;
  std::vector<TLogFile> Files;         // a conversion's, in the order written
  std::vector<TLogRestore> Restores;   // a restore's
  std::optional<TLogSummary> Summary;  // none: the run was killed, or is still going
  bool Torn = false;  // the file ends inside a line, as a write cut short leaves it
};

// Why a log was refused.
struct TLogFault {
  enum class TProblem : uint8_t {
    None,
    Unreadable,     // the file cannot be read (Error)
    TooLarge,       // larger than a log can be
    Empty,          // no line at all
    NotJson,        // Line is not one JSON object (a duplicate key, a cut line, bad UTF-8)
    NotLog,         // the first line is not the header of a run log of a known format
    Field,          // Line: Field is missing, of the wrong kind, or not a value it can hold
    UnknownField,   // Line holds Field, which no log of this format has
    UnsafePath,     // Line: Field is no plain path inside the folder
    Contradiction,  // Line contradicts what the lines before it say (Field: which fact)
    AfterSummary,   // Line follows the summary
  };
  TProblem Problem = TProblem::None;
  size_t Line = 0;  // from 1
  std::string Field;
  std::error_code Error;
  bool operator==(const TLogFault&) const = default;
};

struct TLogRead {
  TRunLog Log;
  TLogFault Fault;
  bool Ok() const { return Fault.Problem == TLogFault::TProblem::None; }
};

// Reads and checks the log at path. A log ending inside a line (a write cut short) is read
// up to its last whole line and marked Torn; anything else that is not as written refuses
// it whole.
TLogRead ReadRunLog(const std::filesystem::path& path);
TLogRead ParseRunLog(std::string_view text);

// Logs above this size are refused unread: a line is some hundred bytes, so this holds
// runs of hundreds of thousands of files.
inline constexpr uint64_t kMaxRunLogBytes = uint64_t(256) << 20;

// The lines as a writer writes them, each ending in "\n".
std::string LogHeaderLine(const TLogHeader& header);
std::string LogFileLine(const TLogFile& file);
std::string LogRestoreLine(const TLogRestore& restore);
std::string LogSummaryLine(const TLogSummary& summary);

// The log's name for a run started now: "zumelto-20250131-090500.log.jsonl", or with
// "-restore" before ".log.jsonl" for a restore; attempt > 0 adds "-2", "-3" … for a name
// that is free. LocalTimeText gives the time for the header.
std::filesystem::path RunLogName(bool restore, int attempt);
std::string LocalTimeText();
// Whether name is one RunLogName gives (any time, either kind).
bool IsRunLogName(const std::filesystem::path& name);

// A log being written: made anew at a free name (never over an existing file), lines
// appended a group at a time, each group handed to the system at once (a killed process
// loses none) and all of them put on disk when the log closes. A group's lines are written
// only after its files' renames are on disk, so whatever part of the log a crash leaves is
// true. Safe from any thread.
class TRunLogWriter {
 public:
  // In folder at the first free RunLogName, or at path exactly (refused when a file is
  // there). False with error set when the file cannot be made.
  bool CreateIn(const std::filesystem::path& folder, bool restore, std::error_code* error);
  bool CreateAt(const std::filesystem::path& path, std::error_code* error);
  // Appends lines (each ending in "\n"). After the first failure nothing more is written
  // and Error() tells why.
  bool Write(std::string_view lines);
  const std::filesystem::path& Path() const { return path_; }
  std::error_code Error() const;
  // Puts the log on disk and closes it; false (Error() telling why) when it could not be.
  bool Close();
  // Closes the log and removes it, for a run that never started: only while it is still the
  // file this writer made, holding exactly what it wrote.
  void Discard();

 private:
  bool Made(const std::filesystem::path& path);

  std::filesystem::path path_;
  TAppendFile file_;
  TFileIdentity made_;
  uint64_t written_ = 0;
  mutable std::mutex mutex_;
  std::error_code error_;
};

// A path of the folder as the log writes it ("sub/plan.jww"), and back; nothing when the
// text is no plain relative path (a part that is empty, "." or "..", a root, a drive, a
// separator of the other kind on Windows, a NUL).
std::string LogPathText(const std::filesystem::path& relative);
std::optional<std::filesystem::path> LogPathOf(std::string_view text);
// Any text of the log (names, fonts) from UTF-16 and back, exactly.
std::string LogText(std::u16string_view text);
std::optional<std::u16string> LogTextOf(std::string_view text);

// The names of reasons, states and actions as the log writes them ("damaged").
std::string_view ReasonCode(TReason reason);
std::string_view StateCode(TFileState state);
std::string_view RestoreActionCode(TRestoreAction action);

}  // namespace zumelto
