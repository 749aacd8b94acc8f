// The main window.
#include "app/mainwindow.h"

#include <QApplication>
#include <QCheckBox>
#include <QCloseEvent>
#include <QComboBox>
#include <QDir>
#include <QFileInfo>
#include <QGuiApplication>
#include <QHeaderView>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QMimeData>
#include <QProgressBar>
#include <QPushButton>
#include <QScreen>
#include <QSet>
#include <QShortcut>
#include <QSplitter>
#include <QStackedWidget>
#include <QStandardPaths>
#include <QStatusBar>
#include <QTableView>
#include <QTimer>
#include <QToolButton>
#include <QTreeView>
#include <QUrl>
#include <QVBoxLayout>
#include <algorithm>
#include <map>
#include <set>
#include <thread>

#include "app/appdialogs.h"
#include "app/backgroundjob.h"
#include "app/convertcontroller.h"
#include "app/filelistmodel.h"
#include "app/foldertree.h"
#include "app/fontreportwindow.h"
#include "app/previewpane.h"
#include "app/qtstr.h"
#include "app/resultwindow.h"
#include "app/settingsdialog.h"
#include "app/thumbnailcache.h"
#include "app/thumbnailview.h"
#include "app/wording.h"
#include "convert/audit.h"
#include "convert/convertcmd.h"
#include "convert/convertfile.h"
#include "convert/filelist.h"
#include "convert/fontreport.h"
#include "convert/locations.h"
#include "convert/restore.h"
#include "convert/runlog.h"

namespace zumelto {

namespace {

const QString kSourceLabel = QStringLiteral("参照フォルダ：");
const QString kBrowseTitle = QStringLiteral("変換後のファイルを保存するフォルダを指定して下さい");
const QString kNoConvertSelection =
    QStringLiteral("変換するJWW図面ファイル／JWS図形ファイルを選択して下さい。");
constexpr int kCommandAreaWidth = 532;
constexpr int kCommandAreaHeight = 106;
// The folder tree never gets narrower than this, nor the list lower than a few rows.
constexpr int kMinTreeWidth = 160;
constexpr int kMinListRows = 4;
// A fitted column other than the name is at most this wide (a long memo, say); the user can
// still widen it.
constexpr int kMaxFittedWidth = 260;
// A fitted name column gets no narrower than this, however narrow the list.
constexpr int kMinNameWidth = 120;
// The widths of the list's columns in a settings file that has never held the user's.
constexpr int kDefaultColumnWidth = 80;
// The settings dialog offers the fonts of at most this many selected drawings, so that
// opening it stays quick whatever the selection.
constexpr size_t kMaxFontSources = 200;
// The preview pane gets no narrower than this; shown for the first time, it takes this
// share of the list's width.
constexpr int kMinPreviewWidth = 200;
constexpr double kFirstPreviewShare = 0.45;

// Keeps the cursor busy while the window works without answering (a folder is listed).
class BusyCursor {
 public:
  BusyCursor() { QApplication::setOverrideCursor(Qt::WaitCursor); }
  ~BusyCursor() { QApplication::restoreOverrideCursor(); }
  BusyCursor(const BusyCursor&) = delete;
  BusyCursor& operator=(const BusyCursor&) = delete;
};

// Where a window saved at wanted should go: unchanged while its top strip (where the
// title bar is) lies on some screen, else moved onto the primary screen's free area.
QPoint OnScreen(const QRect& wanted) {
  const QRect strip(wanted.topLeft(), QSize(std::min(wanted.width(), 120), 24));
  for (const QScreen* screen : QGuiApplication::screens())
    if (screen->availableGeometry().contains(strip.center())) return wanted.topLeft();
  const QScreen* primary = QGuiApplication::primaryScreen();
  if (!primary) return wanted.topLeft();
  const QRect free = primary->availableGeometry();
  return {
      std::clamp(wanted.x(), free.left(), std::max(free.left(), free.right() - wanted.width())),
      std::clamp(wanted.y(), free.top(), std::max(free.top(), free.bottom() - wanted.height()))};
}

void PlaceOnScreen(QWidget* w, int left, int top) {
  w->move(OnScreen(QRect(QPoint(left, top), w->size())));
}

// The first line of a message, for the status bar.
QString FirstLine(const QString& text) { return text.section(QStringLiteral("\r\n"), 0, 0); }

// Whether a run's results need a look: some file was not converted for another reason
// than its name (those the user was told of before the run).
bool NeedsAttention(const std::vector<TBatchItem>& items) {
  return std::any_of(items.begin(), items.end(), [](const TBatchItem& item) {
    return item.Result.State == TFileState::Failed ||
           (item.Result.State == TFileState::Skipped &&
            item.Result.Reason != TReason::NotConvertible);
  });
}

// The rows of the result window for a run.
std::vector<ResultRow> ResultRows(const std::vector<TBatchItem>& items) {
  std::vector<ResultRow> rows;
  rows.reserve(items.size());
  for (const TBatchItem& item : items) {
    ResultRow row;
    row.Source = QDir::toNativeSeparators(QPath(item.Source));
    row.State = item.Result.State;
    if (!item.Result.Ok()) {
      row.Reason = Q(ReasonWords(item.Result.Reason));
      row.Detail = Q(ReasonDetailText(item.Result.Reason, item.Result.Detail));
    } else {
      QStringList warnings;
      for (const TFileWarning& w : item.Result.Warnings) warnings.push_back(Q(WarningText(w)));
      row.Reason = warnings.join(QStringLiteral("／"));
    }
    rows.push_back(std::move(row));
  }
  return rows;
}

// The rows of the result window for the files a run log tells of.
std::vector<ResultRow> LogRows(const std::vector<TLogFile>& files) {
  std::vector<ResultRow> rows;
  rows.reserve(files.size());
  for (const TLogFile& f : files) {
    ResultRow row;
    row.Source = QDir::toNativeSeparators(QPath(f.Source));
    row.State = f.State;
    if (f.Reason != TReason::None) {
      row.Reason = Q(ReasonWords(f.Reason));
      row.Detail = Q(ReasonDetailText(f.Reason, f.Detail));
    } else {
      QStringList notes;
      if (const std::u16string note = LogFileNote(f); !note.empty()) notes.push_back(Q(note));
      for (const TFileWarning& w : f.Warnings) notes.push_back(Q(WarningText(w)));
      row.Reason = notes.join(QStringLiteral("／"));
    }
    rows.push_back(std::move(row));
  }
  return rows;
}

// A restore's outcome for one target as a row: what was put back or removed reads as done,
// a target left alone as skipped, with its own words in the state column.
ResultRow RestoreRow(const std::filesystem::path& folder, const std::filesystem::path& target,
                     TRestoreAction action, const std::filesystem::path& backup,
                     const std::error_code& error, bool dryRun) {
  ResultRow row;
  row.Source = QDir::toNativeSeparators(QPath(folder / target));
  row.State = action == TRestoreAction::Restored || action == TRestoreAction::Removed
                  ? TFileState::Converted
              : action == TRestoreAction::Failed ? TFileState::Failed
                                                 : TFileState::Skipped;
  row.StateText = Q(RestoreActionText(action, dryRun));
  row.Reason = Q(RestoreReasonText(action));
  if (error)
    row.Detail = Q(ErrorText(error));
  else if (action == TRestoreAction::Restored && !backup.empty())
    row.Detail = QStringLiteral("「%1」から").arg(QPath(backup.filename()));
  return row;
}

std::vector<ResultRow> RestoreRows(const TRestoreResult& r, bool dryRun) {
  std::vector<ResultRow> rows;
  for (const TRestoreItem& item : r.Items)
    rows.push_back(RestoreRow(r.Folder, item.Target, item.Action, item.Backup, item.Error, dryRun));
  return rows;
}

// The fonts of the counted drawings, most used first.
QStringList DrawingFonts(const std::vector<TFileFonts>& files) {
  std::map<std::u16string, int64_t> uses;
  for (const TFileFonts& f : files)
    for (const TFontCount& c : f.Fonts)
      for (int32_t n : c.Counts) uses[c.Font] += n;
  std::vector<std::pair<std::u16string, int64_t>> sorted(uses.begin(), uses.end());
  std::stable_sort(sorted.begin(), sorted.end(),
                   [](const auto& a, const auto& b) { return a.second > b.second; });
  QStringList fonts;
  for (const auto& [font, n] : sorted) fonts.push_back(Q(font));
  return fonts;
}

}  // namespace

MainWindow::MainWindow(const TAppPaths& files, AppDialogs& dialogs, QWidget* parent)
    : QMainWindow(parent),
      files_(files),
      dialogs_(dialogs),
      controller_(std::make_unique<ConvertController>()),
      fontJob_(std::make_unique<BackgroundJob>()) {
  setObjectName("TForm1");
  setWindowTitle(QStringLiteral("Zumelto Ver." ZUMELTO_VERSION));
  QFont f = font();
  f.setPixelSize(12);
  setFont(f);
  setAcceptDrops(true);
  buildControls();
  buildStatusBar();
  setTabOrders();
  connectSignals();
  settingsDialog_ = new ConvertSettingsDialog(dialogs_, this);
  reportWindow_ = new FontReportWindow(dialogs_, this);
  resultWindow_ = new ResultWindow(dialogs_, this);
  connect(resultWindow_, &ResultWindow::reselectRequested, this,
          [this](const QStringList& sources) { reselect(sources); });
}

// A window destroyed during a run still waits for the file under way: the controller and
// the font count stop their workers as they go, before the rest of the window.
MainWindow::~MainWindow() {
  if (busyCursor_) QApplication::restoreOverrideCursor();
}

void MainWindow::buildControls() {
  auto* central = new QWidget(this);
  auto* column = new QVBoxLayout(central);
  column->setContentsMargins(0, 0, 0, 0);
  column->setSpacing(0);

  sourceLabel_ = new QLabel(kSourceLabel, central);
  sourceLabel_->setObjectName("Label1");
  // As tall as a line of its font, which Japanese fonts make taller than the design's 16.
  sourceLabel_->setFixedHeight(std::max(16, sourceLabel_->sizeHint().height()));
  sourceLabel_->setAutoFillBackground(true);
  QPalette white = sourceLabel_->palette();
  white.setColor(QPalette::Window, Qt::white);
  white.setColor(QPalette::WindowText, Qt::black);
  sourceLabel_->setPalette(white);
  sourceLabel_->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Fixed);
  column->addWidget(sourceLabel_);

  splitter_ = new QSplitter(Qt::Horizontal, central);
  splitter_->setObjectName("Splitter1");
  splitter_->setChildrenCollapsible(false);
  column->addWidget(splitter_, 1);

  folderTree_ = new FolderTree(splitter_);
  folderTree_->setObjectName("plExplorerFolderTree1");
  folderTree_->setMinimumWidth(kMinTreeWidth);
  folderTree_->setRootFolder(QString());

  auto* right = new QWidget(splitter_);
  right->setObjectName("Panel2");
  auto* rightColumn = new QVBoxLayout(right);
  rightColumn->setContentsMargins(0, 0, 0, 0);
  rightColumn->setSpacing(0);
  commandArea_ = new QWidget(right);
  commandArea_->setObjectName("Panel3");
  commandArea_->setFixedHeight(kCommandAreaHeight);
  commandArea_->setMinimumWidth(kCommandAreaWidth);
  buildCommandArea(commandArea_);
  rightColumn->addWidget(commandArea_);

  fileModel_ = new FileListModel(this);
  fileList_ = new QTableView(right);
  fileList_->setObjectName("ListView1");
  fileList_->setModel(fileModel_);
  fileList_->setShowGrid(true);
  fileList_->setSelectionBehavior(QAbstractItemView::SelectRows);
  fileList_->setSelectionMode(QAbstractItemView::ExtendedSelection);
  fileList_->setEditTriggers(QAbstractItemView::NoEditTriggers);
  // Tab leaves the list for the next control; the arrows move within it.
  fileList_->setTabKeyNavigation(false);
  fileList_->setWordWrap(false);
  fileList_->setTextElideMode(Qt::ElideMiddle);  // names differ at their ends
  fileList_->setSortingEnabled(false);
  fileList_->verticalHeader()->hide();
  const int rowHeight = QFontMetrics(font()).height() + 4;
  fileList_->verticalHeader()->setDefaultSectionSize(rowHeight);
  QHeaderView* header = fileList_->horizontalHeader();
  header->setSectionsClickable(true);
  header->setHighlightSections(false);
  header->setStretchLastSection(false);
  header->setDefaultAlignment(Qt::AlignLeft | Qt::AlignVCenter);
  header->setDefaultSectionSize(kDefaultColumnWidth);
  fileList_->setMinimumHeight(header->sizeHint().height() + kMinListRows * rowHeight +
                              2 * fileList_->frameWidth());
  fileList_->installEventFilter(this);
  fileList_->viewport()->installEventFilter(this);
  thumbnailView_ = new ThumbnailView(ThumbnailCache::DefaultFolder(), right);
  thumbnailView_->setObjectName("ThumbnailView");
  thumbnailView_->setFileModel(fileModel_, fileList_->selectionModel());
  thumbnailView_->setMinimumHeight(fileList_->minimumHeight());
  listViews_ = new QStackedWidget(right);
  listViews_->setObjectName("ListViews");
  listViews_->addWidget(fileList_);
  listViews_->addWidget(thumbnailView_);
  // The preview beside the list keeps its width; the list takes what the window gains.
  listSplitter_ = new QSplitter(Qt::Horizontal, right);
  listSplitter_->setObjectName("PreviewSplitter");
  listSplitter_->setChildrenCollapsible(false);
  listSplitter_->addWidget(listViews_);
  previewPane_ = new PreviewPane(listSplitter_);
  previewPane_->setMinimumWidth(kMinPreviewWidth);
  previewPane_->hide();
  listSplitter_->setStretchFactor(0, 1);
  listSplitter_->setStretchFactor(1, 0);
  rightColumn->addWidget(listSplitter_, 1);

  splitter_->setStretchFactor(0, 0);
  splitter_->setStretchFactor(1, 1);
  setCentralWidget(central);
}

void MainWindow::buildCommandArea(QWidget* panel) {
  auto* label = new QLabel(Q(kFileTypeLabel), panel);
  label->setObjectName("Label2");
  // The text whole in whatever font the system gives, centred on the file type box (at y 2,
  // 24 high) beside it.
  label->adjustSize();
  label->move(5, 2 + (24 - label->height()) / 2);
  fileTypeBox_ = new QComboBox(panel);
  fileTypeBox_->setObjectName("ComboBox1");
  fileTypeBox_->setGeometry(107, 2, 198, 24);
  for (const auto& item : FileTypeItems()) fileTypeBox_->addItem(Q(item));
  destButton_ = new QPushButton(QStringLiteral("保存先フォルダ(&D)"), panel);
  destButton_->setObjectName("Button1");
  destButton_->setGeometry(2, 27, 121, 25);
  // Chosen with the button, or typed or pasted; the whole path is its tool tip.
  destEdit_ = new QLineEdit(panel);
  destEdit_->setObjectName("Edit1");
  destEdit_->setGeometry(2, 52, 303, 24);
  settingsButton_ = new QPushButton(QStringLiteral("変換設定(&S)"), panel);
  settingsButton_->setObjectName("Button2");
  settingsButton_->setGeometry(311, 2, 106, 36);
  reportButton_ = new QPushButton(QStringLiteral("フォント確認(&F)"), panel);
  reportButton_->setObjectName("Button3");
  reportButton_->setGeometry(311, 38, 106, 36);
  convertButton_ = new QPushButton(QStringLiteral("変換 (&T)"), panel);
  convertButton_->setObjectName("ButtonT");
  convertButton_->setGeometry(423, 2, 106, 46);
  exitButton_ = new QPushButton(QStringLiteral("終了 (&X)"), panel);
  exitButton_->setObjectName("ButtonX");
  exitButton_->setGeometry(423, 51, 106, 25);
  // The row under the buttons: the whole tree, the run logs and the undo of the last run.
  wholeTreeCheck_ = new QCheckBox(Q(kWholeTreeLabel), panel);
  wholeTreeCheck_->setObjectName("CheckSubfolders");
  wholeTreeCheck_->setToolTip(Q(kWholeTreeTip));
  wholeTreeCheck_->setGeometry(5, 80, 300, 24);
  openLogButton_ = new QPushButton(QStringLiteral("履歴を開く(&H)…"), panel);
  openLogButton_->setObjectName("ButtonLog");
  openLogButton_->setToolTip(
      QStringLiteral("変換の記録（ログ）を開いて、ファイルごとの結果を表示します"));
  openLogButton_->setGeometry(311, 79, 106, 25);
  restoreButton_ = new QPushButton(QStringLiteral("元に戻す(&U)"), panel);
  restoreButton_->setObjectName("ButtonUndo");
  restoreButton_->setToolTip(
      QStringLiteral("保存先フォルダへの前回の変換を、確認のうえ元に戻します"));
  restoreButton_->setGeometry(423, 79, 106, 25);
  // Takes the exit button's place while a conversion runs.
  cancelButton_ = new QPushButton(QStringLiteral("中止"), panel);
  cancelButton_->setObjectName("ButtonC");
  cancelButton_->setGeometry(423, 51, 106, 25);
  cancelButton_->setToolTip(QStringLiteral("変換中のファイルを終えてから止めます (Esc)"));
  cancelButton_->hide();
}

void MainWindow::buildStatusBar() {
  statusBar()->setObjectName("StatusBar1");
  statusLabel_ = new QLabel(statusBar());
  statusLabel_->setObjectName("StatusText");
  statusLabel_->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
  statusBar()->addWidget(statusLabel_, 1);
  progressBar_ = new QProgressBar(statusBar());
  progressBar_->setObjectName("ProgressBar1");
  progressBar_->setMaximumWidth(200);
  progressBar_->setMaximumHeight(14);
  progressBar_->hide();
  statusBar()->addPermanentWidget(progressBar_);
  selectionLabel_ = new QLabel(statusBar());
  selectionLabel_->setObjectName("SelectionText");
  statusBar()->addPermanentWidget(selectionLabel_);
  // The list's two views, as the file manager offers them at the right of its status bar;
  // Ctrl+1 and Ctrl+2 as in the Mac's (Explorer's Ctrl+Shift+digit is another key on a
  // Japanese keyboard).
  const auto viewButton = [this](const char16_t* label, const char16_t* tip, Qt::Key key) {
    auto* b = new QToolButton(statusBar());
    b->setText(Q(label));
    b->setToolTip(Q(tip));
    b->setCheckable(true);
    b->setAutoRaise(true);
    b->setShortcut(QKeySequence(Qt::CTRL | key));
    statusBar()->addPermanentWidget(b);
    return b;
  };
  detailsButton_ = viewButton(kDetailsViewLabel, kDetailsViewTip, Qt::Key_2);
  detailsButton_->setObjectName("DetailsViewButton");
  detailsButton_->setChecked(true);
  thumbnailsButton_ = viewButton(kThumbnailViewLabel, kThumbnailViewTip, Qt::Key_1);
  thumbnailsButton_->setObjectName("ThumbnailViewButton");
  connect(detailsButton_, &QToolButton::clicked, this, [this] { setThumbnailsShown(false); });
  connect(thumbnailsButton_, &QToolButton::clicked, this, [this] { setThumbnailsShown(true); });
  previewButton_ = new QToolButton(statusBar());
  previewButton_->setObjectName("PreviewButton");
  previewButton_->setText(Q(kPreviewToggle));
  previewButton_->setToolTip(Q(kPreviewToggleTip));
  previewButton_->setCheckable(true);
  previewButton_->setAutoRaise(true);
  statusBar()->addPermanentWidget(previewButton_);
  auto* about = new QToolButton(statusBar());
  about->setObjectName("AboutButton");
  about->setText(QStringLiteral("?"));
  about->setToolTip(QStringLiteral("バージョン情報 (F1)"));
  about->setAutoRaise(true);
  statusBar()->addPermanentWidget(about);
  connect(about, &QToolButton::clicked, this, [this] { showAbout(); });
}

void MainWindow::setTabOrders() {
  const QList<QWidget*> order = {
      folderTree_->treeView(), fileTypeBox_,   destButton_, destEdit_,     settingsButton_,
      reportButton_,           convertButton_, exitButton_, cancelButton_, wholeTreeCheck_,
      openLogButton_,          restoreButton_, fileList_,   thumbnailView_};
  for (qsizetype i = 1; i < order.size(); ++i) setTabOrder(order[i - 1], order[i]);
}

void MainWindow::connectSignals() {
  folderTimer_ = new QTimer(this);
  folderTimer_->setObjectName("Timer1");
  folderTimer_->setSingleShot(true);
  folderTimer_->setInterval(200);
  connect(folderTimer_, &QTimer::timeout, this, [this] { onFolderTimer(); });
  connect(folderTree_, &FolderTree::selectedFolderChanged, folderTimer_,
          qOverload<>(&QTimer::start));
  connect(fileTypeBox_, &QComboBox::activated, this, [this] { showFileList(sourceFolder_); });
  connect(destButton_, &QPushButton::clicked, this, [this] { browseForFolder(); });
  connect(destEdit_, &QLineEdit::textChanged, this,
          [this](const QString& text) { destEdit_->setToolTip(text); });
  connect(destEdit_, &QLineEdit::textEdited, this, [this] { clearStatus(); });
  connect(destEdit_, &QLineEdit::editingFinished, this, [this] {
    if (const QString dest = destination(); dest != destEdit_->text()) destEdit_->setText(dest);
  });
  connect(settingsButton_, &QPushButton::clicked, this, [this] { onSettingsClicked(); });
  connect(reportButton_, &QPushButton::clicked, this, [this] { onFontReportClicked(); });
  connect(convertButton_, &QPushButton::clicked, this, [this] { onConvertClicked(); });
  connect(exitButton_, &QPushButton::clicked, this, [this] { close(); });
  connect(openLogButton_, &QPushButton::clicked, this, [this] { onOpenLogClicked(); });
  connect(restoreButton_, &QPushButton::clicked, this, [this] { onRestoreClicked(); });
  connect(cancelButton_, &QPushButton::clicked, this, [this] { cancelWork(); });
  connect(fileList_->horizontalHeader(), &QHeaderView::sectionClicked, this, [this](int column) {
    clearStatus();
    fileModel_->columnClicked(column);
    showSortIndicator();
  });
  // A column the user sizes keeps its width from then on, and so do the others.
  connect(fileList_->horizontalHeader(), &QHeaderView::sectionResized, this, [this] {
    if (!fittingColumns_) columnsSized_ = true;
  });
  connect(fileList_->selectionModel(), &QItemSelectionModel::selectionChanged, this,
          [this] { updateSelectionText(); });
  connect(fileModel_, &QAbstractItemModel::modelReset, this, [this] { updateSelectionText(); });
  connect(thumbnailView_, &ThumbnailView::openRequested, this, [this] {
    QMetaObject::invokeMethod(
        this, [this] { onFileListDoubleClicked(); }, Qt::QueuedConnection);
  });
  connect(fileList_->selectionModel(), &QItemSelectionModel::currentChanged, this,
          [this](const QModelIndex& current) { previewFile(current); });
  connect(fileList_->selectionModel(), &QItemSelectionModel::selectionChanged, this,
          [this](const QItemSelection& selected) {
            const QModelIndex current = fileList_->selectionModel()->currentIndex();
            if (current.isValid() && fileList_->selectionModel()->isRowSelected(current.row()))
              return;
            if (!selected.isEmpty() && !selected.indexes().isEmpty())
              previewFile(selected.indexes().back());
          });
  connect(fileModel_, &QAbstractItemModel::modelReset, this, [this] { previewFile({}); });
  connect(previewButton_, &QToolButton::toggled, this, [this](bool on) { setPreviewShown(on); });
  auto* previewKey = new QShortcut(QKeySequence(Qt::Key_F3), this);
  previewKey->setObjectName("PreviewShortcut");
  connect(previewKey, &QShortcut::activated, previewButton_, &QToolButton::toggle);

  auto* refresh = new QShortcut(QKeySequence(Qt::Key_F5), this);
  refresh->setObjectName("RefreshShortcut");
  connect(refresh, &QShortcut::activated, this, [this] { onRefresh(); });
  auto* help = new QShortcut(QKeySequence(Qt::Key_F1), this);
  connect(help, &QShortcut::activated, this, [this] { showAbout(); });
  cancelShortcut_ = new QShortcut(QKeySequence(Qt::Key_Escape), this);
  cancelShortcut_->setObjectName("CancelShortcut");
  cancelShortcut_->setEnabled(false);
  connect(cancelShortcut_, &QShortcut::activated, this, [this] { cancelWork(); });

  connect(controller_.get(), &ConvertController::previewFinished, this,
          [this](const TConvertPreview& p, bool cancelled) { onPreviewFinished(p, cancelled); });
  connect(controller_.get(), &ConvertController::fileStarted, this,
          [this](size_t index, size_t total, const QString& name) {
            onFileStarted(index, total, name);
          });
  connect(controller_.get(), &ConvertController::fileDone, this,
          [this](size_t done, size_t total) { onFileDone(done, total); });
  connect(controller_.get(), &ConvertController::runFinished, this,
          [this](const ConvertCommandResult& r) { onRunFinished(r); });
  connect(controller_.get(), &ConvertController::restoreFinished, this,
          [this](const TRestoreResult& r, bool dryRun, const std::filesystem::path& log) {
            onRestoreFinished(r, dryRun, log);
          });
}

void MainWindow::showAbout() {
  dialogs_.About(this, QStringLiteral("<p><b>Zumelto</b> バージョン %1</p>"
                                      "<p>Jw_cad の図面（.jww）と図形（.jws）の文字のフォントを"
                                      "まとめて変更します。</p><p>Qt %2</p>")
                           .arg(QStringLiteral(ZUMELTO_VERSION), QString::fromLatin1(qVersion())));
}

QString MainWindow::firstStartFolder() const {
  const QString home = QDir::homePath();
  const QString desktop = QStandardPaths::writableLocation(QStandardPaths::DesktopLocation);
  if (!desktop.isEmpty() && QFileInfo(desktop).isDir() &&
      QDir(desktop).canonicalPath() != QDir(home).canonicalPath())
    return QDir::toNativeSeparators(desktop);
  return QDir::toNativeSeparators(home);
}

void MainWindow::start() {
  if (started_) return;
  started_ = true;
  const TSettingsStart found = StartSettings(files_.SettingsFile, settings_);
  // A file not used is no start from it: the defaults, the first start's folder.
  const bool firstStart = !found.Used() || !std::filesystem::exists(files_.SettingsFile);
  // One that stays where it is is never written over.
  keepSettingsFile_ = !found.Used() && found.KeptAs.empty();
  startMessage_ = Q(SettingsStartMessage(found, files_.SettingsFile));
  options_ = LoadProgramOptions(files_.SettingsFile);
  windowState_ = LoadWindowState(WindowStateFile(files_.SettingsFile));
  applyLayout(firstStart);
  fileModel_->setSort(windowState_.SortColumn, windowState_.SortDescending);
  showSortIndicator();
  wholeTreeCheck_->setChecked(windowState_.WholeTree);
  setThumbnailsShown(windowState_.Thumbnails);
  settingsDialog_->setWriteVersion(windowState_.WriteVersion);
  previewPane_->setRules(settings_.Conv);
  previewPane_->setShowsAfter(windowState_.PreviewAfter);
  previewWidth_ = windowState_.PreviewWidth;
  previewButton_->setChecked(windowState_.PreviewShown);
  // The profile named last: a file gone or changed into no profile names none.
  if (!windowState_.Profile.empty()) {
    TProfile profile;
    TProfileFault fault;
    if (LoadProfile(windowState_.Profile, profile, fault))
      settingsDialog_->setProfile(profile, QPath(windowState_.Profile));
  }
  QString folder = Q(settings_.Layout.SourceFolder);
  if (firstStart && folder.isEmpty()) folder = firstStartFolder();
  folderTree_->setSelectedFolder(folder);
  sourceFolder_ = folder;
  sourceLabel_->setText(kSourceLabel + folder);
  showFileList(folder);
}

void MainWindow::applyLayout(bool firstStart) {
  const TWindowLayout& l = settings_.Layout;
  // Wide enough for the tree at its width beside the whole command area.
  const int needed = l.TreeWidth + splitter_->handleWidth() + kCommandAreaWidth;
  if (!windowState_.MainGeometry.isEmpty() && restoreGeometry(windowState_.MainGeometry)) {
    if (windowState_.Maximized) {
      setWindowState(windowState() | Qt::WindowMaximized);
    } else if (const QPoint onScreen = OnScreen(QRect(pos(), size())); onScreen != pos()) {
      // A screen has gone since. (Only then: a move would take the place for the frame's,
      // which on X11 the restored one is not.)
      move(onScreen);
    }
  } else if (firstStart) {
    placeForFirstStart(needed);
  } else {
    resize(std::max(l.MainWidth, needed), l.MainHeight);
    PlaceOnScreen(this, l.MainLeft, l.MainTop);
  }
  destEdit_->setText(Q(l.DestFolder));
  fileTypeBox_->setCurrentIndex(l.FileType >= 0 && l.FileType < fileTypeBox_->count() ? l.FileType
                                                                                      : -1);
  // Widths the user gave the columns are kept; without a window-state file (kept by an
  // older version), widths other than those of a new settings file are the user's.
  columnsSized_ = windowState_.ColumnsSized.value_or(
      std::any_of(l.ListColumns.begin(), l.ListColumns.end(),
                  [](int32_t w) { return w != kDefaultColumnWidth; }));
  if (columnsSized_) {
    fittingColumns_ = true;
    for (int c = 0; c < kFileListColumns; ++c)
      fileList_->setColumnWidth(c, l.ListColumns[size_t(c)]);
    fittingColumns_ = false;
  }
  reportWindow_->resize(l.ReportWidth, l.ReportHeight);
  PlaceOnScreen(reportWindow_, l.ReportLeft, l.ReportTop);
  std::array<int, 6> widths{};
  for (size_t c = 0; c < widths.size(); ++c) widths[c] = int(l.ReportColumns[c]);
  reportWindow_->setColumnWidths(widths);
  PlaceOnScreen(settingsDialog_, l.DialogLeft, l.DialogTop);
  splitter_->setSizes({l.TreeWidth, std::max(1, width() - l.TreeWidth)});
}

void MainWindow::placeForFirstStart(int minWidth) {
  const QScreen* screen = QGuiApplication::primaryScreen();
  if (!screen) return;
  const QRect free = screen->availableGeometry();
  const QSize size = QSize(std::max(free.width() * 2 / 3, minWidth), free.height() * 2 / 3)
                         .expandedTo(minimumSizeHint())
                         .boundedTo(free.size());
  QRect place(QPoint(0, 0), size);
  place.moveCenter(free.center());
  setGeometry(place);
}

void MainWindow::showEvent(QShowEvent* event) {
  QMainWindow::showEvent(event);
  if (shownOnce_) return;
  shownOnce_ = true;
  // What was wrong with the settings file, over the window once it is there.
  if (!startMessage_.isEmpty())
    QMetaObject::invokeMethod(
        this, [this] { dialogs_.ErrorMessage(this, std::exchange(startMessage_, QString())); },
        Qt::QueuedConnection);
  // The splitter shares out its width only once it is laid out; give the tree its width.
  const int tree = settings_.Layout.TreeWidth;
  splitter_->setSizes({tree, std::max(1, splitter_->width() - tree)});
  applyPreviewWidth();
  fitColumns();
}

void MainWindow::gatherLayout() {
  TWindowLayout& l = settings_.Layout;
  // A maximized window keeps the place it comes back to, its frame's as pos() is.
  const bool normal = !(windowState() & (Qt::WindowMaximized | Qt::WindowFullScreen));
  const QRect place =
      normal ? QRect(pos(), size()) : normalGeometry().translated(pos() - geometry().topLeft());
  l.MainLeft = place.x();
  l.MainTop = place.y();
  l.MainWidth = place.width();
  l.MainHeight = place.height();
  if (shownOnce_) l.TreeWidth = splitter_->sizes().value(0, l.TreeWidth);
  l.SourceFolder = U(sourceFolder_);
  l.DestFolder = U(destination());
  l.FileType = fileTypeBox_->currentIndex();
  for (int c = 0; c < kFileListColumns; ++c) l.ListColumns[size_t(c)] = fileList_->columnWidth(c);
  l.ReportLeft = reportWindow_->x();
  l.ReportTop = reportWindow_->y();
  l.ReportWidth = reportWindow_->width();
  l.ReportHeight = reportWindow_->height();
  const std::array<int, 6> widths = reportWindow_->columnWidths();
  for (size_t c = 0; c < widths.size(); ++c) l.ReportColumns[c] = widths[c];
  l.DialogLeft = settingsDialog_->x();
  l.DialogTop = settingsDialog_->y();
}

void MainWindow::saveWindowState() {
  WindowState state;
  state.MainGeometry = saveGeometry();
  state.Maximized = isMaximized();
  state.SortColumn = fileModel_->sortColumn();
  state.SortDescending = fileModel_->descending();
  state.ColumnsSized = columnsSized_;
  state.WholeTree = wholeTreeCheck_->isChecked();
  state.Thumbnails = thumbnailsShown();
  state.WriteVersion = settingsDialog_->writeVersion();
  if (shownOnce_ && !previewPane_->isHidden())
    previewWidth_ = listSplitter_->sizes().value(1, previewWidth_);
  state.PreviewShown = previewButton_->isChecked();
  state.PreviewWidth = previewWidth_;
  state.PreviewAfter = previewPane_->showsAfter();
  state.Profile = ToPath(U(settingsDialog_->profilePath()));
  // What cannot be kept is only the window's places: nothing to tell the user of.
  SaveWindowState(WindowStateFile(files_.SettingsFile), state);
}

void MainWindow::fitColumns() {
  if (columnsSized_) return;
  QHeaderView* header = fileList_->horizontalHeader();
  for (int c = 0; c < kFileListColumns; ++c) {
    const QAbstractItemView* view = fileList_;  // public there
    int w = std::max(header->sectionSizeHint(c), view->sizeHintForColumn(c));
    if (c != 0) w = std::min(w, kMaxFittedWidth);
    fittedWidths_[size_t(c)] = w;
  }
  stretchNameColumn();
}

void MainWindow::stretchNameColumn() {
  if (columnsSized_ || fittedWidths_[0] == 0) return;
  // Type, time, size and version whole; the name and then the memo share the rest, the
  // name as wide as the longest where it can be, the memo at least as wide as its caption;
  // what is left over widens the name.
  constexpr int kName = 0, kMemo = 2;
  const int list = fileList_->viewport()->width();
  int fixed = 0;
  for (int c = 0; c < kFileListColumns; ++c)
    if (c != kName && c != kMemo) fixed += fittedWidths_[size_t(c)];
  const int shared = list - fixed;
  const int memoLeast = fileList_->horizontalHeader()->sectionSizeHint(kMemo);
  int name = std::min(fittedWidths_[kName], std::max(shared - memoLeast, kMinNameWidth));
  const int memo = std::max(memoLeast, std::min(fittedWidths_[kMemo], shared - name));
  name = std::max(name, shared - memo);
  fittingColumns_ = true;
  for (int c = 0; c < kFileListColumns; ++c)
    fileList_->setColumnWidth(c, c == kName ? name : c == kMemo ? memo : fittedWidths_[size_t(c)]);
  fittingColumns_ = false;
}

void MainWindow::showSortIndicator() {
  QHeaderView* header = fileList_->horizontalHeader();
  header->setSortIndicatorShown(true);
  header->setSortIndicator(fileModel_->sortColumn(),
                           fileModel_->descending() ? Qt::DescendingOrder : Qt::AscendingOrder);
}

bool MainWindow::saveSettings() {
  gatherLayout();
  if (files_.SettingsFile.empty()) return true;  // nowhere to keep them: the defaults next time
  if (keepSettingsFile_) return true;            // not over the file the start could not use
  const TResult saved = SaveSettings(files_.SettingsFile, settings_);
  if (saved) return true;
  dialogs_.ErrorMessage(this, QStringLiteral("設定ファイルを保存できませんでした。\r\n") +
                                  QPath(files_.SettingsFile) + QStringLiteral("\r\n") +
                                  Q(ReasonText(saved.Reason, saved.Detail)));
  return false;
}

bool MainWindow::askToStopRun() {
  if (closeWhenIdle_ || asking_) return false;  // asked already
  // No new file is started while the question is open; the one under way goes on.
  asking_ = true;
  controller_->pause();
  statusAfterAsking_ = statusText();
  setStatus(QStringLiteral("次のファイルの変換は、お答えがあるまで待っています。"));
  const bool stop = dialogs_.Question(this, QStringLiteral("変換中です。中止して終了しますか？"));
  asking_ = false;
  std::unique_ptr<ConvertCommandResult> ended = std::move(endedWhileAsking_);
  if (!stop) {
    controller_->resume();
    if (!ended) {
      setStatus(statusAfterAsking_);
      return false;
    }
    showRunEnd(*ended);
    resumeFolderTimer();
    return false;
  }
  closeWhenIdle_ = true;
  if (!ended) {
    // The run stops as a cancel stops it, after the file under way; the window closes
    // once it has, saying what was written.
    cancelWork();
    controller_->resume();
    return false;
  }
  showRunEnd(*ended);
  return true;
}

void MainWindow::closeEvent(QCloseEvent* event) {
  if (controller_->isConverting() && !askToStopRun()) {
    event->ignore();
    return;
  }
  if (controller_->isWorking() || fontJob_->isRunning()) {
    // A preview or a font count only reads: it stops after the files being read, and the
    // window closes once it has.
    closeWhenIdle_ = true;
    cancelWork();
    event->ignore();
    return;
  }
  if (!closed_ && started_) {
    closed_ = true;
    folderTimer_->stop();
    saveSettings();
    saveWindowState();
  }
  event->accept();
}

void MainWindow::setStatus(const QString& text) {
  statusLabel_->setText(text);
  statusLabel_->repaint();
}

void MainWindow::clearStatus() { setStatus(listingStatus_); }

QString MainWindow::statusText() const { return statusLabel_->text(); }

void MainWindow::updateSelectionText() {
  const qsizetype n = fileList_->selectionModel()->selectedRows().size();
  selectionLabel_->setText(n > 0 ? QStringLiteral("選択：%1個").arg(n) : QString());
}

void MainWindow::setThumbnailsShown(bool shown) {
  QAbstractItemView* view = shown ? static_cast<QAbstractItemView*>(thumbnailView_) : fileList_;
  detailsButton_->setChecked(!shown);
  thumbnailsButton_->setChecked(shown);
  if (listViews_->currentWidget() == view) return;
  const bool hadFocus = listViews_->currentWidget()->hasFocus();
  listViews_->setCurrentWidget(view);
  // The same file current and in view; the grid knows only the names' column.
  if (const QModelIndex current = fileList_->selectionModel()->currentIndex(); current.isValid()) {
    const QModelIndex first = current.siblingAtColumn(0);
    if (shown) fileList_->selectionModel()->setCurrentIndex(first, QItemSelectionModel::NoUpdate);
    view->scrollTo(first);
  }
  if (hadFocus) view->setFocus();
}

bool MainWindow::thumbnailsShown() const { return listViews_->currentWidget() == thumbnailView_; }

void MainWindow::pauseFolderTimer() { folderTimer_->stop(); }

void MainWindow::resumeFolderTimer() {
  if (!isBusy() && folderTree_->selectedFolder() != sourceFolder_) folderTimer_->start();
}

void MainWindow::onFolderTimer() {
  if (isBusy()) return;
  openSourceFolder(folderTree_->selectedFolder());
}

void MainWindow::openSourceFolder(const QString& folder) {
  if (folder.isEmpty() || folder == sourceFolder_) return;
  sourceLabel_->setText(kSourceLabel + folder);
  showFileList(folder);
  sourceFolder_ = folder;
}

void MainWindow::openDropped(const QString& folder, const QStringList& names) {
  folderTree_->setSelectedFolder(folder);
  if (folder == sourceFolder_)
    showFileList(folder);
  else
    openSourceFolder(folder);
  if (!names.isEmpty()) selectNames(names);
}

void MainWindow::selectNames(const QStringList& names) {
  // One selection of them all: a thousand files are selected as fast as one.
  const QSet<QString> wanted(names.begin(), names.end());
  QItemSelection rows;
  QModelIndex first;
  for (size_t r = 0; r < fileModel_->rows().size(); ++r) {
    if (!wanted.contains(Q(fileModel_->rows()[r].Name))) continue;
    const QModelIndex index = fileModel_->index(int(r), 0);
    rows.select(index, index);
    if (!first.isValid()) first = index;
  }
  QItemSelectionModel* selection = fileList_->selectionModel();
  selection->select(rows, QItemSelectionModel::ClearAndSelect | QItemSelectionModel::Rows);
  if (!first.isValid()) return;
  selection->setCurrentIndex(first, QItemSelectionModel::NoUpdate);
  fileList_->scrollTo(first);
  thumbnailView_->scrollTo(first);
}

void MainWindow::showFileList(const QString& folder) {
  const bool sameFolder = folder == sourceFolder_;
  const std::vector<std::u16string> keep =
      sameFolder ? selectedNames() : std::vector<std::u16string>{};
  listingStatus_ = Q(kListSearching);
  setStatus(listingStatus_);
  fileModel_->setRows({});
  thumbnailView_->setFolder(folder);
  if (!FolderExist(PathOf(folder))) return;
  BusyCursor busy;
  std::vector<TFileRow> rows = ListFolder(PathOf(folder), fileTypeBox_->currentIndex());
  const size_t n = rows.size();
  fileModel_->setRows(std::move(rows));
  for (size_t r = 0; r < fileModel_->rows().size(); ++r)
    if (std::find(keep.begin(), keep.end(), fileModel_->rows()[r].Name) != keep.end())
      fileList_->selectionModel()->select(fileModel_->index(int(r), 0),
                                          QItemSelectionModel::Select | QItemSelectionModel::Rows);
  fitColumns();
  listingStatus_ = Q(ListFoundText(n));
  setStatus(listingStatus_);
}

void MainWindow::onRefresh() {
  if (isBusy()) return;
  showFileList(sourceFolder_);
}

std::vector<std::u16string> MainWindow::selectedNames() const {
  QModelIndexList selected = fileList_->selectionModel()->selectedRows();
  std::sort(selected.begin(), selected.end(),
            [](const QModelIndex& a, const QModelIndex& b) { return a.row() < b.row(); });
  std::vector<std::u16string> names;
  for (const QModelIndex& i : selected)
    if (i.row() < int(fileModel_->rows().size()))
      names.push_back(fileModel_->rows()[size_t(i.row())].Name);
  return names;
}

void MainWindow::browseForFolder() {
  clearStatus();
  const QString chosen = dialogs_.ChooseFolder(this, kBrowseTitle, destination());
  if (!chosen.isEmpty()) destEdit_->setText(QDir::toNativeSeparators(chosen));
}

QString MainWindow::destination() const {
  QString dest = destEdit_->text().trimmed();
  // A path copied from the file manager may come in quotes.
  if (dest.size() >= 2 && dest.startsWith(u'"') && dest.endsWith(u'"'))
    dest = dest.mid(1, dest.size() - 2).trimmed();
  return dest;
}

void MainWindow::reselect(const QStringList& sources) {
  if (isBusy() || sources.isEmpty()) return;
  // The files of the first one's folder: a run converts the files of one folder.
  const QString folder = QDir::toNativeSeparators(QFileInfo(sources.front()).absolutePath());
  QStringList names;
  for (const QString& source : sources) {
    const QFileInfo info(source);
    if (QDir::toNativeSeparators(info.absolutePath()) == folder &&
        IsConvertibleName(U(info.fileName())))
      names.push_back(info.fileName());
  }
  openDropped(folder, names);
  activateWindow();
  listViews_->currentWidget()->setFocus();
  setStatus(QStringLiteral("変換できなかったファイル%1個を選択しました。")
                .arg(fileList_->selectionModel()->selectedRows().size()));
}

void MainWindow::setPreviewShown(bool shown) {
  if (previewButton_->isChecked() != shown) {
    previewButton_->setChecked(shown);  // comes back here
    return;
  }
  if (!shown && shownOnce_ && !previewPane_->isHidden())
    previewWidth_ = listSplitter_->sizes().value(1, previewWidth_);
  previewPane_->setVisible(shown);
  if (shown) applyPreviewWidth();
}

void MainWindow::applyPreviewWidth() {
  if (!previewButton_->isChecked()) return;
  const int total = listSplitter_->width();
  const int wanted = previewWidth_ > 0 ? previewWidth_ : int(total * kFirstPreviewShare);
  const int pane = std::max(kMinPreviewWidth, wanted);
  listSplitter_->setSizes({std::max(1, total - pane), pane});
}

void MainWindow::previewFile(const QModelIndex& row) {
  QString file;
  if (row.isValid() && row.row() < int(fileModel_->rows().size()))
    file = QDir(sourceFolder_).filePath(Q(fileModel_->rows()[size_t(row.row())].Name));
  previewPane_->showFile(file);
}

bool MainWindow::isBusy() const {
  return controller_->isOpen() || controller_->isWorking() || fontJob_->isRunning();
}

void MainWindow::onConvertClicked() {
  if (isBusy()) return;
  // The list must not be refilled under the command while one of its messages is open.
  pauseFolderTimer();
  // The whole tree takes the folder as it is; otherwise the selection.
  const bool wholeTree = wholeTreeCheck_->isChecked();
  const std::vector<std::u16string> names =
      wholeTree ? std::vector<std::u16string>{} : selectedNames();
  if (!wholeTree && FontReportSelection(names).empty()) {
    dialogs_.Warning(this, kNoConvertSelection);
    setStatus(kNoConvertSelection);
    resumeFolderTimer();
    return;
  }
  ConvertChoices choices;
  choices.WholeTree = wholeTree;
  choices.WriteVersion = settingsDialog_->writeVersion();
  if (settingsDialog_->profile()) choices.Standard = settingsDialog_->profile()->Standard;
  if (const std::u16string refusal =
          controller_->open(U(sourceFolder_), U(destination()), names, settings_.Conv,
                            options_.BackupGenerations, choices);
      !refusal.empty()) {
    dialogs_.Warning(this, Q(refusal));
    destButton_->setFocus();
    setStatus(FirstLine(Q(refusal)));
    resumeFolderTimer();
    return;
  }
  resultWindow_->hide();  // the results of the last run
  if (!controller_->unsupported().empty())
    dialogs_.Warning(this, Q(UnsupportedFilesMessage(controller_->unsupported())));
  beginWork(true);
  setStatus(QStringLiteral("変換する内容を確認しています…"));
  controller_->startPreview();
}

void MainWindow::onPreviewFinished(const TConvertPreview& preview, bool cancelled) {
  endWork();
  if (cancelled) {  // the controller has let the destination go
    setStatus(QStringLiteral("変換を取りやめました。"));
    if (!closeIfAsked()) resumeFolderTimer();
    return;
  }
  // A whole tree without a drawing or figure in it: nothing to confirm.
  if (preview.WholeTree && preview.Files == 0 && preview.Failed.empty()) {
    controller_->discard();
    dialogs_.Warning(this, Q(kNoFilesInTree));
    setStatus(Q(kNoFilesInTree));
    resumeFolderTimer();
    return;
  }
  if (!dialogs_.ConfirmConvert(this, Q(PreviewText(preview, profileInUseName())), preview)) {
    controller_->discard();  // lets the destination go again
    setStatus(QStringLiteral("変換を取りやめました。"));
    resumeFolderTimer();
    return;
  }
  // Earlier runs' logs show some targets up to date (a run stopped, say): only the rest?
  if (const size_t skips = controller_->resumeSkips(); skips > 0) {
    if (dialogs_.Question(this, Q(ResumeQuestion(skips, preview.Files)))) {
      if (const std::u16string refusal = controller_->reopenResumed(); !refusal.empty()) {
        dialogs_.Warning(this, Q(refusal));
        setStatus(FirstLine(Q(refusal)));
        resumeFolderTimer();
        return;
      }
    }
  }
  startConversion();
}

void MainWindow::beginWork(bool busyCursor) {
  // The window's own: it may not be active again yet after a dialog.
  focusBeforeWork_ = focusWidget();
  setCommandsEnabled(false);
  if (busyCursor && !busyCursor_) {
    QApplication::setOverrideCursor(Qt::BusyCursor);
    busyCursor_ = true;
  }
}

void MainWindow::endWork() {
  if (busyCursor_) {
    QApplication::restoreOverrideCursor();
    busyCursor_ = false;
  }
  setCommandsEnabled(true);
  // Turning the commands off took the focus away from them.
  if (focusBeforeWork_ && focusBeforeWork_->isEnabled() && focusBeforeWork_->isVisible())
    focusBeforeWork_->setFocus();
  focusBeforeWork_ = nullptr;
}

bool MainWindow::closeIfAsked() {
  if (!closeWhenIdle_) return false;
  close();
  return true;
}

void MainWindow::setCommandsEnabled(bool enabled) {
  for (QWidget* w : std::initializer_list<QWidget*>{
           fileTypeBox_, destButton_, destEdit_, settingsButton_, reportButton_, convertButton_,
           folderTree_, wholeTreeCheck_, openLogButton_, restoreButton_})
    w->setEnabled(enabled);
  exitButton_->setVisible(enabled);
  cancelButton_->setVisible(!enabled);
  cancelButton_->setEnabled(!enabled);
  cancelShortcut_->setEnabled(!enabled);
}

void MainWindow::startConversion() {
  beginWork(false);
  progressBar_->setRange(0, int(controller_->selected()));
  progressBar_->setValue(0);
  progressBar_->show();
  setStatus(QString());
  controller_->startRun();
}

void MainWindow::onFileStarted(size_t index, size_t total, const QString& name) {
  const QString text = Q(ProgressText(index, total, U(name)));
  // While it asks whether to stop, the status says that the run waits; the files started
  // before show once it goes on.
  if (asking_)
    statusAfterAsking_ = text;
  else
    setStatus(text);
}

void MainWindow::onFileDone(size_t done, size_t total) {
  progressBar_->setRange(0, int(total));
  progressBar_->setValue(int(done));
}

void MainWindow::cancelWork() {
  if (controller_->isWorking()) {
    if (controller_->isCancelling()) return;
    const bool converting = controller_->isConverting();
    controller_->cancel();
    cancelButton_->setEnabled(false);
    if (converting)
      setStatus(QStringLiteral("中止しています…（変換中のファイルを終えてから止まります）"));
  } else if (fontJob_->isRunning()) {
    fontJob_->cancel();
    cancelButton_->setEnabled(false);
  }
}

void MainWindow::onRunFinished(const ConvertCommandResult& r) {
  progressBar_->hide();
  endWork();
  if (asking_) {  // told once the question whether to stop it is answered
    endedWhileAsking_ = std::make_unique<ConvertCommandResult>(r);
    return;
  }
  showRunEnd(r);
  if (!closeIfAsked()) resumeFolderTimer();
}

void MainWindow::showRunEnd(const ConvertCommandResult& r) {
  QString status = Q(ConvertStatusText(r));
  if (r.Cancelled) status = QStringLiteral("中止しました。") + status;
  setStatus(status);
  // Before the program ends, what the run wrote and what not; otherwise the results.
  if (closeWhenIdle_) {
    if (const std::u16string message = ExitAfterRunMessage(r); !message.empty())
      dialogs_.Message(this, Q(message));
  } else if (NeedsAttention(r.Items)) {
    resultWindow_->setSuggestedCsvFile(
        QDir::toNativeSeparators(QDir(destination()).filePath(QStringLiteral("変換結果.csv"))));
    resultWindow_->setWindowTitle(Q(kResultsCaption));
    resultWindow_->showResults(status, ResultRows(r.Items), true);
  }
}

void MainWindow::onRestoreClicked() {
  if (isBusy()) return;
  clearStatus();
  const QString dest = destination();
  if (dest.isEmpty()) {
    dialogs_.Warning(this, Q(kMsgDestEmpty));
    destButton_->setFocus();
    setStatus(Q(kMsgDestEmpty));
    return;
  }
  pauseFolderTimer();
  resultWindow_->hide();
  beginWork(true);
  setStatus(QStringLiteral("元に戻す内容を確認しています…"));
  controller_->startRestore(U(dest), true);
}

void MainWindow::onRestoreFinished(const TRestoreResult& r, bool dryRun,
                                   const std::filesystem::path& log) {
  endWork();
  if (closeIfAsked()) return;
  if (!r) {
    const QString message = Q(RestoreRefusalMessage(r));
    dialogs_.Warning(this, message);
    setStatus(FirstLine(message));
    resumeFolderTimer();
    return;
  }
  const QString status = Q(RestoreStatusText(r, dryRun));
  if (dryRun) {
    const TRestoreCounts counts = CountRestore(r);
    if (counts.Restored + counts.Removed == 0) {
      dialogs_.Message(this, Q(RestoreNothingMessage(r)));
      setStatus(QStringLiteral("元に戻すファイルはありませんでした。"));
      if (!r.Items.empty()) {
        resultWindow_->setWindowTitle(Q(kRestoreResultsCaption));
        resultWindow_->showResults(status, RestoreRows(r, true), false);
        resultWindow_->setFilter(ResultWindow::Filter::All);
      }
      resumeFolderTimer();
      return;
    }
    // Only once the user has seen how many files it puts back and removes.
    if (!dialogs_.Question(this, Q(RestoreQuestion(r, log)))) {
      setStatus(QStringLiteral("元に戻すのを取りやめました。"));
      resumeFolderTimer();
      return;
    }
    beginWork(true);
    setStatus(QStringLiteral("元に戻しています…"));
    controller_->startRestore(U(QPath(r.Folder)), false);
    return;
  }
  setStatus(status);
  resultWindow_->setSuggestedCsvFile(QDir::toNativeSeparators(
      QDir(QPath(r.Folder)).filePath(QStringLiteral("元に戻した結果.csv"))));
  resultWindow_->setWindowTitle(Q(kRestoreResultsCaption));
  resultWindow_->showResults(status, RestoreRows(r, false), false);
  resultWindow_->setFilter(ResultWindow::Filter::All);
  resumeFolderTimer();
}

void MainWindow::onOpenLogClicked() {
  if (isBusy()) return;
  clearStatus();
  const QString file =
      dialogs_.ChooseOpenFile(this, Q(kOpenLogTitle), destination(), Q(kOpenLogFilter));
  if (!file.isEmpty()) openLog(file);
}

void MainWindow::openLog(const QString& file) {
  TLogRead read;
  {
    BusyCursor busy;
    read = ReadRunLog(PathOf(file));
  }
  if (!read.Ok()) {
    const QString message = Q(LogRefusedMessage(PathOf(file), read.Fault));
    dialogs_.Warning(this, message);
    setStatus(FirstLine(message));
    return;
  }
  const TRunLog& log = read.Log;
  const QString summary = Q(LogSummaryText(PathOf(file), log));
  std::vector<ResultRow> rows;
  const bool restore = log.Header.Kind == TLogKind::Restore;
  if (restore) {
    for (const TLogRestore& r : log.Restores)
      rows.push_back(
          RestoreRow(log.Header.Destination, r.Target, r.Action, r.Backup, r.Error, false));
  } else {
    rows = LogRows(log.Files);
  }
  QString csv = file;
  if (csv.endsWith(QStringLiteral(".log.jsonl"))) csv.chop(int(qstrlen(".log.jsonl")));
  resultWindow_->setSuggestedCsvFile(csv + QStringLiteral(".csv"));
  resultWindow_->setWindowTitle(Q(kLogResultsCaption));
  resultWindow_->showResults(summary, std::move(rows), !restore);
  if (restore) resultWindow_->setFilter(ResultWindow::Filter::All);
  setStatus(QStringLiteral("履歴を開きました：") + QDir::toNativeSeparators(file));
}

void MainWindow::countFonts(std::vector<std::u16string> names,
                            std::function<void(const std::vector<TFileFonts>& files)> show) {
  auto files = std::make_shared<std::vector<TFileFonts>>();
  if (names.empty()) {
    show(*files);
    resumeFolderTimer();
    return;
  }
  beginWork(true);
  const std::filesystem::path folder = PathOf(sourceFolder_);
  fontJob_->start(
      [this, files, folder, names = std::move(names)](const std::atomic<bool>& cancel) {
        if (fontCountHook_) fontCountHook_(cancel);
        for (const std::u16string& name : names) {
          if (cancel) return;
          files->push_back(CountFontsFile(folder / ToPath(name)));
        }
      },
      [this, files, show = std::move(show)](bool cancelled) {
        endWork();
        if (closeIfAsked()) return;
        if (!cancelled) show(*files);
        resumeFolderTimer();
      });
}

void MainWindow::onSettingsClicked() {
  if (isBusy()) return;
  clearStatus();
  pauseFolderTimer();
  // The dialog offers the fonts of the first drawings of the selection.
  std::vector<std::u16string> names = FontReportSelection(selectedNames());
  if (names.size() > kMaxFontSources) names.resize(kMaxFontSources);
  countFonts(std::move(names), [this](const std::vector<TFileFonts>& files) {
    settingsDialog_->setDrawingFonts(DrawingFonts(files));
    // Rules confirmed with OK are written at once, so a crash later cannot lose them.
    if (settingsDialog_->execute(settings_.Conv)) {
      saveSettings();
      previewPane_->setRules(settings_.Conv);
    }
  });
}

void MainWindow::onFontReportClicked() {
  if (isBusy()) return;
  clearStatus();
  pauseFolderTimer();
  // The files a conversion would take: the whole tree, or the selection's drawings.
  const bool wholeTree = wholeTreeCheck_->isChecked();
  const std::filesystem::path folder = PathOf(sourceFolder_);
  std::vector<std::filesystem::path> paths;
  if (wholeTree && !sourceFolder_.isEmpty()) {
    paths.push_back(folder);
  } else if (!wholeTree) {
    for (const std::u16string& name : FontReportSelection(selectedNames()))
      paths.push_back(folder / ToPath(name));
  }
  if (paths.empty()) {
    dialogs_.Warning(this, wholeTree ? Q(kNoSourceFolder) : Q(kFontReportNoSelection));
    resumeFolderTimer();
    return;
  }
  TAuditOptions options;
  options.Recursive = wholeTree;
  options.Rules = settings_.Conv;
  const std::optional<TProfile>& profile = settingsDialog_->profile();
  if (profile) options.Standard = profile->Standard;
  options.Workers = std::max(2u, std::thread::hardware_concurrency());
  const std::u16string profileName = profile ? profileInUseName() : std::u16string();
  auto audit = std::make_shared<TAudit>();
  beginWork(true);
  fontJob_->start(
      [this, audit, paths = std::move(paths), options,
       fontList = reportWindow_->fontList()](const std::atomic<bool>& cancel) mutable {
        if (fontCountHook_) fontCountHook_(cancel);
        if (cancel) return;
        std::set<std::u16string> families;
        if (fontList && fontList(families)) options.Installed = std::move(families);
        options.Cancel = &cancel;
        *audit = RunAudit(paths, options);
      },
      [this, audit, folder, profileName](bool cancelled) {
        endWork();
        if (closeIfAsked()) return;
        if (!cancelled) {
          reportWindow_->showAudit(std::move(*audit), folder, profileName, sourceFolder_);
          reportWindow_->exec();
        }
        resumeFolderTimer();
      });
}

std::u16string MainWindow::profileInUseName() const {
  const std::optional<TProfile>& profile = settingsDialog_->profile();
  if (!profile) return {};
  if (!profile->Name.empty()) return profile->Name;
  return FromPath(PathOf(settingsDialog_->profilePath()).stem());
}

void MainWindow::onFileListDoubleClicked() {
  const TOpenAction a = DecideOpen(U(sourceFolder_), selectedNames());
  if (a.Beep) dialogs_.Beep();
  if (const std::u16string message = OpenMessage(a); !message.empty()) {
    if (a.ErrorDialog)
      dialogs_.ErrorMessage(this, Q(message));
    else
      dialogs_.Warning(this, Q(message));
  }
  if (!a.Open) {
    setStatus(Q(OpenStatus(a)));
    return;
  }
  const QString path = QPath(a.Path);
  if (dialogs_.OpenDocument(path)) {
    setStatus(QStringLiteral("ファイル「%1」を開きました。").arg(path));
  } else {
    const QString text = QStringLiteral("ファイル「%1」を開けませんでした。").arg(path);
    dialogs_.ErrorMessage(this, text + QStringLiteral("\r\nこの種類のファイルを開くプログラムが"
                                                      "設定されていない可能性があります。"));
    setStatus(text);
  }
}

bool MainWindow::eventFilter(QObject* watched, QEvent* event) {
  // A double-click anywhere in the list, rows or empty space, as the list's own event.
  if (watched == fileList_->viewport() && event->type() == QEvent::MouseButtonDblClick)
    QMetaObject::invokeMethod(
        this, [this] { onFileListDoubleClicked(); }, Qt::QueuedConnection);
  // The name column takes the width the list gains or loses.
  if (watched == fileList_->viewport() && event->type() == QEvent::Resize) stretchNameColumn();
  // Enter on a row opens it as a double-click does.
  if (watched == fileList_ && event->type() == QEvent::KeyPress) {
    const auto* key = static_cast<QKeyEvent*>(event);
    if ((key->key() == Qt::Key_Return || key->key() == Qt::Key_Enter) &&
        key->modifiers() == Qt::NoModifier) {
      onFileListDoubleClicked();
      return true;
    }
  }
  return QMainWindow::eventFilter(watched, event);
}

void MainWindow::dragEnterEvent(QDragEnterEvent* event) {
  if (isBusy() || !event->mimeData()->hasUrls()) return;
  for (const QUrl& url : event->mimeData()->urls())
    if (url.isLocalFile() && QFileInfo::exists(url.toLocalFile())) {
      event->acceptProposedAction();
      return;
    }
}

void MainWindow::dropEvent(QDropEvent* event) {
  if (isBusy()) return;
  // A folder opens; files open their folder with them selected (those of the first
  // file's folder).
  QString folder;
  QStringList names;
  for (const QUrl& url : event->mimeData()->urls()) {
    if (!url.isLocalFile()) continue;
    const QFileInfo info(url.toLocalFile());
    if (info.isDir()) {
      if (folder.isEmpty())
        folder = QDir::toNativeSeparators(QDir::cleanPath(info.absoluteFilePath()));
      break;
    }
    if (!info.exists()) continue;
    const QString parent = QDir::toNativeSeparators(QDir::cleanPath(info.absolutePath()));
    if (folder.isEmpty()) folder = parent;
    if (parent == folder) names.push_back(info.fileName());
  }
  if (folder.isEmpty()) return;
  event->acceptProposedAction();
  openDropped(folder, names);
}

}  // namespace zumelto
