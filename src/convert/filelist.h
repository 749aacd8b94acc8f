// The file list of the main window without its widgets: the type filter, the version and
// memo of each file, the rows of a folder, their sort order and the status texts. Shared
// by the GUI and the command-line tool.
#pragma once

#include <array>
#include <cstdint>
#include <filesystem>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "convert/result.h"

namespace zumelto {

// One row of the list, one field per column.
struct TFileRow {
  std::u16string Name;      // file name without folder
  std::u16string Type;      // lower-cased extension with its dot, "" without one
  std::u16string Memo;      // drawing memo, line marks and spaces removed
  std::u16string Time;      // local last-write time "yyyy/mm/dd hh:nn:ss"
  std::u16string SizeText;  // Size in decimal, no separators
  std::u16string Version;   // "600", "DOS" or ""
  int64_t Size = 0;
};

// The list's columns: name, type, memo, time, size, version.
inline constexpr int kFileListColumns = 6;

// The file-type box has six entries: all files, Jw_cad files (*.jw?), drawings, figures,
// and the DOS-era drawings and figures.
inline constexpr int kFileTypeCount = 6;
// Search mask of a file-type index; "*" for any index outside 0..5 (-1 included).
std::u16string FileTypeMask(int typeIndex);

// True for ".jww", ".bak", ".jw$" and every ext with ".bk1" <= ext <= ".bk9" by code
// units (so ".bk10" too, but not ".bk0" or ".bk9x"): the extensions read as drawings.
bool IsDrawingGroupExt(std::u16string_view lowerExt);

struct TFileInfo {
  std::u16string Version;  // empty when the file is not readable as its extension's type
  std::u16string Memo;
  // Why it is not: Unreadable (with the system's reason), NotDrawing or Damaged.
  TResult Result;
};

// Reads version and memo of files one after another, keeping its buffers between files.
// Reads only the header bytes of each file, in one read when the header fits the first
// few kilobytes. Never throws; an unreadable or damaged file gives empty texts.
class TFileInfoReader {
 public:
  TFileInfoReader();
  ~TFileInfoReader();
  TFileInfoReader(const TFileInfoReader&) = delete;
  TFileInfoReader& operator=(const TFileInfoReader&) = delete;

  // By extension: drawings (IsDrawingGroupExt) give version and memo, .jws figures the
  // version, .jwc/.jwk files "DOS" and their two comments; other files are not opened
  // (empty texts, nothing failed).
  TFileInfo GetFileInfo(const std::filesystem::path& path);

 private:
  struct State;
  std::unique_ptr<State> state_;
};

// GetFileInfo for a single file.
TFileInfo GetFileInfo(const std::filesystem::path& path);

// The rows of the plain files of folder that match the mask of typeIndex, in the order
// the file system returns them. A folder that is missing (NotFound) or cannot be read
// (Unreadable, with the system's text) gives no rows and says why through result.
std::vector<TFileRow> ListFolder(const std::filesystem::path& folder, int typeIndex,
                                 TResult* result = nullptr);

// Text order of the list: code units compared after mapping only 'a'..'z' to 'A'..'Z';
// a key that is a prefix of the other is smaller. Negative, zero or positive.
int CompareListText(std::u16string_view a, std::u16string_view b);
// Order of two rows by one column (0..5); the size column compares its texts padded on
// the left with spaces to the same length, so sizes compare by value. 0 for any other
// column.
int CompareRows(const TFileRow& a, const TFileRow& b, int column);

// Sort state of the list: sorted by name, ascending, from the start. A click on a column
// sorts by it ascending; a click on the column sorted by reverses the direction.
struct TListSort {
  int Column = 0;  // 0..5
  bool Descending = false;
  // Records the click and sorts rows by it.
  void ColumnClick(int column, std::vector<TFileRow>& rows);
  // Sorts rows by the column and direction recorded; rows equal in it by name, ascending,
  // so that a folder read again comes in the same order. Rows equal in that too keep their
  // order.
  void Sort(std::vector<TFileRow>& rows) const;
};

// What a double-click on the list does.
struct TOpenAction {
  enum class TRefusal { None, NoSourceFolder, SourceFolderMissing, NoFileChosen };
  TRefusal Refusal = TRefusal::None;  // why nothing is opened
  bool Beep = false;                  // system beep before an error dialog
  bool ErrorDialog = false;           // the refusal goes to an error dialog, else a plain box
  bool Message = false;               // the refusal is shown in a box (else only as status)
  bool Open = false;                  // hand Path to the shell
  std::filesystem::path Path;
};
// Decides the double-click on the list: folder is the source folder, selectedNames the
// captions of the selected rows in list order.
TOpenAction DecideOpen(std::u16string_view folder,
                       const std::vector<std::u16string>& selectedNames);

}  // namespace zumelto
