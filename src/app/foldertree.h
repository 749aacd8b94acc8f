// The folder tree of the main window's left panel. Folders only, rooted at the whole file
// system (or at rootFolder). It turns the tree into two strings: rootFolder, and
// selectedFolder, the folder the user last selected.
#pragma once

#include <QString>
#include <QWidget>

class QFileSystemModel;
class QModelIndex;
class QTreeView;

namespace zumelto {

class FolderTree : public QWidget {
  Q_OBJECT

 public:
  explicit FolderTree(QWidget* parent = nullptr);

  QString rootFolder() const { return rootFolder_; }
  // Empty: the whole file system (drives on Windows, "/" elsewhere) with the user's home
  // folder expanded. A path: that folder's subfolders. A path that is not a folder, or the
  // same non-empty path again, changes nothing.
  void setRootFolder(const QString& value);

  // The path of the folder the user last selected; empty until the user selects one.
  QString selectedFolder() const { return selectedFolder_; }
  // Selects the folder in the tree without changing what selectedFolder reads back. An
  // empty path, a path that is not a folder or one outside the root changes nothing.
  void setSelectedFolder(const QString& value);

  QTreeView* treeView() const { return view_; }
  QFileSystemModel* model() const { return model_; }

 signals:
  // The user selected another folder; path is the new selectedFolder.
  void selectedFolderChanged(const QString& path);

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  void onSelectionChanged(const QModelIndex& selected);
  void expandTo(const QModelIndex& index);
  void scrollWhenLoaded(const QString& path);
  void onDirectoryLoaded(const QString& loaded);
  bool underRoot(const QString& path) const;

  QFileSystemModel* model_;
  QTreeView* view_;
  QString rootFolder_;
  QString selectedFolder_;
  QString scrollTarget_;  // folder to show once its parent folder is read
  QString selected_;      // last selected folder, by the user or by SetSelectFolder
  bool rooted_ = false;
  bool programmatic_ = false;
};

}  // namespace zumelto
