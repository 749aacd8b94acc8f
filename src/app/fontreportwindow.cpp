// The font usage report window.
#include "app/fontreportwindow.h"

#include <QDir>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QPushButton>
#include <QScreen>
#include <QStatusBar>
#include <QTabWidget>
#include <QTableWidget>
#include <QVBoxLayout>
#include <cstdio>
#include <span>

#include "app/appdialogs.h"
#include "app/qtstr.h"
#include "app/wording.h"
#include "util/encoding.h"
#include "util/fileutil.h"
#include "util/fonts.h"
#include "util/system.h"

namespace zumelto {

namespace {

constexpr int kDefaultColumnWidth = 80;
// A fitted file-name column stays this narrow, so the fonts stay in sight; the full name is
// the cell's tool tip, and the user can still widen the column.
constexpr int kMaxFittedNameWidth = 360;
constexpr int kFirstCountColumn = 2;
constexpr int kRowHeight = 18;
// The summary's tables: the first count column, and the widest a fitted text column gets.
constexpr int kFirstSummaryCount = 1;
constexpr int kMaxFittedTextWidth = 320;
// With a summary to show, the window is at least this large (within the screen).
constexpr QSize kSummarySize(820, 480);
const QColor kMissingColour(200, 0, 0);

QTableWidgetItem* Cell(const QString& text, int column) {
  auto* item = new QTableWidgetItem(text);
  if (column >= kFirstCountColumn) item->setTextAlignment(Qt::AlignRight | Qt::AlignVCenter);
  return item;
}

// A number that sorts as a number.
QTableWidgetItem* CountCell(int64_t n) {
  auto* item = new QTableWidgetItem;
  item->setData(Qt::DisplayRole, qlonglong(n));
  item->setTextAlignment(Qt::AlignRight | Qt::AlignVCenter);
  return item;
}

QTableWidget* SummaryTable(const QString& name, std::span<const std::u16string> headers,
                           QWidget* parent) {
  auto* table = new QTableWidget(0, int(headers.size()), parent);
  table->setObjectName(name);
  QStringList labels;
  for (const std::u16string& h : headers) labels.push_back(Q(h));
  table->setHorizontalHeaderLabels(labels);
  table->setWordWrap(false);
  table->setTextElideMode(Qt::ElideMiddle);
  table->verticalHeader()->hide();
  table->verticalHeader()->setDefaultSectionSize(kRowHeight);
  table->horizontalHeader()->setSectionResizeMode(QHeaderView::Interactive);
  table->horizontalHeader()->setStretchLastSection(true);
  table->setEditTriggers(QAbstractItemView::NoEditTriggers);
  table->setSelectionBehavior(QAbstractItemView::SelectRows);
  table->setSelectionMode(QAbstractItemView::SingleSelection);
  table->setTabKeyNavigation(false);
  return table;
}

void FitColumns(QTableWidget* table) {
  table->resizeColumnsToContents();
  for (int c = 0; c < table->columnCount(); ++c)
    table->setColumnWidth(
        c, std::clamp(table->columnWidth(c), kDefaultColumnWidth / 2, kMaxFittedTextWidth));
}

void ClearTable(QTableWidget* table) {
  table->setSortingEnabled(false);
  table->clearContents();
  table->setRowCount(0);
}

std::u16string CreatedNow() {
  const TLocalTime t = LocalTimeNow();
  char s[64];
  std::snprintf(s, sizeof s, "%04d-%02d-%02d %02d:%02d", t.Year, t.Month, t.Day, t.Hour, t.Minute);
  return FromUtf8(s);
}

}  // namespace

FontReportWindow::FontReportWindow(AppDialogs& dialogs, QWidget* parent)
    : QDialog(parent), dialogs_(dialogs), fontList_(InstalledFontFamilies) {
  setObjectName("TForm2");
  setWindowTitle(Q(kFontReportCaption));
  setSizeGripEnabled(false);
  QFont f = font();
  f.setPixelSize(12);
  setFont(f);

  summary_ = new QLabel(this);
  summary_->setObjectName("AuditSummary");
  summary_->setTextFormat(Qt::RichText);
  summary_->setWordWrap(true);
  summary_->setContentsMargins(6, 4, 6, 4);
  summary_->hide();

  tabs_ = new QTabWidget(this);
  tabs_->setObjectName("ReportTabs");
  tabs_->setDocumentMode(true);
  filesPage_ = new QWidget(tabs_);
  grid_ = new QTableWidget(0, 6, filesPage_);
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
  auto* filesLayout = new QVBoxLayout(filesPage_);
  filesLayout->setContentsMargins(0, 0, 0, 0);
  filesLayout->addWidget(grid_);
  tabs_->addTab(filesPage_, Q(kFontReportFilesTab));

  fontTable_ = SummaryTable("FontSummary", kFontSummaryHeaders, tabs_);
  fontAfterTable_ = SummaryTable("FontSummaryAfter", kFontSummaryHeaders, tabs_);
  beforeTable_ = SummaryTable("Violations", kViolationHeaders, tabs_);
  afterTable_ = SummaryTable("ViolationsAfter", kViolationHeaders, tabs_);
  tabs_->addTab(fontTable_, Q(kFontReportFontsTab));
  tabs_->addTab(fontAfterTable_, Q(kFontReportFontsAfterTab));
  tabs_->addTab(beforeTable_, Q(ViolationsTabText(false, 0)));
  tabs_->addTab(afterTable_, Q(ViolationsTabText(true, 0)));

  saveHtmlButton_ = new QPushButton(Q(kSaveHtmlButton), this);
  saveHtmlButton_->setObjectName("SaveHtml");
  saveCsvButton_ = new QPushButton(Q(kSaveCsvButton), this);
  saveCsvButton_->setObjectName("SaveCsv");
  closeButton_ = new QPushButton(QStringLiteral("閉じる"), this);
  closeButton_->setObjectName("CloseButton");
  for (QPushButton* b : {saveHtmlButton_, saveCsvButton_, closeButton_}) b->setAutoDefault(false);
  auto* buttons = new QHBoxLayout;
  buttons->setContentsMargins(6, 4, 6, 4);
  buttons->addWidget(saveHtmlButton_);
  buttons->addWidget(saveCsvButton_);
  buttons->addStretch(1);
  buttons->addWidget(closeButton_);

  statusBar_ = new QStatusBar(this);
  statusBar_->setObjectName("StatusBar1");
  statusBar_->setSizeGripEnabled(true);

  auto* layout = new QVBoxLayout(this);
  layout->setContentsMargins(0, 0, 0, 0);
  layout->setSpacing(0);
  layout->addWidget(summary_);
  layout->addWidget(tabs_, 1);
  layout->addLayout(buttons);
  layout->addWidget(statusBar_);
  clearSummary();

  // A column the user drags keeps its width from then on; the reasons wrap anew.
  connect(grid_->horizontalHeader(), &QHeaderView::sectionResized, this, [this] {
    if (!fitting_) userWidths_ = true;
    fitReasonRows();
  });
  connect(saveHtmlButton_, &QPushButton::clicked, this, [this] { saveHtml(); });
  connect(saveCsvButton_, &QPushButton::clicked, this, [this] { saveCsv(); });
  connect(closeButton_, &QPushButton::clicked, this, &QDialog::accept);
}

void FontReportWindow::showReport(const std::vector<TFileFonts>& files) {
  clearSummary();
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

void FontReportWindow::showAudit(TAudit audit, const std::filesystem::path& base,
                                 const std::u16string& profile, const QString& saveFolder) {
  std::vector<TFileFonts> files;
  files.reserve(audit.Files.size());
  for (const TAuditFile& f : audit.Files) {
    const std::filesystem::path shown =
        base.empty() ? f.Path.filename() : f.Path.lexically_relative(base);
    files.push_back({FromPath(shown.empty() ? f.Path : shown), f.Result, f.Fonts});
  }
  showReport(files);
  audit_ = std::move(audit);
  base_ = base;
  profile_ = profile;
  created_ = CreatedNow();
  saveFolder_ = saveFolder;

  // The parts that tell of something wrong in red.
  QStringList parts;
  for (const TSummaryPart& part : AuditSummaryParts(audit_, profile_)) {
    const QString text = Q(part.Text).toHtmlEscaped();
    parts << (part.Trouble ? QStringLiteral("<span style=\"color: #c80000\">%1</span>").arg(text)
                           : text);
  }
  const QString line = parts.join(QChar(0x3000));
  summary_->setText(line);
  summary_->show();

  fillFonts(fontTable_, audit_.Fonts);
  fillFonts(fontAfterTable_, audit_.FontsAfter);
  fillViolations(beforeTable_, audit_.Before);
  fillViolations(afterTable_, audit_.After);
  tabs_->setTabVisible(tabs_->indexOf(fontTable_), true);
  tabs_->setTabVisible(tabs_->indexOf(fontAfterTable_), audit_.Converted);
  tabs_->setTabVisible(tabs_->indexOf(beforeTable_), audit_.Checked);
  tabs_->setTabVisible(tabs_->indexOf(afterTable_), audit_.CheckedAfter);
  tabs_->setTabText(tabs_->indexOf(beforeTable_),
                    Q(ViolationsTabText(false, audit_.Before.size())));
  tabs_->setTabText(tabs_->indexOf(afterTable_), Q(ViolationsTabText(true, audit_.After.size())));
  for (QTableWidget* t : {beforeTable_, afterTable_}) {
    const bool bad = t->rowCount() > 0;
    tabs_->tabBar()->setTabTextColor(tabs_->indexOf(t), bad ? kMissingColour : QColor());
  }
  tabs_->tabBar()->setTabTextColor(tabs_->indexOf(fontTable_),
                                   audit_.MissingFonts() > 0 ? kMissingColour : QColor());
  for (QPushButton* b : {saveHtmlButton_, saveCsvButton_}) b->setEnabled(true);
}

void FontReportWindow::fillFonts(QTableWidget* table, const std::vector<TAuditFont>& fonts) {
  ClearTable(table);
  table->setRowCount(int(fonts.size()));
  for (int r = 0; r < int(fonts.size()); ++r) {
    const TAuditFont& f = fonts[size_t(r)];
    const QString tip = Q(FontFilesTip(audit_, f, base_));
    auto* name = new QTableWidgetItem(f.Font.empty() ? Q(kNoFontName) : Q(f.Font));
    table->setItem(r, 0, name);
    for (int k = 0; k < 4; ++k)
      table->setItem(r, kFirstSummaryCount + k, CountCell(f.Counts[size_t(k)]));
    table->setItem(r, 5, CountCell(f.Texts()));
    table->setItem(r, 6, CountCell(int64_t(f.Files.size())));
    table->setItem(r, 7, new QTableWidgetItem(Q(InstalledText(audit_, f))));
    for (int c = 0; c < table->columnCount(); ++c) {
      QTableWidgetItem* item = table->item(r, c);
      item->setToolTip(tip);
      if (f.Missing) item->setForeground(kMissingColour);
    }
    if (f.Missing) {
      QFont bold = table->font();
      bold.setBold(true);
      table->item(r, 7)->setFont(bold);
    }
  }
  FitColumns(table);
  // In the audit's order until a header is clicked.
  table->horizontalHeader()->setSortIndicator(-1, Qt::AscendingOrder);
  table->setSortingEnabled(true);
}

void FontReportWindow::fillViolations(QTableWidget* table, const std::vector<TViolation>& list) {
  ClearTable(table);
  table->setRowCount(int(list.size()));
  for (int r = 0; r < int(list.size()); ++r) {
    const TViolation& v = list[size_t(r)];
    const std::filesystem::path& path = audit_.Files[v.File].Path;
    const std::filesystem::path rel =
        base_.empty() ? path.filename() : path.lexically_relative(base_);
    const QString file = QDir::toNativeSeparators(QPath(rel.empty() ? path : rel));
    const QString cells[] = {file, Q(ViolationPlaceText(v)), Q(v.Text),
                             v.Font.empty() ? Q(kNoFontName) : Q(v.Font), Q(ViolationRuleText(v))};
    for (int c = 0; c < 5; ++c) {
      auto* item = new QTableWidgetItem(cells[c]);
      item->setToolTip(c == 0 ? QDir::toNativeSeparators(QPath(path)) : cells[c]);
      table->setItem(r, c, item);
    }
    if (v.FontNotAllowed) table->item(r, 3)->setForeground(kMissingColour);
    table->item(r, 4)->setForeground(kMissingColour);
  }
  FitColumns(table);
  // In the audit's order until a header is clicked.
  table->horizontalHeader()->setSortIndicator(-1, Qt::AscendingOrder);
  table->setSortingEnabled(true);
}

void FontReportWindow::clearSummary() {
  audit_ = {};
  base_.clear();
  profile_.clear();
  created_.clear();
  summary_->clear();
  summary_->hide();
  for (QTableWidget* t : {fontTable_, fontAfterTable_, beforeTable_, afterTable_}) {
    ClearTable(t);
    tabs_->setTabVisible(tabs_->indexOf(t), false);
  }
  tabs_->setCurrentWidget(filesPage_);
  for (QPushButton* b : {saveHtmlButton_, saveCsvButton_}) b->setEnabled(false);
  statusBar_->clearMessage();
}

TAuditReportFacts FontReportWindow::reportFacts() const {
  TAuditReportFacts facts;
  facts.Profile = profile_;
  facts.Created = created_;
  facts.Reason = [](const TResult& r) { return ToUtf8(ReasonText(r.Reason, r.Detail)); };
  return facts;
}

bool FontReportWindow::saveHtml() { return save(true); }
bool FontReportWindow::saveCsv() { return save(false); }

bool FontReportWindow::save(bool html) {
  if (!saveHtmlButton_->isEnabled()) return false;
  const QString suggested =
      QDir(saveFolder_)
          .filePath(Q(kReportFileStem) + (html ? QStringLiteral(".html") : QStringLiteral(".csv")));
  // The dialog asks before it names an existing file; nothing else is ever replaced.
  const QString chosen =
      dialogs_.ChooseSaveFile(this, Q(html ? kSaveHtmlTitle : kSaveCsvTitle), suggested,
                              Q(html ? kSaveHtmlFilter : kSaveCsvFilter));
  if (chosen.isEmpty()) return false;
  const TAuditReportFacts facts = reportFacts();
  const std::string text = html ? AuditHtml(audit_, facts) : AuditCsv(audit_, facts);
  const std::filesystem::path file = PathOf(chosen);
  std::error_code error;
  if (!WriteFileAtomic(file, std::span(reinterpret_cast<const uint8_t*>(text.data()), text.size()),
                       {}, &error)) {
    dialogs_.ErrorMessage(this, Q(ReportNotSavedMessage(file, error)));
    return false;
  }
  statusBar_->showMessage(QDir::toNativeSeparators(Q(ReportSavedText(file))));
  return true;
}

QString FontReportWindow::statusText() const { return statusBar_->currentMessage(); }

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

void FontReportWindow::showEvent(QShowEvent* event) {
  QDialog::showEvent(event);
  fitToScreen();
}

void FontReportWindow::fitToScreen() {
  QWidget* over = parentWidget() ? parentWidget()->window() : nullptr;
  const QScreen* screen = over ? over->screen() : QGuiApplication::primaryScreen();
  if (!screen) return;
  const QRect free = screen->availableGeometry();
  const QSize frame = frameGeometry().size() - size();
  const QSize room = free.size() - frame;
  QSize wanted = size();
  if (!summary_->isHidden()) wanted = wanted.expandedTo(kSummarySize);
  wanted = wanted.boundedTo(room);
  if (wanted != size()) resize(wanted);
  // The whole frame on the screen.
  QRect r = frameGeometry();
  r.moveLeft(
      std::clamp(r.left(), free.left(), std::max(free.left(), free.right() - r.width() + 1)));
  r.moveTop(std::clamp(r.top(), free.top(), std::max(free.top(), free.bottom() - r.height() + 1)));
  if (r.topLeft() != frameGeometry().topLeft()) move(r.topLeft());
}

void FontReportWindow::done(int result) {
  QDialog::done(result);
  grid_->clearContents();
  grid_->clearSpans();
  grid_->setRowCount(0);
  clearSummary();
}

}  // namespace zumelto
