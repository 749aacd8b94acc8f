// Folder tree on QFileSystemModel and QTreeView.
#include "app/foldertree.h"

#include <QDir>
#include <QEvent>
#include <QFileInfo>
#include <QFileSystemModel>
#include <QHeaderView>
#include <QScrollBar>
#include <QStyledItemDelegate>
#include <QTimer>
#include <QTreeView>
#include <QVBoxLayout>

namespace zumelto {

namespace {

// The form paths are compared and reported in: absolute, cleaned, native separators.
QString NormalFolder(const QString& path) {
  return QDir::toNativeSeparators(QDir::cleanPath(QFileInfo(path).absoluteFilePath()));
}

// Draws the item that has the focus in red, as the folder tree always has. A selected item
// keeps the highlight's text colour, which stays legible on every style's highlight.
class FocusDelegate : public QStyledItemDelegate {
 public:
  using QStyledItemDelegate::QStyledItemDelegate;

 protected:
  void initStyleOption(QStyleOptionViewItem* option, const QModelIndex& index) const override {
    QStyledItemDelegate::initStyleOption(option, index);
    if (option->state & QStyle::State_HasFocus)
      option->palette.setColor(QPalette::Text, QColor(200, 0, 0));
  }
};

}  // namespace

FolderTree::FolderTree(QWidget* parent)
    : QWidget(parent), model_(new QFileSystemModel(this)), view_(new QTreeView(this)) {
  model_->setFilter(QDir::AllDirs | QDir::Drives | QDir::NoDotAndDotDot);
  model_->setReadOnly(true);
  view_->setObjectName("FolderTreeView");
  view_->setModel(model_);
  view_->setItemDelegate(new FocusDelegate(view_));
  view_->setHeaderHidden(true);
  for (int c = 1; c < model_->columnCount(); ++c) view_->hideColumn(c);
  view_->setSelectionMode(QAbstractItemView::SingleSelection);
  view_->setEditTriggers(QAbstractItemView::NoEditTriggers);
  view_->setUniformRowHeights(true);
  auto* layout = new QVBoxLayout(this);
  layout->setContentsMargins(0, 0, 0, 0);
  layout->addWidget(view_);
  view_->installEventFilter(this);
  view_->viewport()->installEventFilter(this);
  view_->verticalScrollBar()->installEventFilter(this);
  connect(model_, &QFileSystemModel::directoryLoaded, this,
          [this](const QString& loaded) { onDirectoryLoaded(loaded); });
  // The selection, not the current item: a view that gets the focus makes its first item
  // current without selecting it, and that is no choice of the user's.
  connect(view_->selectionModel(), &QItemSelectionModel::selectionChanged, this, [this] {
    const QModelIndexList selected = view_->selectionModel()->selectedIndexes();
    if (!selected.isEmpty()) onSelectionChanged(selected.first());
  });
}

void FolderTree::setRootFolder(const QString& value) {
  if (!value.isEmpty() && rooted_ && value == rootFolder_) return;
  if (value.isEmpty()) {
    model_->setRootPath(QDir::rootPath());
    view_->setRootIndex(QModelIndex());
    const QModelIndex home = model_->index(QDir::homePath());
    if (home.isValid()) {
      expandTo(home);
      view_->expand(home);
      view_->scrollTo(home, QAbstractItemView::PositionAtTop);
      scrollWhenLoaded(model_->filePath(home));
    }
  } else {
    if (!QFileInfo(value).isDir()) return;
    const QModelIndex root = model_->index(NormalFolder(value));
    if (!root.isValid()) return;
    model_->setRootPath(NormalFolder(value));
    view_->setRootIndex(root);
  }
  rootFolder_ = value;
  rooted_ = true;
}

void FolderTree::setSelectedFolder(const QString& value) {
  if (value.isEmpty() || !QFileInfo(value).isDir()) return;
  const QString path = NormalFolder(value);
  if (path == selected_ || !underRoot(path)) return;
  const QModelIndex index = model_->index(path);
  if (!index.isValid()) return;
  programmatic_ = true;
  expandTo(index);
  view_->setCurrentIndex(index);
  view_->scrollTo(index);
  programmatic_ = false;
  scrollWhenLoaded(model_->filePath(index));
  selected_ = path;
}

void FolderTree::onSelectionChanged(const QModelIndex& selected) {
  if (programmatic_ || !selected.isValid()) return;
  const QString path = NormalFolder(model_->filePath(selected));
  if (path == selected_) return;
  scrollTarget_.clear();  // the user has chosen: the tree stays where the user put it
  selected_ = path;
  selectedFolder_ = path;
  emit selectedFolderChanged(selectedFolder_);
}

void FolderTree::scrollWhenLoaded(const QString& path) { scrollTarget_ = path; }

void FolderTree::onDirectoryLoaded(const QString& loaded) {
  // The folders are read in the background, so a folder shown before its parent was
  // read may have moved out of sight; show it again once the parent is read.
  // Every folder on the way can push it down as it is read and sorted, so it is shown again
  // after each of them, once the model has sorted what it read, until the user takes over.
  if (scrollTarget_.isEmpty()) return;
  const QString target = NormalFolder(scrollTarget_);
  const QString sep = QDir::separator();
  const QString ancestor = NormalFolder(loaded);
  if (!target.startsWith(ancestor.endsWith(sep) ? ancestor : ancestor + sep)) return;
  const QString path = scrollTarget_;
  QTimer::singleShot(0, this, [this, path] {
    if (scrollTarget_ != path) return;
    const QModelIndex index = model_->index(path);
    if (index.isValid()) view_->scrollTo(index, QAbstractItemView::PositionAtCenter);
  });
}

bool FolderTree::eventFilter(QObject* watched, QEvent* event) {
  // Once the user scrolls, clicks or types in the tree, the view is the user's.
  switch (event->type()) {
    case QEvent::MouseButtonPress:
    case QEvent::Wheel:
    case QEvent::KeyPress:
      scrollTarget_.clear();
      break;
    default:
      break;
  }
  return QWidget::eventFilter(watched, event);
}

void FolderTree::expandTo(const QModelIndex& index) {
  for (QModelIndex p = index.parent(); p.isValid(); p = p.parent()) view_->expand(p);
}

bool FolderTree::underRoot(const QString& path) const {
  if (rootFolder_.isEmpty()) return true;
  const QString root = NormalFolder(rootFolder_);
  const QString sep = QDir::separator();
  return path.startsWith(root.endsWith(sep) ? root : root + sep);
}

}  // namespace zumelto
