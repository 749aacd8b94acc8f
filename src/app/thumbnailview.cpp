// The grid of thumbnails.
#include "app/thumbnailview.h"

#include <QHelpEvent>
#include <QItemSelectionModel>
#include <QKeyEvent>
#include <QPainter>
#include <QScrollBar>
#include <QStyledItemDelegate>
#include <QToolTip>
#include <algorithm>
#include <cmath>
#include <vector>

#include "app/filelistmodel.h"
#include "app/qtstr.h"
#include "app/thumbnailcache.h"
#include "app/thumbnailloader.h"
#include "app/wording.h"
#include "util/fileutil.h"

namespace zumelto {

namespace {

// Room around the thumbnail in its cell, and between it and the name below.
constexpr int kPad = 8;
constexpr int kNameGap = 4;
// Pictures held in memory at first: some six hundred thumbnails at 100 %.
constexpr qint64 kDefaultMemoryLimit = 128ll << 20;
// The placeholders are of paper's proportions, as most drawings are.
constexpr double kPaperRatio = 0.7071;

const QColor kFrame(200, 200, 200);

// A strip as wide as the square and centred in its height: for a side of 256 the height is
// lround(181.02) = 181, and it starts (256 - 181) / 2 = 37 pixels down.
QRect PaperIn(const QRect& square) {
  const int h = int(std::lround(square.height() * kPaperRatio));
  return QRect(square.left(), square.top() + (square.height() - h) / 2, square.width(), h);
}

// The grey frame of a thumbnail still to come.
void PaintWaiting(QPainter& p, const QRect& square) {
  // A one pixel pen draws the right and lower lines of drawRect just outside the rectangle, so it
  // is made one pixel smaller to keep the frame in the square.
  const QRect paper = PaperIn(square).adjusted(0, 0, -1, -1);
  p.setPen(kFrame);
  p.setBrush(QColor(244, 244, 244));
  p.drawRect(paper);
}

// A frame with a cross and "表示できません": the file cannot be shown.
void PaintUnreadable(QPainter& p, const QRect& square, const QFont& font) {
  const QRect paper = PaperIn(square).adjusted(0, 0, -1, -1);
  p.setPen(QColor(205, 160, 160));
  p.setBrush(QColor(252, 244, 244));
  p.drawRect(paper);
  const int mark = 40;
  // The cross ends just above the paper's centre and the words start below it, so that the two
  // together sit about the middle.
  const QRect cross(paper.center().x() - mark / 2, paper.center().y() - mark, mark, mark);
  p.setPen(QPen(QColor(190, 60, 50), 4, Qt::SolidLine, Qt::RoundCap));
  p.drawLine(cross.topLeft(), cross.bottomRight());
  p.drawLine(cross.topRight(), cross.bottomLeft());
  p.setFont(font);
  p.setPen(QColor(150, 40, 30));
  p.drawText(QRect(paper.left(), cross.bottom() + 8, paper.width(), p.fontMetrics().height()),
             Qt::AlignHCenter | Qt::AlignTop, Q(kThumbnailUnreadable));
}

// A sheet with the file's extension: a file that is not drawn.
void PaintSheet(QPainter& p, const QRect& square, const QString& name, const QFont& font) {
  const QRect paper = PaperIn(square).adjusted(0, 0, -1, -1);
  p.setPen(kFrame);
  p.setBrush(Qt::white);
  p.drawRect(paper);
  // GetLowerExt gives the extension with its dot, which mid(1) takes off: ".pdf" is drawn as PDF.
  // Anything longer than six characters is cut.
  QString ext = Q(GetLowerExt(U(name))).mid(1).toUpper();
  if (ext.size() > 6) ext = ext.left(6);
  QFont big = font;
  big.setPixelSize(40);
  big.setBold(true);
  p.setFont(big);
  p.setPen(QColor(150, 150, 150));
  p.drawText(paper, Qt::AlignCenter, ext);
}

}  // namespace

// Paints each cell: the selection, the thumbnail or its placeholder, the name below.
class ThumbnailDelegate : public QStyledItemDelegate {
 public:
  explicit ThumbnailDelegate(ThumbnailView* view) : QStyledItemDelegate(view), view_(view) {}

  QSize sizeHint(const QStyleOptionViewItem&, const QModelIndex&) const override {
    // Every cell is one grid cell large, whatever its name, as setUniformItemSizes in the view's
    // constructor promises.
    return view_->gridSize();
  }

  void paint(QPainter* p, const QStyleOptionViewItem& option,
             const QModelIndex& index) const override {
    p->save();
    const QRect cell = option.rect.adjusted(2, 2, -2, -2);
    const bool selected = option.state & QStyle::State_Selected;
    if (selected) {
      QColor fill = option.palette.highlight().color();
      fill.setAlpha(60);
      p->setPen(option.palette.highlight().color());
      p->setBrush(fill);
      p->drawRect(cell.adjusted(0, 0, -1, -1));
    } else if (option.state & QStyle::State_MouseOver) {
      QColor fill = option.palette.highlight().color();
      fill.setAlpha(25);
      p->fillRect(cell, fill);
    }
    // The square is in logical pixels and fills the cell's width but for kPad on either side; the
    // constructor's setGridSize counts with the same constants.
    const QRect square(option.rect.left() + kPad, option.rect.top() + kPad, kThumbnailSide,
                       kThumbnailSide);
    const QString name = index.data(Qt::DisplayRole).toString();
    switch (ThumbnailKindOf(name)) {
      case ThumbnailKind::Drawing:
        // Painting is also what asks for a thumbnail: paintedEntry puts the name before the
        // loader's other requests. The picture is tested before the reason, so during a refresh
        // the old picture stays until the new result arrives.
        if (const ThumbnailView::Entry* e = view_->paintedEntry(name); e && !e->Picture.isNull())
          paintPicture(*p, square, e->Picture);
        else if (e && !e->Reason.isEmpty())
          PaintUnreadable(*p, square, option.font);
        else
          PaintWaiting(*p, square);
        break;
      case ThumbnailKind::Legacy:
      case ThumbnailKind::Other:
        PaintSheet(*p, square, name, option.font);
        break;
    }
    // QRect::bottom() is the last row inside the square, hence the + 1. In a cell at 0 the square
    // takes rows 8 to 263 and the name starts at 268.
    const QRect text(option.rect.left() + 4, square.bottom() + 1 + kNameGap,
                     option.rect.width() - 8, option.fontMetrics.height());
    p->setFont(option.font);
    p->setPen(option.palette.color(QPalette::Text));
    p->drawText(text, Qt::AlignHCenter | Qt::AlignVCenter,
                option.fontMetrics.elidedText(name, Qt::ElideMiddle, text.width()));
    if (option.state & QStyle::State_HasFocus) {
      p->setPen(QPen(option.palette.highlight().color(), 1, Qt::DotLine));
      p->setBrush(Qt::NoBrush);
      p->drawRect(cell.adjusted(1, 1, -2, -2));
    }
    p->restore();
  }

 private:
  void paintPicture(QPainter& p, const QRect& square, const QImage& picture) const {
    // Its pixels are the device's: as large on the screen as the square at most.
    QSizeF size = QSizeF(picture.size()) / view_->pixelRatio_;
    // Only ever made smaller. At a ratio of 1.5 a picture of 384 pixels comes to 256 and fits as
    // it is; one of 512 pixels at a ratio of 1 is scaled down to 256; a smaller one is not
    // enlarged.
    if (size.width() > square.width() || size.height() > square.height())
      size = size.scaled(QSizeF(square.size()), Qt::KeepAspectRatio);
    QRectF place(QPointF(0, 0), size);
    place.moveCenter(QRectF(square).center());
    p.drawImage(place, picture);
    p.setPen(kFrame);
    p.setBrush(Qt::NoBrush);
    // Half a pixel outwards, so that the one pixel line runs around the picture and not over its
    // edge.
    p.drawRect(place.adjusted(-0.5, -0.5, 0.5, 0.5));
  }

  ThumbnailView* view_;
};

ThumbnailView::ThumbnailView(const std::filesystem::path& cacheFolder, QWidget* parent)
    : QListView(parent),
      loader_(std::make_unique<ThumbnailLoader>(cacheFolder)),
      limit_(kDefaultMemoryLimit) {
  // Icon mode brings defaults of its own, such as items that can be moved and dragged; the calls
  // after it turn these off, so it comes first.
  setViewMode(QListView::IconMode);
  setMovement(QListView::Static);
  setResizeMode(QListView::Adjust);
  setFlow(QListView::LeftToRight);
  setWrapping(true);
  setUniformItemSizes(true);
  setSelectionMode(QAbstractItemView::ExtendedSelection);
  setSelectionRectVisible(true);
  setEditTriggers(QAbstractItemView::NoEditTriggers);
  setDragDropMode(QAbstractItemView::NoDragDrop);
  setTabKeyNavigation(false);
  setMouseTracking(true);
  setVerticalScrollMode(QAbstractItemView::ScrollPerPixel);
  setIconSize(QSize(kThumbnailSide, kThumbnailSide));
  // 8 + 256 + 8 = 272 wide, and 8 + 256 + 4 + 8 = 276 and the font's height high.
  // ThumbnailDelegate::paint places the square and the name by the same constants, so a change
  // here needs one there.
  setGridSize(QSize(kThumbnailSide + 2 * kPad,
                    kPad + kThumbnailSide + kNameGap + fontMetrics().height() + kPad));
  setItemDelegate(new ThumbnailDelegate(this));
  // A quarter of a cell per step; it reads the grid size, so it must follow setGridSize.
  verticalScrollBar()->setSingleStep(gridSize().height() / 4);
  connect(loader_.get(), &ThumbnailLoader::ready, this,
          [this](const QString& name, const Thumbnail& t) { onReady(name, t); });
}

// Destroying loader_ needs the complete ThumbnailLoader, which this file includes. It drops the
// waiting requests and blocks until the files under way are done.
ThumbnailView::~ThumbnailView() = default;

void ThumbnailView::setFileModel(FileListModel* model, QItemSelectionModel* selection) {
  model_ = model;
  setModel(model);
  // setModel gives the view a new selection model, and setSelectionModel does not delete the one
  // it replaces, so that is done here. The test spares selection itself if the view already uses
  // it.
  QItemSelectionModel* own = selectionModel();
  setSelectionModel(selection);
  if (own != selection) delete own;
  // After a new listing or sorting a name may stand in another row, so rows_ is made anew, or
  // onReady would repaint the wrong cell. The new viewState_ lets the cells now in view ask again
  // as urgent.
  const auto relisted = [this] {
    rebuildRows();
    ++viewState_;
    requestAll();
  };
  connect(model, &QAbstractItemModel::modelReset, this, relisted);
  connect(model, &QAbstractItemModel::layoutChanged, this, relisted);
  rebuildRows();
}

void ThumbnailView::setFolder(const QString& folder) {
  if (folder != folder_) {
    entries_.clear();
    bytes_ = 0;
    folder_ = folder;
  } else {
    // A refresh: every file is looked at again, the pictures shown meanwhile.
    for (Entry& e : entries_) {
      // ThumbnailLoader::setFolder below forgets every request, even for the same folder. Were
      // Queued left set, requestAll would skip these files while nobody worked on them.
      e.Current = false;
      e.Queued = false;
      e.ShownIn = 0;
    }
  }
  // Before requestAll: the loader empties its queues here, and requests made earlier would be lost
  // with the old ones.
  loader_->setFolder(folder);
  ++viewState_;
  requestAll();
  viewport()->update();
}

void ThumbnailView::setMemoryLimit(qint64 bytes) {
  limit_ = std::max<qint64>(bytes, 1);
  if (bytes_ > limit_) letGo();
}

QString ThumbnailView::nameAt(int row) const {
  if (!model_ || row < 0 || row >= int(model_->rows().size())) return {};
  return Q(model_->rows()[size_t(row)].Name);
}

// Decides in the same order as the delegate's paint, but only looks: unlike paintedEntry it makes
// no entry and asks for nothing.
ThumbnailView::Shows ThumbnailView::showsAt(int row) const {
  const QString name = nameAt(row);
  switch (ThumbnailKindOf(name)) {
    case ThumbnailKind::Legacy:
      return Shows::Legacy;
    case ThumbnailKind::Other:
      return Shows::Other;
    case ThumbnailKind::Drawing:
      break;
  }
  const auto it = entries_.constFind(name);
  if (it == entries_.cend()) return Shows::Waiting;
  if (!it->Picture.isNull()) return Shows::Picture;
  return it->Reason.isEmpty() ? Shows::Waiting : Shows::Unreadable;
}

QImage ThumbnailView::pictureAt(int row) const {
  const auto it = entries_.constFind(nameAt(row));
  return it == entries_.cend() ? QImage() : it->Picture;
}

QString ThumbnailView::toolTipAt(int row) const {
  const QString name = nameAt(row);
  if (name.isEmpty()) return {};
  switch (showsAt(row)) {
    case Shows::Unreadable:
      return name + u'\n' + entries_.value(name).Reason;
    case Shows::Legacy:
      return name + u'\n' + Q(kThumbnailLegacyTip);
    case Shows::Other:
      return name + u'\n' + Q(kThumbnailOtherTip);
    case Shows::Waiting:
    case Shows::Picture:
      break;
  }
  return name;
}

// A cell counts as soon as any part of it is in the viewport. An unreadable file is complete, and
// so is an old picture still shown during a refresh.
bool ThumbnailView::viewComplete() const {
  if (!model_) return true;
  const QRect area = viewport()->rect();
  for (int row = 0; row < model_->rowCount(); ++row)
    if (visualRect(model_->index(row, 0)).intersects(area) && showsAt(row) == Shows::Waiting)
      return false;
  return true;
}

// The pointer leads into entries_ and holds only until that next changes, so it is for the
// painting of one cell. The request cannot disturb it: the loader delivers through the event loop,
// never from within request.
const ThumbnailView::Entry* ThumbnailView::paintedEntry(const QString& name) {
  auto it = entries_.find(name);
  if (it == entries_.end()) it = entries_.insert(name, Entry{});
  Entry& e = *it;
  e.Used = ++useClock_;
  // Once per place of the view: the newest in view come first.
  if (!e.Current && e.ShownIn != viewState_ && !folder_.isEmpty()) {
    // Repainting without a move, as when the mouse passes over, asks nothing more. After a scroll
    // viewState_ differs, and a name still waiting is asked for again on purpose: the loader moves
    // it to the newest urgent place.
    e.ShownIn = viewState_;
    e.Queued = true;
    loader_->request(name, true);
  }
  return &e;
}

void ThumbnailView::onReady(const QString& name, const Thumbnail& t) {
  Entry& e = entries_[name];
  // The old picture's bytes go before it is replaced, the new one's are added after; a null image
  // counts 0, so first results and failures keep bytes_ right too.
  bytes_ -= e.Picture.sizeInBytes();
  e.Picture = t.Image;
  e.Reason = t.Reason;
  // Set for a failure as well, so that an unreadable file is not asked for at every repaint but
  // only after a refresh.
  e.Current = true;
  e.Queued = false;
  e.Used = ++useClock_;
  bytes_ += e.Picture.sizeInBytes();
  // A name no longer listed has no row, and nothing is repainted for it.
  if (const auto row = rows_.constFind(name); row != rows_.cend() && model_)
    update(model_->index(*row, 0));
  if (bytes_ > limit_) letGo();
}

void ThumbnailView::letGo() {
  // The pictures in view stay; of the others, those used longest ago go first.
  const QRect area = viewport()->rect();
  QSet<QString> inView;
  if (model_)
    for (int row = 0; row < model_->rowCount(); ++row)
      if (visualRect(model_->index(row, 0)).intersects(area)) inView.insert(nameAt(row));
  // Sorted by Used, which comes from a counter raised at each use, so the smallest number is the
  // picture longest unused.
  std::vector<std::pair<uint64_t, QString>> held;
  for (auto it = entries_.cbegin(); it != entries_.cend(); ++it)
    if (!it->Picture.isNull() && !inView.contains(it.key())) held.emplace_back(it->Used, it.key());
  std::sort(held.begin(), held.end());
  // Going below the limit leaves room before the next walk over all rows: 128 MiB goes down to 96
  // MiB, room for 128 pictures of 256 by 256 pixels at four bytes each. If the pictures in view
  // alone take more, bytes_ stays above it.
  const qint64 keep = limit_ / 4 * 3;
  for (const auto& [used, name] : held) {
    if (bytes_ <= keep) break;
    Entry& e = entries_[name];
    bytes_ -= e.Picture.sizeInBytes();
    e = Entry{};  // asked for again when shown
  }
}

void ThumbnailView::requestAll() {
  // A hidden view asks for nothing; showEvent calls this again once it is seen.
  if (!isVisible() || folder_.isEmpty() || !model_) return;
  for (const TFileRow& r : model_->rows()) {
    const QString name = Q(r.Name);
    if (ThumbnailKindOf(name) != ThumbnailKind::Drawing) continue;
    Entry& e = entries_[name];
    if (e.Current || e.Queued) continue;
    e.Queued = true;
    // Not urgent: these follow in the list's order, after whatever the cells being painted ask
    // for.
    loader_->request(name, false);
  }
}

void ThumbnailView::rebuildRows() {
  rows_.clear();
  if (!model_) return;
  const auto& rows = model_->rows();
  rows_.reserve(qsizetype(rows.size()));
  for (size_t i = 0; i < rows.size(); ++i) rows_.insert(Q(rows[i].Name), int(i));
}

QItemSelectionModel::SelectionFlags ThumbnailView::selectionCommand(const QModelIndex& index,
                                                                    const QEvent* event) const {
  // Whole rows, as the details view selects them: the commands take the selected rows.
  const QItemSelectionModel::SelectionFlags flags = QListView::selectionCommand(index, event);
  // NoUpdate is the empty set of flags; adding Rows would make it something else, so it is passed
  // on unchanged.
  return flags == QItemSelectionModel::NoUpdate ? flags : flags | QItemSelectionModel::Rows;
}

// The current item moves to column 0 of its own row with the selection untouched, before QListView
// works out the next cell from it.
QModelIndex ThumbnailView::moveCursor(CursorAction action, Qt::KeyboardModifiers modifiers) {
  // The details view may have left the current item in another column.
  if (const QModelIndex current = currentIndex(); current.isValid() && current.column() != 0)
    selectionModel()->setCurrentIndex(current.siblingAtColumn(0), QItemSelectionModel::NoUpdate);
  return QListView::moveCursor(action, modifiers);
}

void ThumbnailView::mouseDoubleClickEvent(QMouseEvent* event) {
  QListView::mouseDoubleClickEvent(event);
  emit openRequested();
}

void ThumbnailView::keyPressEvent(QKeyEvent* event) {
  if ((event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter) &&
      event->modifiers() == Qt::NoModifier) {
    emit openRequested();
    // The key ends here; QListView would otherwise emit activated for the current item as well.
    return;
  }
  QListView::keyPressEvent(event);
}

bool ThumbnailView::viewportEvent(QEvent* event) {
  if (event->type() == QEvent::ToolTip) {
    const auto* help = static_cast<QHelpEvent*>(event);
    const QModelIndex index = indexAt(help->pos());
    if (index.isValid())
      QToolTip::showText(help->globalPos(), toolTipAt(index.row()), viewport(), visualRect(index));
    else
      QToolTip::hideText();
    // Handled here, so that the base class does not go on to show the model's own tool tip.
    return true;
  }
  return QListView::viewportEvent(event);
}

void ThumbnailView::scrollContentsBy(int dx, int dy) {
  // Raised before the cells move, so that those painted at the new place ask as urgent.
  ++viewState_;
  QListView::scrollContentsBy(dx, dy);
}

void ThumbnailView::resizeEvent(QResizeEvent* event) {
  ++viewState_;
  QListView::resizeEvent(event);
}

void ThumbnailView::showEvent(QShowEvent* event) {
  QListView::showEvent(event);
  if (const double ratio = devicePixelRatioF(); ratio != pixelRatio_) {
    pixelRatio_ = ratio;
    // In device pixels: at a ratio of 1.5 the side is 384. It is set before requestAll, since a
    // worker takes the side in force when it starts a file.
    loader_->setSide(int(std::lround(kThumbnailSide * ratio)));
  }
  requestAll();
}

}  // namespace zumelto
