// TplExplorerFolderTree: the folder tree of the main window's left panel. Folders only,
// rooted at the whole file system (or at RootFolder). It turns the tree into two strings:
// RootFolder, and SelectFolder, the folder the user last selected.
#pragma once

#include <QString>
#include <QWidget>

class QFileSystemModel;
class QModelIndex;
class QTreeView;

namespace zumelto {

class TplExplorerFolderTree : public QWidget {
  Q_OBJECT

 public:
  explicit TplExplorerFolderTree(QWidget* parent = nullptr);

  QString RootFolder() const { return FRootFolder; }
  // Empty: the whole file system (drives on Windows, "/" elsewhere) with the user's home
  // folder expanded. A path: that folder's subfolders. A path that is not a folder, or the
  // same non-empty path again, changes nothing.
  void SetRootFolder(const QString& value);

  // The path of the folder the user last selected; empty until the user selects one.
  QString SelectFolder() const { return FSelectFolder; }
  // Selects the folder in the tree without changing what SelectFolder reads back. An
  // empty path, a path that is not a folder or one outside the root changes nothing.
  void SetSelectFolder(const QString& value);

  QTreeView* Tree() const { return view_; }
  QFileSystemModel* Model() const { return model_; }

 signals:
  // The user selected another folder; path is the new SelectFolder.
  void SelectFolderChanged(const QString& path);

 private:
  void SelectionChanged(const QModelIndex& selected);
  void ExpandTo(const QModelIndex& index);
  void ScrollWhenLoaded(const QString& path);
  void DirectoryLoaded(const QString& loaded);
  bool UnderRoot(const QString& path) const;

  QFileSystemModel* model_;
  QTreeView* view_;
  QString FRootFolder;
  QString FSelectFolder;
  QString scrollTarget_;  // folder to show once its parent folder is read
  QString selected_;      // last selected folder, by the user or by SetSelectFolder
  bool rooted_ = false;
  bool programmatic_ = false;
};

}  // namespace zumelto
