// Graded results of converting one file: a state, a reason code with its facts, and
// warnings. The core never words them; each front end does, in its own language.
#pragma once

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <string>
#include <system_error>
#include <type_traits>
#include <utility>
#include <variant>
#include <vector>

#include "archive/fault.h"

namespace zumelto {

enum class TFileState { Pending, Converted, ConvertedWithWarnings, Skipped, Failed };

// Why a file was skipped or failed.
enum class TReason {
  None,
  NotFound,            // the source does not exist
  NotConvertible,      // not a .jww or .jws name
  NotRegularFile,      // a folder, pipe, device or dangling link named like a drawing
  InsideOutput,        // a source inside the output folder (a recursive run)
  NotDrawing,          // not a drawing or figure of a supported version
  NotSettings,         // not a settings file (detail: the first line that is not)
  Unreadable,          // the source cannot be opened or read (detail: the OS error)
  Damaged,             // the source breaks off or is malformed (detail: where)
  OutOfMemory,         // the source needs more memory than there is
  ImageNotCarried,     // a bound image cannot be written into the converted file
  WouldReplaceSource,  // the target or its backup is a source file of this run
  BackupConflict,      // the backup would replace another backup that must be kept
  BackupFailed,        // the old target could not be backed up (detail: the OS error)
  FolderFailed,        // the destination subfolder cannot be made (detail: the OS error)
  FolderBusy,          // another conversion is writing into the destination subfolder
  WriteFailed,         // the converted file could not be written (detail: the OS error)
  Interrupted,         // not started: the run was cancelled
  Internal,            // an unexpected error (detail: what)
};

enum class TWarningCode {
  // A new font name holds characters the drawing's code page cannot store; the drawing
  // keeps its code-page form, so they are written as the converter's replacement.
  FontNameNotInCodePage,
  // A new font name holds what the file's strings drop: control characters (U+0000 among
  // them) and the line marks "^m" and "\n"; it is written without them.
  FontNameChanged,
  // A new font name is longer than a string of the file can be: 65533 code-page bytes, or
  // 65535 UTF-16 units in Unicode form. It is written cut to that, characters kept whole.
  FontNameCut,
};

struct TFileWarning {
  TWarningCode Code;
  std::u16string Detail;  // the font name concerned
};

// Facts of a problem with a file or folder in the destination.
struct TFileIssue {
  enum class TIssue : uint8_t {
    TargetIsSource,    // the target Name (a whole path) is a source file of this run
    TargetNotPlain,    // the existing target Name is not a plain file; it is left as it was
    BackupNotPlain,    // the backup Name is not a plain file; it is left as it was
    BackupIsSource,    // the backup Name (a whole path) would replace a source file
    BackupTaken,       // Name already holds the backup of another file of this run
    BackupOfFigure,    // Name holds the backup of a figure (the target is a drawing); kept
    BackupOfDrawing,   // Name holds the backup of a drawing (the target is a figure); kept
    OldestNotRemoved,  // the oldest backup Name cannot be removed (Error; none: it is gone)
    NotRenamed,        // the backup Name cannot be renamed to the next generation (Error)
    FolderBusy,        // another conversion is writing into the folder Name
    TargetForeign,     // the existing target Name was not written by this program; left as it was
    TargetTaken,       // the target Name is written for another file of this run
  };
  TIssue Issue = TIssue::TargetNotPlain;
  std::filesystem::path Name;
  std::error_code Error;

  bool operator==(const TFileIssue&) const = default;
};

// Which line of a settings file is not one, and how.
struct TSettingsFault {
  enum class TProblem : uint8_t {
    TooLarge,       // larger than a settings file can be
    Missing,        // Line is missing: the file ends after Lines lines
    NotInteger,     // Text (Line) is not an integer
    NotMode,        // Text is not a rule mode (0 to MaxMode)
    NotSwitch,      // Text is not a switch (0 or 1)
    NotHex,         // Text is not hexadecimal UTF-8 text
    HoldsNul,       // Text holds a NUL byte (00)
    NotUtf8,        // Text is hexadecimal but not UTF-8 text
    NegativeCount,  // Text is a negative pair count
    TooManyPairs,   // Text counts more pairs than the file has lines
    Trailing,       // Text follows the last line of a settings file
  };
  TProblem Problem = TProblem::TooLarge;
  size_t Line = 0;  // from 1
  size_t Lines = 0;
  std::u16string Text;  // the line
  int32_t MaxMode = 0;

  bool operator==(const TSettingsFault&) const = default;
};

// An error that should not happen.
struct TInternalFault {
  std::string What;      // the error's own text
  int WriteVersion = 0;  // not 0: a write version the writers do not know

  bool operator==(const TInternalFault&) const = default;
};

// The facts behind a reason, for a front end to word.
using TDetail = std::variant<std::monostate, std::error_code, TDamage, TFormatFault, TImageFault,
                             TWriteFault, TFileIssue, TSettingsFault, TInternalFault>;

// A detail in words: words(fact) for each kind of fact (a std::error_code included), an
// empty String when there is none.
template <class String, class Words>
String WordDetail(const TDetail& detail, Words words) {
  return std::visit(
      [&](const auto& fact) -> String {
        if constexpr (std::is_same_v<std::decay_t<decltype(fact)>, std::monostate>)
          return String();
        else
          return words(fact);
      },
      detail);
}

// The facts of an archive fault as a detail.
inline TDetail DetailOf(const TArchiveDetail& d) {
  return std::visit([](const auto& v) -> TDetail { return v; }, d);
}

// The outcome of one core operation (converting a file, saving the settings, counting a
// file's fonts, reading a file's header): ok, or the reason with its facts; and the
// warnings of an operation that went through.
struct TResult {
  TReason Reason = TReason::None;
  TDetail Detail;
  std::vector<TFileWarning> Warnings;

  TResult() = default;
  TResult(TReason reason, TDetail detail = {}) : Reason(reason), Detail(std::move(detail)) {}

  bool Ok() const { return Reason == TReason::None; }
  explicit operator bool() const { return Ok(); }
  // The state of a file the operation converted.
  TFileState Grade() const {
    if (!Ok()) return TFileState::Failed;
    return Warnings.empty() ? TFileState::Converted : TFileState::ConvertedWithWarnings;
  }
};

}  // namespace zumelto
