// The convert command: checks the destination folder, then converts the selected files of
// the source folder one by one into it, backing up files it would replace. The window and
// the command line are thin shells that supply a ConvertUi.
#pragma once

#include <cstdint>
#include <filesystem>
#include <set>
#include <string>
#include <string_view>
#include <vector>

#include "convert/settings.h"

namespace zumelto {

// Messages of the command, shown as they are.
inline constexpr std::u16string_view kMsgDestEmpty = u"保存先フォルダを指示して下さい。";
inline constexpr std::u16string_view kMsgDestMissing = u"保存先フォルダが存在しません。";
inline constexpr std::u16string_view kMsgDestIsSource =
    u"保存先フォルダは参照フォルダと同じにしないで下さい。";
inline constexpr std::u16string_view kMsgConvertedSuffix = u"個のファイルを変換しました。";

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
  bool Refused = false;  // the destination folder was refused; nothing was done
  int Count = 0;         // .jww/.jws names handled, whether they converted or not
  std::vector<std::u16string> Failed;  // names not checked, read, backed up or written
};

// The refusal of destFolder as the destination of the files of sourceFolder: one of the
// three messages above, or empty when it may be used. The source folder counts however
// the destination names it (letter case, a trailing separator, "..", a symbolic link).
std::u16string_view DestFolderRefusal(const std::u16string& sourceFolder,
                                      const std::u16string& destFolder);

// The files a run converts, known by their identity on the device, so that no backup
// takes the place of one of them however its path is written.
class TSourceFiles {
 public:
  void Add(const std::filesystem::path& file);  // a file that cannot be found is left out
  bool Contains(const std::filesystem::path& file) const;

 private:
  std::set<std::pair<uint64_t, uint64_t>> ids_;
};

// Before target is replaced: copies the file there to the same name with the extension
// ".BAK", keeping its times (replacing an older backup). True when no file is at target
// or the backup was made (backup then names it); false, changing nothing, when target is
// not a plain file, when the backup would take the place of one of sources, or when the
// copy fails.
bool BackupTarget(const std::filesystem::path& target, const TSourceFiles& sources,
                  std::filesystem::path* backup = nullptr);

// Converts the selected names (file names in sourceFolder, taken in the order given) into
// destFolder. Refuses, with a message and the focus on the destination, an empty
// destination, a missing one, and one that is the source folder however it is written.
// A name whose extension is not .jww or .jws gets a message and is skipped; any other
// name counts. An existing destination file is first copied to a .BAK backup with its
// times; when that backup cannot be made (or would replace a selected source file) the
// destination file is left alone and the name fails. Source files are only read.
// workFolder receives the images of drawings while they are converted.
ConvertCommandResult RunConvertCommand(const std::u16string& sourceFolder,
                                       const std::u16string& destFolder,
                                       const std::vector<std::u16string>& selectedNames,
                                       const TConvSettings& settings,
                                       const std::filesystem::path& workFolder, ConvertUi& ui);

// The message for a name whose extension the command does not convert (three lines).
std::u16string UnsupportedExtMessage(const std::u16string& name, const std::u16string& ext);

// The message listing the names that failed, shown after a run; empty when none failed.
// Long lists are cut after the first few names with a count of the rest.
std::u16string ConvertFailureMessage(const std::vector<std::u16string>& failed);

}  // namespace zumelto
