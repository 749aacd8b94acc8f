// The file list as a grid of thumbnails ("縮小版"), beside the details view over the same
// model and the same selection: a click, a double-click (open), Enter and the commands work
// as they do there. The thumbnails come from the workers of a ThumbnailLoader; until one is
// ready its file shows a neutral placeholder, and a file that cannot be shown a placeholder
// with the reason as its tool tip, as the DOS program's files and other files do with what
// they are. The pictures are held in memory up to a limit, those shown last kept longest;
// one let go comes again from the disk cache when it is shown again.
#pragma once

#include <QHash>
#include <QImage>
#include <QListView>
#include <QString>
#include <cstdint>
#include <filesystem>
#include <memory>

#include "app/thumbnail.h"

class QItemSelectionModel;

namespace zumelto {

class FileListModel;
class ThumbnailLoader;

class ThumbnailView : public QListView {
  Q_OBJECT

 public:
  // cacheFolder: the disk cache's folder (ThumbnailCache::DefaultFolder); empty for none.
  explicit ThumbnailView(const std::filesystem::path& cacheFolder, QWidget* parent = nullptr);
  ~ThumbnailView() override;

  // Shows the names of model's rows; selection is the details view's, shared.
  void setFileModel(FileListModel* model, QItemSelectionModel* selection);
  // The folder the rows are the files of. Its thumbnails are asked for while the grid is
  // shown: those in view first, then the rest in list order. The same folder again (a
  // refresh) asks again for every file, and a changed one is drawn anew.
  void setFolder(const QString& folder);

  ThumbnailLoader* loader() const { return loader_.get(); }
  // How many bytes of pictures the grid holds at most (at least one picture's).
  void setMemoryLimit(qint64 bytes);
  qint64 memoryUsed() const { return bytes_; }

  // What the grid shows for a row, for tests and the tool tip.
  enum class Shows { Waiting, Picture, Unreadable, Legacy, Other };
  Shows showsAt(int row) const;
  QImage pictureAt(int row) const;  // null unless Picture
  QString toolTipAt(int row) const;
  // Whether every row in view shows what it will (no waiting placeholder among them).
  bool viewComplete() const;

 signals:
  // A double-click anywhere in the grid, or Enter: open the selected files.
  void openRequested();

 protected:
  QItemSelectionModel::SelectionFlags selectionCommand(const QModelIndex& index,
                                                       const QEvent* event) const override;
  QModelIndex moveCursor(CursorAction action, Qt::KeyboardModifiers modifiers) override;
  void mouseDoubleClickEvent(QMouseEvent* event) override;
  void keyPressEvent(QKeyEvent* event) override;
  bool viewportEvent(QEvent* event) override;
  void scrollContentsBy(int dx, int dy) override;
  void resizeEvent(QResizeEvent* event) override;
  void showEvent(QShowEvent* event) override;

 private:
  friend class ThumbnailDelegate;
  struct Entry {
    QImage Picture;
    QString Reason;        // when the file cannot be shown
    bool Current = false;  // what the file was at the latest listing
    bool Queued = false;   // asked for since
    uint64_t ShownIn = 0;  // the view's state it was last asked for urgently in
    uint64_t Used = 0;     // when last painted or made
  };
  // The entry for a row being painted: asks for its thumbnail, urgently, when it is not
  // current; null for a file that is not drawn.
  const Entry* paintedEntry(const QString& name);
  void onReady(const QString& name, const Thumbnail& t);
  void requestAll();
  void rebuildRows();
  void letGo();
  QString nameAt(int row) const;

  FileListModel* model_ = nullptr;
  std::unique_ptr<ThumbnailLoader> loader_;
  QString folder_;
  QHash<QString, Entry> entries_;
  QHash<QString, int> rows_;  // each name's row
  qint64 bytes_ = 0;
  qint64 limit_;
  uint64_t useClock_ = 0;
  uint64_t viewState_ = 1;  // changes as the view scrolls or is sized
  double pixelRatio_ = 1;
};

}  // namespace zumelto
