// The result window.
#include "app/resultwindow.h"

#include <QApplication>
#include <QClipboard>
#include <QComboBox>
#include <QFileInfo>
#include <QFontMetrics>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QPushButton>
#include <QSaveFile>
#include <QScreen>
#include <QScrollBar>
#include <QShortcut>
#include <QSortFilterProxyModel>
#include <QStyle>
#include <QTableView>
#include <QVBoxLayout>
#include <algorithm>

#include "app/appdialogs.h"
#include "app/qtstr.h"
#include "app/wording.h"

namespace zumelto {

namespace {

// Shows the outcome of a run as a table and lets the user filter, sort, copy, save or hand back
// its rows. ResultModel keeps the rows in run order; a proxy on top of it filters and sorts, so
// row numbers from the table are proxy rows and go through mapToSource before they index the
// model's vector. showResults is the way in: it resets the sorting, replaces the rows, recounts
// the filters, picks one, and then sizes and shows the window. Sizing may run a second time from
// showEvent, once the real window frame is known.
constexpr int kNameColumn = 0;
constexpr int kStateColumn = 1;
constexpr int kReasonColumn = 2;
// A fitted column is at most this wide (the whole text is its tool tip); the user can still
// widen it.
constexpr int kMaxFittedWidth[ResultModel::kColumns] = {420, 200, 640};
// Kept apart from kStateOrderRole, which is Qt::UserRole itself; the proxy asks for this role in
// every column when it compares two rows.
constexpr int kSortRole = Qt::UserRole + 1;
// The columns are fitted to this many rows at most, so that a long log opens at once.
constexpr int kMaxMeasuredRows = 5000;

// Pending counts as not converted, so a file the run did not get to is listed and handed back
// together with the failed and skipped ones.
bool NotConverted(TFileState s) {
  return s == TFileState::Failed || s == TFileState::Skipped || s == TFileState::Pending;
}

// The filters overlap: a file converted with warnings passes All, Warnings and Converted, and a
// failed one passes All, NotConverted and Failed. Both the proxy and the counts in the filter box
// use this test, so the two agree.
bool Shows(ResultWindow::Filter filter, TFileState s) {
  switch (filter) {
    case ResultWindow::Filter::All:
      return true;
    case ResultWindow::Filter::NotConverted:
      return NotConverted(s);
    case ResultWindow::Filter::Failed:
      return s == TFileState::Failed;
    case ResultWindow::Filter::Skipped:
      return s == TFileState::Skipped;
    case ResultWindow::Filter::Warnings:
      return s == TFileState::ConvertedWithWarnings;
    case ResultWindow::Filter::Converted:
      return s == TFileState::Converted || s == TFileState::ConvertedWithWarnings;
  }
  return true;
}

// The entries of the filter box, in this order. A new Filter value needs an entry here as well as
// a case in Shows and in FilterCaption; without the entry, setFilter finds nothing to select in
// the box.
constexpr ResultWindow::Filter kFilters[] = {
    ResultWindow::Filter::All,      ResultWindow::Filter::NotConverted,
    ResultWindow::Filter::Failed,   ResultWindow::Filter::Skipped,
    ResultWindow::Filter::Warnings, ResultWindow::Filter::Converted};

QString FilterCaption(ResultWindow::Filter filter) {
  switch (filter) {
    case ResultWindow::Filter::All:
      return QStringLiteral("すべて");
    case ResultWindow::Filter::NotConverted:
      return QStringLiteral("変換できなかったファイル");
    case ResultWindow::Filter::Failed:
      return Q(FileStateText(TFileState::Failed));
    case ResultWindow::Filter::Skipped:
      return Q(FileStateText(TFileState::Skipped));
    case ResultWindow::Filter::Warnings:
      return QStringLiteral("警告あり");
    case ResultWindow::Filter::Converted:
      return Q(FileStateText(TFileState::Converted));
  }
  return {};
}

// A path that ends in a separator has no file name, so the whole path is shown rather than an
// empty cell.
QString FileName(const QString& path) {
  const QString name = QFileInfo(path).fileName();
  return name.isEmpty() ? path : name;
}

// A CSV cell: always quoted, its quotes doubled.
QString CsvCell(const QString& text) {
  // replace changes a string in place, hence the copy of the const text. For example a"b becomes
  // "a""b" with its outer quotes; commas and line ends inside the quotes stay part of the cell.
  return u'"' + QString(text).replace(u'"', QStringLiteral("\"\"")) + u'"';
}

// A tab-separated cell: tabs and line ends would start another cell or row.
QString TabCell(QString text) {
  // Each character is replaced by one space, so a CR LF pair becomes two spaces and the text keeps
  // its length.
  for (QChar c : {QChar(u'\t'), QChar(u'\r'), QChar(u'\n')}) text.replace(c, u' ');
  return text;
}

// Shows the rows of the filter chosen; sorts by each column's sort key.
class ResultFilterModel : public QSortFilterProxyModel {
 public:
  using QSortFilterProxyModel::QSortFilterProxyModel;
  void setFilter(ResultWindow::Filter filter) {
    filter_ = filter;
    // Makes the proxy ask filterAcceptsRow about the rows again; without it the table would go on
    // showing the rows of the previous filter.
    invalidateFilter();
  }
  ResultWindow::Filter filter() const { return filter_; }

 protected:
  // Reads the state straight from the model's vector instead of going through data(). The cast
  // holds because the constructor gives this proxy a ResultModel as its source.
  bool filterAcceptsRow(int row, const QModelIndex&) const override {
    const auto& rows = static_cast<const ResultModel*>(sourceModel())->rows();
    return row < int(rows.size()) && Shows(filter_, rows[size_t(row)].State);
  }

 private:
  ResultWindow::Filter filter_ = ResultWindow::Filter::All;
};

}  // namespace

// The reset makes the proxy and the view drop their mapping and selection, which refer to the old
// rows; the vector must change between the two calls.
void ResultModel::setRows(std::vector<ResultRow> rows) {
  beginResetModel();
  rows_ = std::move(rows);
  endResetModel();
}

// Brackets appear only when both parts are there: reason A with detail B gives A（B）, while a
// single part stands alone and two empty ones give an empty text.
QString ResultModel::reasonText(const ResultRow& row) {
  if (row.Detail.isEmpty()) return row.Reason;
  if (row.Reason.isEmpty()) return row.Detail;
  return row.Reason + QStringLiteral("（") + row.Detail + QStringLiteral("）");
}

// A valid parent is a cell, and cells have no children in a flat table, so the count below one is
// 0; columnCount follows the same rule.
int ResultModel::rowCount(const QModelIndex& parent) const {
  return parent.isValid() ? 0 : int(rows_.size());
}

int ResultModel::columnCount(const QModelIndex& parent) const {
  return parent.isValid() ? 0 : kColumns;
}

// Row-specific words replace only the text. Sorting, filtering and the red colour still go by
// State.
QString ResultModel::stateText(const ResultRow& row) {
  return row.StateText.isEmpty() ? Q(FileStateText(row.State)) : row.StateText;
}

QVariant ResultModel::data(const QModelIndex& index, int role) const {
  if (!index.isValid() || index.row() >= int(rows_.size())) return {};
  const ResultRow& r = rows_[size_t(index.row())];
  switch (role) {
    case Qt::DisplayRole:
      if (index.column() == kNameColumn) return FileName(r.Source);
      if (index.column() == kStateColumn) return stateText(r);
      return reasonText(r);
    case Qt::ToolTipRole:
      // The name cell shows just the file name, so the tip is what tells apart files of the same
      // name in different folders.
      if (index.column() == kNameColumn) return r.Source;
      if (index.column() == kReasonColumn) return reasonText(r);
      return {};
    case Qt::ForegroundRole:
      if (index.column() == kStateColumn && r.State == TFileState::Failed) return QColor(200, 0, 0);
      return {};
    case kStateOrderRole:
      return int(r.State);
    case kSortRole:
      // Sorting the state by its number groups rows in the order of TFileState's values rather
      // than by the spelling of their words. The other columns sort by the text shown, so names
      // sort without their folders.
      if (index.column() == kStateColumn) return int(r.State);
      return data(index, Qt::DisplayRole);
    default:
      return {};
  }
}

QVariant ResultModel::headerData(int section, Qt::Orientation orientation, int role) const {
  if (orientation != Qt::Horizontal || role != Qt::DisplayRole) return {};
  switch (section) {
    case kNameColumn:
      return QStringLiteral("ファイル名");
    case kStateColumn:
      return QStringLiteral("結果");
    case kReasonColumn:
      return QStringLiteral("理由");
    default:
      return {};
  }
}

ResultWindow::ResultWindow(AppDialogs& dialogs, QWidget* parent)
    : QDialog(parent), dialogs_(dialogs) {
  setObjectName("ResultWindow");
  setWindowTitle(Q(kResultsCaption));
  setWindowFlag(Qt::WindowMaximizeButtonHint, true);
  setSizeGripEnabled(true);
  setMinimumSize(420, 240);

  model_ = new ResultModel(this);
  auto* proxy = new ResultFilterModel(this);
  proxy->setSourceModel(model_);
  // The proxy would otherwise compare display texts, and the state column would sort by its words.
  proxy->setSortRole(kSortRole);
  proxy->setSortCaseSensitivity(Qt::CaseInsensitive);
  proxy_ = proxy;

  summary_ = new QLabel(this);
  summary_->setObjectName("Summary");
  summary_->setWordWrap(true);
  summary_->setTextInteractionFlags(Qt::TextSelectableByMouse);

  auto* filterLabel = new QLabel(QStringLiteral("表示(&H)："), this);
  filterBox_ = new QComboBox(this);
  filterBox_->setObjectName("Filter");
  // Each entry carries its Filter as an int, which setFilter, updateFilterCounts and the change
  // handler read back, so captions can change freely. The entries are added before the handler is
  // connected, so the first one becoming current triggers nothing.
  for (const Filter f : kFilters) filterBox_->addItem(FilterCaption(f), int(f));
  filterLabel->setBuddy(filterBox_);

  table_ = new QTableView(this);
  table_->setObjectName("Results");
  table_->setModel(proxy_);
  table_->setSelectionBehavior(QAbstractItemView::SelectRows);
  table_->setSelectionMode(QAbstractItemView::ExtendedSelection);
  table_->setEditTriggers(QAbstractItemView::NoEditTriggers);
  table_->setTabKeyNavigation(false);
  table_->setWordWrap(false);
  table_->setTextElideMode(Qt::ElideMiddle);
  table_->verticalHeader()->hide();
  table_->verticalHeader()->setDefaultSectionSize(table_->fontMetrics().height() + 4);
  QHeaderView* header = table_->horizontalHeader();
  header->setDefaultAlignment(Qt::AlignLeft | Qt::AlignVCenter);
  header->setHighlightSections(false);
  header->setStretchLastSection(true);
  header->setSortIndicator(-1, Qt::AscendingOrder);  // the order of the run, until a click
  // Enabling sorting sorts at once by the header's current indicator, so the indicator has to be
  // cleared before this line for the run's order to survive.
  table_->setSortingEnabled(true);

  reselectButton_ = new QPushButton(QStringLiteral("失敗したファイルを選択(&R)"), this);
  reselectButton_->setObjectName("Reselect");
  reselectButton_->setToolTip(QStringLiteral(
      "変換できなかったファイルをファイル一覧で選択し、もう一度変換できるようにします"));
  copyButton_ = new QPushButton(QStringLiteral("コピー(&C)"), this);
  copyButton_->setObjectName("Copy");
  copyButton_->setToolTip(QStringLiteral("表示中の行（選択があれば選択した行）をコピーします"));
  saveButton_ = new QPushButton(QStringLiteral("CSVで保存(&V)…"), this);
  saveButton_->setObjectName("SaveCsv");
  closeButton_ = new QPushButton(QStringLiteral("閉じる"), this);
  closeButton_->setObjectName("Close");
  closeButton_->setDefault(true);

  auto* filterRow = new QHBoxLayout;
  filterRow->addWidget(filterLabel);
  filterRow->addWidget(filterBox_);
  filterRow->addStretch(1);
  auto* buttons = new QHBoxLayout;
  buttons->addWidget(reselectButton_);
  buttons->addWidget(copyButton_);
  buttons->addWidget(saveButton_);
  buttons->addStretch(1);
  buttons->addWidget(closeButton_);
  auto* column = new QVBoxLayout(this);
  column->addWidget(summary_);
  column->addLayout(filterRow);
  column->addWidget(table_, 1);
  column->addLayout(buttons);

  // setFilter changes the box too and so comes through here; the proxy then gets the same filter
  // twice, which does no harm.
  connect(filterBox_, &QComboBox::currentIndexChanged, this, [this](int i) {
    static_cast<ResultFilterModel*>(proxy_)->setFilter(Filter(filterBox_->itemData(i).toInt()));
  });
  connect(reselectButton_, &QPushButton::clicked, this, [this] {
    // Collected from the whole model, not from the rows shown, so the filter and the selection do
    // not matter. The list is complete before the window closes and the signal goes out.
    QStringList sources;
    for (const ResultRow& r : model_->rows())
      if (NotConverted(r.State)) sources.push_back(r.Source);
    // Out of the way of the list that shows them.
    accept();
    emit reselectRequested(sources);
  });
  connect(copyButton_, &QPushButton::clicked, this, [this] { onCopy(); });
  connect(saveButton_, &QPushButton::clicked, this, [this] { onSave(); });
  connect(closeButton_, &QPushButton::clicked, this, &QDialog::accept);
  auto* copy = new QShortcut(QKeySequence::Copy, table_);
  // The shortcut works only while the table itself has the focus, so Ctrl+C in the summary line
  // still copies the text selected there.
  copy->setContext(Qt::WidgetShortcut);
  connect(copy, &QShortcut::activated, this, [this] { onCopy(); });
}

void ResultWindow::showResults(const QString& summary, std::vector<ResultRow> rows, bool reselect) {
  summary_->setText(summary);
  // Has to be worked out here, because the rows are moved into the model a few lines down and the
  // vector is no longer usable after that.
  const bool anyNotConverted = std::any_of(
      rows.begin(), rows.end(), [](const ResultRow& r) { return NotConverted(r.State); });
  table_->horizontalHeader()->setSortIndicator(-1, Qt::AscendingOrder);
  // Column -1 puts the proxy back to the source order. Clearing the header's indicator is not
  // enough by itself, as it reports nothing when it is already clear.
  proxy_->sort(-1);
  model_->setRows(std::move(rows));
  updateFilterCounts();
  // Comes before fitToScreen, which takes the window's height from the number of rows that pass
  // the filter.
  setFilter(anyNotConverted ? Filter::NotConverted : Filter::All);
  reselectButton_->setVisible(reselect);
  // The button can be visible and still disabled: reselect says whether the caller can take files
  // back, this says whether there are any to give.
  reselectButton_->setEnabled(anyNotConverted);
  fitToScreen();
  show();
  raise();
  activateWindow();
  table_->setFocus();
}

void ResultWindow::setFilter(Filter filter) {
  // The box signals only a change of entry, so when the wanted filter is already current the
  // handler does not run; the direct call below sets the proxy in either case.
  const int i = filterBox_->findData(int(filter));
  if (i >= 0) filterBox_->setCurrentIndex(i);
  static_cast<ResultFilterModel*>(proxy_)->setFilter(filter);
}

ResultWindow::Filter ResultWindow::filter() const {
  return static_cast<const ResultFilterModel*>(proxy_)->filter();
}

// Counts are taken from the model, so they do not depend on the filter in force. With 6 converted,
// 1 converted with warnings, 2 failed and 1 skipped, the box reads 10, 3, 2, 1, 1 and 7. Only the
// texts change, so the current entry stays.
void ResultWindow::updateFilterCounts() {
  for (int i = 0; i < filterBox_->count(); ++i) {
    const Filter f = Filter(filterBox_->itemData(i).toInt());
    const auto n = std::count_if(model_->rows().begin(), model_->rows().end(),
                                 [f](const ResultRow& r) { return Shows(f, r.State); });
    filterBox_->setItemText(i, FilterCaption(f) + QStringLiteral("（%1）").arg(n));
  }
  filterBox_->adjustSize();
}

std::vector<ResultRow> ResultWindow::shownRows() const {
  std::vector<ResultRow> shown;
  for (int r = 0; r < proxy_->rowCount(); ++r)
    shown.push_back(model_->rows()[size_t(proxy_->mapToSource(proxy_->index(r, 0)).row())]);
  return shown;
}

QString ResultWindow::copyText() const {
  QList<int> rows;  // rows of the model, in the order shown
  // Rows selected in the table, as proxy rows, like the numbers the other branch collects; the
  // loop below maps them all to the model's rows.
  const QModelIndexList selected = table_->selectionModel()->selectedRows();
  if (selected.isEmpty()) {
    for (int r = 0; r < proxy_->rowCount(); ++r) rows.push_back(r);
  } else {
    for (const QModelIndex& i : selected) rows.push_back(i.row());
    // The selection comes in no promised order, such as that of the clicks; sorted proxy rows give
    // the order seen on the screen.
    std::sort(rows.begin(), rows.end());
  }
  QString text;
  for (int c = 0; c < ResultModel::kColumns; ++c)
    text += (c ? QStringLiteral("\t") : QString()) +
            model_->headerData(c, Qt::Horizontal, Qt::DisplayRole).toString();
  text += u'\n';
  for (const int r : rows) {
    // The full path is copied, although the column shows just the file name under the same
    // caption.
    const ResultRow& row = model_->rows()[size_t(proxy_->mapToSource(proxy_->index(r, 0)).row())];
    text += TabCell(row.Source) + u'\t' + TabCell(ResultModel::stateText(row)) + u'\t' +
            TabCell(ResultModel::reasonText(row)) + u'\n';
  }
  return text;
}

void ResultWindow::onCopy() { QGuiApplication::clipboard()->setText(copyText()); }

QString ResultWindow::saveCsv(const QString& path) const {
  // The byte order mark is an ordinary character here and becomes the bytes EF BB BF in toUtf8.
  // Spreadsheet programs such as Excel use it to recognise UTF-8.
  QString text = QStringLiteral("\uFEFF");
  text += CsvCell(QStringLiteral("ファイル")) + u',' + CsvCell(QStringLiteral("結果")) + u',' +
          CsvCell(QStringLiteral("理由")) + u',' + CsvCell(QStringLiteral("詳細")) +
          QStringLiteral("\r\n");
  // The selection plays no part here, unlike in copyText, and reason and detail get a cell each
  // instead of one joined text.
  for (const ResultRow& r : shownRows())
    text += CsvCell(r.Source) + u',' + CsvCell(ResultModel::stateText(r)) + u',' +
            CsvCell(r.Reason) + u',' + CsvCell(r.Detail) + QStringLiteral("\r\n");
  QSaveFile file(path);
  if (!file.open(QIODevice::WriteOnly)) return file.errorString();
  const QByteArray bytes = text.toUtf8();
  // QSaveFile writes to a temporary file and puts it in place of path on commit. A short write
  // returns before that, so a file already there keeps its old contents.
  if (file.write(bytes) != bytes.size() || !file.commit()) return file.errorString();
  return {};
}

void ResultWindow::onSave() {
  QString suggested = suggestedCsv_;
  if (suggested.isEmpty()) suggested = QStringLiteral("変換結果.csv");
  const QString path = dialogs_.ChooseSaveFile(this, QStringLiteral("変換結果をCSVファイルに保存"),
                                               suggested, QStringLiteral("CSV ファイル (*.csv)"));
  // An empty path means that the user cancelled, which is no error.
  if (path.isEmpty()) return;
  if (const QString error = saveCsv(path); !error.isEmpty())
    dialogs_.ErrorMessage(this, QStringLiteral("変換結果を保存できませんでした。\r\n") + path +
                                    QStringLiteral("\r\n") + error);
}

// Works out the columns first, then the window size, then its place. It is called before the
// window is shown and, if the guess at the frame was too small, again from showEvent.
void ResultWindow::fitToScreen() {
  QWidget* over = parentWidget() ? parentWidget()->window() : nullptr;
  const QScreen* screen = over ? over->screen() : QGuiApplication::primaryScreen();
  if (!screen) return;
  const QRect free = screen->availableGeometry();
  // The columns as wide as the texts of every row, whatever the filter shows, within
  // bounds; then the window as wide as the columns and as tall as the rows shown, within the
  // screen's free area less a window frame.
  const QFontMetrics fm = table_->fontMetrics();
  // Room around the text in a cell: the style's margin and one pixel on both sides, plus 4 spare.
  // A margin of 2 gives 2 * 3 + 4 = 10 pixels.
  const int cellMargin =
      2 * (table_->style()->pixelMetric(QStyle::PM_FocusFrameHMargin, nullptr, table_) + 1) + 4;
  const int measured = std::min(model_->rowCount(), kMaxMeasuredRows);
  int columns = 0;
  for (int c = 0; c < ResultModel::kColumns; ++c) {
    int w = table_->horizontalHeader()->sectionSizeHint(c);
    for (int r = 0; r < measured; ++r)
      w = std::max(w, fm.horizontalAdvance(model_->index(r, c).data().toString()) + cellMargin);
    // One long reason must not push the window to its limit; the last column still stretches to
    // any width left over.
    w = std::min(w, kMaxFittedWidth[c]);
    table_->setColumnWidth(c, w);
    columns += w;
  }
  const QMargins m = layout()->contentsMargins();
  const int scrollBar = table_->verticalScrollBar()->sizeHint().width();
  const int frame = 2 * table_->frameWidth();
  const int wanted = m.left() + m.right() + columns + scrollBar + frame + 4;
  // An empty table keeps the height of one row.
  const int rows = std::max(1, proxy_->rowCount());
  const int table = table_->horizontalHeader()->sizeHint().height() +
                    rows * table_->verticalHeader()->defaultSectionSize() + frame +
                    table_->horizontalScrollBar()->sizeHint().height();
  // The height of everything except the table: the layout's whole hint less the table's share of
  // it.
  const int others = layout()->sizeHint().height() - table_->sizeHint().height();
  const QMargins windowFrame = isVisible()
                                   ? QMargins(geometry().left() - frameGeometry().left(),
                                              geometry().top() - frameGeometry().top(),
                                              frameGeometry().right() - geometry().right(),
                                              frameGeometry().bottom() - geometry().bottom())
                                   : QMargins(8, 32, 8, 8);
  // On a free area of 1920 by 1040 with the assumed frame, the width limit is 1728 - 16 = 1712 and
  // the height limit 884 - 40 = 844.
  const int maxWidth = free.width() * 9 / 10 - windowFrame.left() - windowFrame.right();
  const int maxHeight = free.height() * 85 / 100 - windowFrame.top() - windowFrame.bottom();
  // The lower bounds 560 and 320 are cut to the limits on a small screen, because std::clamp needs
  // a lower bound no greater than the upper one.
  const QSize size(std::clamp(wanted, std::min(560, maxWidth), maxWidth),
                   std::clamp(others + table, std::min(320, maxHeight), maxHeight));
  resize(size);
  // Centred on the window it belongs to, and whole on the screen, frame included.
  QRect frameRect(QPoint(0, 0), size.grownBy(windowFrame));
  frameRect.moveCenter(over ? over->frameGeometry().center() : free.center());
  // QRect::right() is the last pixel inside, hence the + 1. When the frame is wider than the free
  // area, the max makes both bounds equal and the left edge stays visible; the top is treated
  // alike.
  frameRect.moveLeft(std::clamp(frameRect.left(), free.left(),
                                std::max(free.left(), free.right() + 1 - frameRect.width())));
  frameRect.moveTop(std::clamp(frameRect.top(), free.top(),
                               std::max(free.top(), free.bottom() + 1 - frameRect.height())));
  move(frameRect.topLeft());
  // While the window is hidden its frame was only assumed, so showEvent is asked to check the
  // result.
  fitPending_ = !isVisible();
}

void ResultWindow::showEvent(QShowEvent* event) {
  QDialog::showEvent(event);
  // A later show without a new fit, such as after being minimized, leaves the size and place the
  // user chose.
  if (!fitPending_) return;
  fitPending_ = false;
  // The frame is known only now; fit again where it is larger than was assumed.
  const QRect free = screen() ? screen()->availableGeometry() : QRect();
  if (free.isValid() && !free.contains(frameGeometry())) fitToScreen();
}

}  // namespace zumelto
