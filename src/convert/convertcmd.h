// The desktop program's convert command: checks the destination folder, then converts the
// selected files of the source folder into it through the batch pipeline, and words the
// results for the window.
#pragma once

#include <atomic>
#include <filesystem>
#include <functional>
#include <memory>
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

// What a run did; empty when the destination was refused.
struct ConvertCommandResult {
  int Count = 0;                       // files converted
  std::vector<std::u16string> Failed;  // .jww/.jws names not converted, in selection order
  std::vector<TBatchItem> Items;       // every selected name's result, in selection order
  bool Cancelled = false;              // the run was stopped before every file was started
};

// One change of font over the whole selection.
struct TFontChangeTotal {
  std::u16string From, To;
  size_t Texts = 0;
  size_t Files = 0;
};

// What a conversion of the selection would do, found by reading every selected file.
struct TConvertPreview {
  std::u16string Dest;
  size_t Files = 0;                         // files that would be converted
  std::vector<TFontChangeTotal> Changes;    // most texts first
  size_t KeptTexts = 0;                     // texts that keep their font
  std::vector<TBatchItem> Failed;           // files that cannot be converted, with why
  std::vector<std::u16string> Unsupported;  // selected names that are no drawing or figure
};

// The convert command in steps, for a front end that runs the conversion on a thread of
// its own: Open checks the destination and locks it, Preview reads what a run would do,
// Run converts (on any one thread), Result words nothing but gathers the outcome.
class TConvertCommand {
 public:
  TConvertCommand(std::u16string sourceFolder, std::u16string destFolder,
                  std::vector<std::u16string> selectedNames, const TConvSettings& settings);
  TConvertCommand(const TConvertCommand&) = delete;
  TConvertCommand& operator=(const TConvertCommand&) = delete;

  // Refuses an empty destination, a missing one, one that is the source folder however it
  // is written, and one another conversion is writing into; otherwise locks it until the
  // command is destroyed. The message to show for a refusal, empty when none.
  std::u16string Open();

  // Older backups kept before a new .BAK is made (TBatchOptions); set before Open.
  void SetBackupGenerations(int n) { backupGenerations_ = n; }

  // The selected names the command does not convert (neither .jww nor .jws), in order.
  const std::vector<std::u16string>& Unsupported() const { return unsupported_; }
  size_t Selected() const { return names_.size(); }

  // Reads every selected drawing and figure under the rules, with this many threads, and
  // tells what a run would change. Writes nothing. When cancel becomes true, no further
  // file is read and what it tells is incomplete.
  TConvertPreview Preview(size_t threads, const std::atomic<bool>* cancel = nullptr) const;

  // Converts the selection (file names in the source folder) in order. An existing
  // destination file is first copied to a .BAK backup with its times, once its source has
  // loaded; when that backup cannot be made (or would replace a selected source file, or a
  // backup that must be kept) the destination file is left alone and the name fails.
  // Source files are only read. onStart comes before a file is read, onDone after each
  // name is handled (done of total). When cancel becomes true, no further file is started;
  // the file under way is finished or left as it was, never half written.
  void Run(const std::atomic<bool>* cancel,
           std::function<void(const TBatchItem& item, size_t index, size_t total)> onStart,
           std::function<void(const TBatchItem& item, size_t done, size_t total)> onDone);

  ConvertCommandResult Result() const;

 private:
  TBatch& MakeBatch(TBatchOptions options);

  std::u16string source_, dest_;
  std::vector<std::u16string> names_;
  std::vector<std::u16string> unsupported_;
  TConvSettings settings_;
  int backupGenerations_ = kDefaultBackupGenerations;
  std::unique_ptr<TBatch> batch_;
  std::function<void(const TBatchItem&, size_t, size_t)> onStart_, onDone_;
  bool refused_ = false;
  bool cancelled_ = false;
};

// The message listing the selected names that are not converted because of their
// extension: the three-line message for one name, a list for several.
std::u16string UnsupportedFilesMessage(const std::vector<std::u16string>& names);

// The confirmation shown before a run: the destination, the files, each change of font
// with its texts and files, the texts that keep their font, and the files that cannot be
// converted.
std::u16string PreviewText(const TConvertPreview& preview);

// The status text while a file is converted: "n / N name".
std::u16string ProgressText(size_t index, size_t total, const std::u16string& name);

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
