// Graded results of converting one file: a state, a reason code with its detail, and
// warnings. The core never words them; each front end does, in its own language.
#pragma once

#include <string>
#include <vector>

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

// The outcome of one core operation other than a conversion (saving the settings,
// counting a file's fonts, reading a file's header): ok, or the reason and its detail.
struct TResult {
  TReason Reason = TReason::None;
  std::string Detail;  // the OS error text, or where a file breaks
  bool Ok() const { return Reason == TReason::None; }
  explicit operator bool() const { return Ok(); }
};

struct TFileWarning {
  TWarningCode Code;
  std::u16string Detail;  // the font name concerned
};

}  // namespace zumelto
