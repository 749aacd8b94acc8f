// The font usage report window.
#include "app/fontreportwindow.h"

#include <QHeaderView>
#include <QLabel>
#include <QStatusBar>
#include <QTableWidget>
#include <QVBoxLayout>

#include "app/qtstr.h"
#include "app/wording.h"

namespace zumelto {

namespace {

constexpr int kDefaultColumnWidth = 80;
// A fitted file-name column stays this narrow, so the fonts stay in sight; the full name is
// the cell's tool tip, and the user can still widen the column.
constexpr int kMaxFittedNameWidth = 360;
constexpr int kFirstCountColumn = 2;
constexpr int kRowHeight = 18;

QTableWidgetItem* Cell(const QString& text, int column) {
  auto* item = new QTableWidgetItem(text);
  if (column >= kFirstCountColumn) item->setTextAlignment(Qt::AlignRight | Qt::AlignVCenter);
  return item;
}

}  // namespace

FontReportWindow::FontReportWindow(QWidget* parent) : QDialog(parent) {
  setObjectName("TForm2");
  setWindowTitle(Q(kFontReportCaption));
  setSizeGripEnabled(false);
  QFont f = font();
  f.setPixelSize(12);
  setFont(f);

  grid_ = new QTableWidget(0, 6, this);
  grid_->setWordWrap(false);
  grid_->setTextElideMode(Qt::ElideMiddle);  // long names differ at their ends
  grid_->setObjectName("StringGrid1");
  QStringList headers;
  for (const auto& h : kFontReportHeaders) headers.push_back(Q(h));
  grid_->setHorizontalHeaderLabels(headers);
  for (int c = kFirstCountColumn; c < 6; ++c)
    grid_->horizontalHeaderItem(c)->setTextAlignment(Qt::AlignRight | Qt::AlignVCenter);
  grid_->verticalHeader()->hide();
  grid_->verticalHeader()->setDefaultSectionSize(kRowHeight);
  grid_->horizontalHeader()->setSectionResizeMode(QHeaderView::Interactive);
  grid_->horizontalHeader()->setDefaultSectionSize(kDefaultColumnWidth);
  grid_->horizontalHeader()->setStretchLastSection(false);
  grid_->setEditTriggers(QAbstractItemView::NoEditTriggers);
  grid_->setSelectionMode(QAbstractItemView::SingleSelection);
  grid_->setTabKeyNavigation(false);
  grid_->setShowGrid(true);
  statusBar_ = new QStatusBar(this);
  statusBar_->setObjectName("StatusBar1");
  statusBar_->setSizeGripEnabled(true);

  auto* layout = new QVBoxLayout(this);
  layout->setContentsMargins(0, 0, 0, 0);
  layout->setSpacing(0);
  layout->addWidget(grid_);
  layout->addWidget(statusBar_);

  // A column the user drags keeps its width from then on; the reasons wrap anew.
  connect(grid_->horizontalHeader(), &QHeaderView::sectionResized, this, [this] {
    if (!fitting_) userWidths_ = true;
    fitReasonRows();
  });
}

void FontReportWindow::showReport(const std::vector<TFileFonts>& files) {
  const std::vector<TFontReportRow> rows = BuildFontReport(files);
  grid_->clearContents();
  grid_->clearSpans();
  grid_->setRowCount(0);
  // Each file has one row per font, or one row when it has none.
  size_t next = 0;
  auto addRow = [this](const TFontReportRow& row) {
    const int r = grid_->rowCount();
    grid_->insertRow(r);
    const std::u16string* cells[6] = {&row.FileName, &row.FontName, &row.Cells[0],
                                      &row.Cells[1], &row.Cells[2], &row.Cells[3]};
    for (int c = 0; c < 6; ++c) grid_->setItem(r, c, Cell(Q(*cells[c]), c));
    grid_->item(r, 0)->setToolTip(grid_->item(r, 0)->text());
    return r;
  };
  // Why a file could not be read (to its end) runs across the font and count columns of a
  // row of its own, where those are empty, wrapped to their width; the columns fit the
  // fonts and counts.
  for (const TFileFonts& file : files) {
    const size_t count = std::max<size_t>(1, file.Fonts.size());
    for (size_t i = 0; i < count && next < rows.size(); ++i, ++next) addRow(rows[next]);
    if (file.Ok()) continue;
    int r = grid_->rowCount() - 1;
    if (!file.Fonts.empty()) r = addRow(TFontReportRow{});
    const QString text = Q(FontReportFaultText(file));
    grid_->setSpan(r, 1, 1, 5);
    grid_->item(r, 1)->setToolTip(text);
    auto* reason = new QLabel(text);
    reason->setObjectName("FaultReason");
    reason->setWordWrap(true);
    reason->setTextFormat(Qt::PlainText);
    reason->setContentsMargins(3, 1, 3, 1);
    reason->setToolTip(text);
    reason->setStyleSheet(QStringLiteral("color: rgb(200, 0, 0)"));
    grid_->setCellWidget(r, 1, reason);
  }
  if (!userWidths_) {
    fitting_ = true;
    grid_->resizeColumnsToContents();
    for (int c = 0; c < 6; ++c)
      grid_->setColumnWidth(c, std::max(grid_->columnWidth(c), kDefaultColumnWidth / 2));
    grid_->setColumnWidth(0, std::min(grid_->columnWidth(0), kMaxFittedNameWidth));
    fitting_ = false;
  }
  fitReasonRows();
}

void FontReportWindow::fitReasonRows() {
  int across = 0;
  for (int c = 1; c < 6; ++c) across += grid_->columnWidth(c);
  for (int r = 0; r < grid_->rowCount(); ++r)
    if (auto* reason = qobject_cast<QLabel*>(grid_->cellWidget(r, 1)))
      grid_->setRowHeight(r, std::max(kRowHeight, reason->heightForWidth(across) + 1));
}

void FontReportWindow::setColumnWidths(const std::array<int, 6>& widths) {
  fitting_ = true;
  bool defaults = true;
  for (int c = 0; c < 6; ++c) {
    grid_->setColumnWidth(c, widths[size_t(c)]);
    if (widths[size_t(c)] != kDefaultColumnWidth) defaults = false;
  }
  fitting_ = false;
  userWidths_ = !defaults;
}

std::array<int, 6> FontReportWindow::columnWidths() const {
  std::array<int, 6> widths{};
  for (int c = 0; c < 6; ++c)
    widths[size_t(c)] = userWidths_ ? grid_->columnWidth(c) : kDefaultColumnWidth;
  return widths;
}

void FontReportWindow::done(int result) {
  QDialog::done(result);
  grid_->clearContents();
  grid_->clearSpans();
  grid_->setRowCount(0);
}

}  // namespace zumelto
