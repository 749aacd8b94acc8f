// The window-state file, read and written through QSettings in its ini form.
#include "app/windowstate.h"

#include <QFileInfo>
#include <QSettings>
#include <algorithm>

#include "app/qtstr.h"
#include "app/wording.h"
#include "convert/filelist.h"

namespace zumelto {

namespace {

const QString kGeometry = QStringLiteral("MainWindow/Geometry");
const QString kMaximized = QStringLiteral("MainWindow/Maximized");
const QString kSortColumn = QStringLiteral("FileList/SortColumn");
const QString kSortDescending = QStringLiteral("FileList/SortDescending");
const QString kColumnsSized = QStringLiteral("FileList/ColumnsSized");
const QString kView = QStringLiteral("FileList/View");
const QString kDetailsView = QStringLiteral("details");
const QString kThumbnailView = QStringLiteral("thumbnails");
const QString kWholeTree = QStringLiteral("Convert/Subfolders");
const QString kWriteVersion = QStringLiteral("Convert/WriteVersion");
const QString kPaneShown = QStringLiteral("Preview/Shown");
const QString kPaneWidth = QStringLiteral("Preview/Width");
const QString kPaneAfter = QStringLiteral("Preview/After");
// A pane wider than this is no width a screen gives.
constexpr int kMaxPaneWidth = 20000;
const QString kProfile = QStringLiteral("Convert/Profile");

// A switch written as SaveWindowState writes it; anything else is unknown. (Read back in the
// process that wrote it, a value keeps its type.)
std::optional<bool> Switch(const QSettings& s, const QString& key) {
  // A missing key comes back as an invalid QVariant, which the type test below turns into
  // "unknown" just like a value of another kind.
  const QVariant v = s.value(key);
  if (v.typeId() == QMetaType::Bool) return v.toBool();
  if (v.typeId() != QMetaType::QString) return std::nullopt;
  // Just the exact lower-case words count: "TRUE" or "1" gives nullopt. The caller then picks the
  // default with value_or, or keeps the answer unknown as ColumnsSized does.
  const QString text = v.toString();
  if (text == QStringLiteral("true")) return true;
  if (text == QStringLiteral("false")) return false;
  return std::nullopt;
}

}  // namespace

WindowState LoadWindowState(const std::filesystem::path& file) {
  WindowState state;
  const QString path = QPath(file);
  // An empty path, a missing file or a folder of that name leaves the defaults, before any
  // QSettings is made for it.
  if (file.empty() || !QFileInfo(path).isFile()) return state;
  const QSettings s(path, QSettings::IniFormat);
  // A file that cannot be opened or parsed as ini gives the defaults for the whole state, never a
  // mixture.
  if (s.status() != QSettings::NoError) return state;
  if (const QVariant g = s.value(kGeometry); g.typeId() == QMetaType::QByteArray)
    state.MainGeometry = g.toByteArray();
  state.Maximized = Switch(s, kMaximized).value_or(false);
  bool number = false;
  // toInt sets number whether it succeeds or fails, so the same flag serves the three conversions
  // here without a reset. A missing key reads as an empty text, which is no number.
  const int column = s.value(kSortColumn).toString().toInt(&number);
  // The direction belongs to the column: when the column is out of range (-1, say), SortDescending
  // is not read either, and the list starts ascending by column 0.
  if (number && column >= 0 && column < kFileListColumns) {
    state.SortColumn = column;
    state.SortDescending = Switch(s, kSortDescending).value_or(false);
  }
  // No value_or here: a missing or damaged switch must stay distinguishable from false.
  state.ColumnsSized = Switch(s, kColumnsSized);
  state.Thumbnails = s.value(kView).toString() == kThumbnailView;
  state.WholeTree = Switch(s, kWholeTree).value_or(false);
  const int version = s.value(kWriteVersion).toString().toInt(&number);
  const std::vector<int>& offered = WriteVersionChoices();
  // Checked against the choices on offer, not against a range: 600 is taken, 500 lies between two
  // of them and leaves 0.
  if (number && std::find(offered.begin(), offered.end(), version) != offered.end())
    state.WriteVersion = version;
  state.PreviewShown = Switch(s, kPaneShown).value_or(false);
  const int width = s.value(kPaneWidth).toString().toInt(&number);
  if (number && width > 0 && width <= kMaxPaneWidth) state.PreviewWidth = width;
  state.PreviewAfter = Switch(s, kPaneAfter).value_or(false);
  if (const QVariant p = s.value(kProfile); p.typeId() == QMetaType::QString)
    state.Profile = ToPath(U(p.toString()));
  return state;
}

bool SaveWindowState(const std::filesystem::path& file, const WindowState& state) {
  if (file.empty()) return false;
  QSettings s(QPath(file), QSettings::IniFormat);
  // Written beside the file and renamed over it: a crash leaves the old file or the new one.
  s.setAtomicSyncRequired(true);
  // Several keys below are written conditionally. Without the clear, a state that no longer has a
  // profile or a pane width would leave the earlier value in the file.
  s.clear();
  if (!state.MainGeometry.isEmpty()) s.setValue(kGeometry, state.MainGeometry);
  s.setValue(kMaximized, state.Maximized);
  s.setValue(kSortColumn, state.SortColumn);
  s.setValue(kSortDescending, state.SortDescending);
  if (state.ColumnsSized) s.setValue(kColumnsSized, *state.ColumnsSized);
  s.setValue(kView, state.Thumbnails ? kThumbnailView : kDetailsView);
  s.setValue(kWholeTree, state.WholeTree);
  s.setValue(kWriteVersion, state.WriteVersion);
  s.setValue(kPaneShown, state.PreviewShown);
  if (state.PreviewWidth > 0) s.setValue(kPaneWidth, state.PreviewWidth);
  s.setValue(kPaneAfter, state.PreviewAfter);
  if (!state.Profile.empty()) s.setValue(kProfile, QPath(state.Profile));
  // Forces the write now; status() is asked afterwards, so a write that fails reaches the caller
  // instead of being lost in the destructor.
  s.sync();
  return s.status() == QSettings::NoError;
}

}  // namespace zumelto
