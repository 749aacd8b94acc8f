// The desktop program's convert command: checks the destination folder, then converts the
// selected files of the source folder into it through the batch pipeline, and words the
// results for the window. The window supplies a ConvertUi.
#pragma once

#include <atomic>
#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

#include "convert/batch.h"
#include "convert/settings.h"

namespace zumelto {

// Messages of the command, shown as they are.
inline constexpr std::u16string_view kMsgDestEmpty = u"保存先フォルダを指示して下さい。";
inline constexpr std::u16string_view kMsgDestMissing = u"保存先フォルダが存在しません。";
inline constexpr std::u16string_view kMsgDestIsSource =
    u"保存先フォルダは参照フォルダと同じにしないで下さい。";
inline constexpr std::u16string_view kMsgConvertedSuffix = u"個のファイルを変換しました。";
inline constexpr std::u16string_view kMsgFailedSuffix = u"個のファイルは変換できませんでした。";

// What the command needs from its front end.
class ConvertUi {
 public:
  virtual ~ConvertUi() = default;
  // A modal message; the command goes on when it returns.
  virtual void Message(const std::u16string& text) = 0;
  // Put the focus on the control that chooses the destination folder.
  virtual void FocusDestination() = 0;
  // Status text, to be shown at once.
  virtual void Status(const std::u16string& text) = 0;
  // done of total selected names handled.
  virtual void Progress(int /*done*/, int /*total*/) {}
};

struct ConvertCommandResult {
  bool Refused = false;                // the destination folder was refused; nothing was done
  int Count = 0;                       // files converted
  std::vector<std::u16string> Failed;  // .jww/.jws names not converted, in selection order
  std::vector<TBatchItem> Items;       // every selected name's result, in selection order
};

// Converts the selected names (file names in sourceFolder, taken in the order given) into
// destFolder. Refuses, with a message and the focus on the destination, an empty
// destination, a missing one, one that is the source folder however it is written, and
// one that another conversion is writing into. A name whose extension is not .jww or
// .jws gets a message and is skipped. An existing destination file is first copied to a
// .BAK backup with its times, once its source has loaded; when that backup cannot be made
// (or would replace a selected source file, or a backup that must be kept) the
// destination file is left alone and the name fails. Source files are only read. Work
// folders that stopped processes left in workFolder are removed. When cancel becomes
// true no further file is started.
ConvertCommandResult RunConvertCommand(const std::u16string& sourceFolder,
                                       const std::u16string& destFolder,
                                       const std::vector<std::u16string>& selectedNames,
                                       const TConvSettings& settings,
                                       const std::filesystem::path& workFolder, ConvertUi& ui,
                                       const std::atomic<bool>* cancel = nullptr);

// The message for a name whose extension the command does not convert (three lines).
std::u16string UnsupportedExtMessage(const std::u16string& name, const std::u16string& ext);

// The message for a destination folder that another conversion is writing into.
std::u16string DestBusyMessage(const std::u16string& folder);

// The status text after a run: how many files were converted and, when some were not,
// how many failed.
std::u16string ConvertStatusText(const ConvertCommandResult& r);

// A file's reason in the window's words, with its detail when there is one.
std::u16string ReasonText(TReason reason, const std::string& detail);

// The message listing the files that failed, each with its reason, shown after a run;
// empty when none failed. Long lists are cut after the first few names with a count of
// the rest.
std::u16string ConvertFailureMessage(const std::vector<TBatchItem>& items);

}  // namespace zumelto
