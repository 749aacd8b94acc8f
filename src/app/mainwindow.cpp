// The main window.
#include "app/mainwindow.h"

#include <QApplication>
#include <QCloseEvent>
#include <QComboBox>
#include <QDir>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QSplitter>
#include <QStatusBar>
#include <QTableView>
#include <QTableWidget>
#include <QTimer>
#include <QTreeView>
#include <QVBoxLayout>
#include <algorithm>

#include "app/appdialogs.h"
#include "app/filelistmodel.h"
#include "app/foldertree.h"
#include "app/fontreportwindow.h"
#include "app/qtstr.h"
#include "app/settingsdialog.h"
#include "convert/convertcmd.h"
#include "convert/filelist.h"
#include "convert/fontreport.h"
#include "convert/locations.h"

namespace zumelto {

namespace {

const QString kSourceLabel = QStringLiteral("参照フォルダ：");
const QString kBrowseTitle = QStringLiteral("変換後のファイルを保存するフォルダを指定して下さい");

// Keeps the cursor busy while the window works without answering.
class BusyCursor {
 public:
  BusyCursor() { QApplication::setOverrideCursor(Qt::WaitCursor); }
  ~BusyCursor() { QApplication::restoreOverrideCursor(); }
  BusyCursor(const BusyCursor&) = delete;
  BusyCursor& operator=(const BusyCursor&) = delete;
};

}  // namespace

// The convert command's front end: message boxes, the focus on "保存先フォルダ", the
// status text and the progress bar, each repainted at once.
class ConvertUiImpl : public ConvertUi {
 public:
  explicit ConvertUiImpl(TForm1& w) : w_(w) {}
  void Message(const std::u16string& text) override { w_.dialogs_.Message(&w_, Q(text)); }
  void FocusDestination() override { w_.Button1->setFocus(); }
  void Status(const std::u16string& text) override { w_.SetStatus(Q(text)); }
  void Progress(int done, int total) override {
    if (total <= 0) return;
    w_.ProgressBar1->setRange(0, total);
    w_.ProgressBar1->setValue(done);
    w_.ProgressBar1->show();
    w_.ProgressBar1->repaint();
  }

 private:
  TForm1& w_;
};

TForm1::TForm1(const TAppPaths& files, AppDialogs& dialogs, QWidget* parent)
    : QMainWindow(parent), files_(files), dialogs_(dialogs) {
  setObjectName("TForm1");
  setWindowTitle(QStringLiteral("Zumelto Ver." ZUMELTO_VERSION));
  QFont f = font();
  f.setPixelSize(12);
  setFont(f);

  auto* central = new QWidget(this);
  auto* column = new QVBoxLayout(central);
  column->setContentsMargins(0, 0, 0, 0);
  column->setSpacing(0);

  Label1 = new QLabel(kSourceLabel, central);
  Label1->setObjectName("Label1");
  Label1->setFixedHeight(16);
  Label1->setAutoFillBackground(true);
  QPalette white = Label1->palette();
  white.setColor(QPalette::Window, Qt::white);
  white.setColor(QPalette::WindowText, Qt::black);
  Label1->setPalette(white);
  Label1->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Fixed);
  column->addWidget(Label1);

  Splitter1 = new QSplitter(Qt::Horizontal, central);
  Splitter1->setObjectName("Splitter1");
  Splitter1->setChildrenCollapsible(false);
  column->addWidget(Splitter1, 1);

  plExplorerFolderTree1 = new TplExplorerFolderTree(Splitter1);
  plExplorerFolderTree1->setObjectName("plExplorerFolderTree1");
  plExplorerFolderTree1->setMinimumWidth(20);
  plExplorerFolderTree1->SetRootFolder(QString());
  plExplorerFolderTree1->SetSelectFolder(QString());

  auto* panel2 = new QWidget(Splitter1);
  panel2->setObjectName("Panel2");
  auto* right = new QVBoxLayout(panel2);
  right->setContentsMargins(0, 0, 0, 0);
  right->setSpacing(0);
  auto* panel3 = new QWidget(panel2);
  panel3->setObjectName("Panel3");
  panel3->setFixedHeight(80);
  panel3->setMinimumWidth(532);
  right->addWidget(panel3);

  auto* label2 = new QLabel(Q(kFileTypeLabel), panel3);
  label2->setObjectName("Label2");
  label2->setGeometry(5, 5, 92, 16);
  ComboBox1 = new QComboBox(panel3);
  ComboBox1->setObjectName("ComboBox1");
  ComboBox1->setGeometry(107, 2, 198, 24);
  for (const auto& item : FileTypeItems()) ComboBox1->addItem(Q(item));
  Button1 = new QPushButton(QStringLiteral("保存先フォルダ"), panel3);
  Button1->setObjectName("Button1");
  Button1->setGeometry(2, 27, 105, 25);
  Edit1 = new QLineEdit(panel3);
  Edit1->setObjectName("Edit1");
  Edit1->setGeometry(2, 52, 303, 24);
  Edit1->setReadOnly(true);
  Edit1->setFocusPolicy(Qt::NoFocus);
  Button2 = new QPushButton(QStringLiteral("変換設定(&S)"), panel3);
  Button2->setObjectName("Button2");
  Button2->setGeometry(311, 2, 106, 36);
  Button3 = new QPushButton(QStringLiteral("フォント確認(&F)"), panel3);
  Button3->setObjectName("Button3");
  Button3->setGeometry(311, 38, 106, 36);
  ButtonT = new QPushButton(QStringLiteral("変換 (&T)"), panel3);
  ButtonT->setObjectName("ButtonT");
  ButtonT->setGeometry(423, 2, 106, 46);
  ButtonX = new QPushButton(QStringLiteral("終了 (&X)"), panel3);
  ButtonX->setObjectName("ButtonX");
  ButtonX->setGeometry(423, 51, 106, 25);

  model_ = new FileListModel(this);
  ListView1 = new QTableView(panel2);
  ListView1->setObjectName("ListView1");
  ListView1->setModel(model_);
  ListView1->setShowGrid(true);
  ListView1->setSelectionBehavior(QAbstractItemView::SelectRows);
  ListView1->setSelectionMode(QAbstractItemView::ExtendedSelection);
  ListView1->setEditTriggers(QAbstractItemView::NoEditTriggers);
  ListView1->setWordWrap(false);
  ListView1->setSortingEnabled(false);
  ListView1->verticalHeader()->hide();
  ListView1->verticalHeader()->setDefaultSectionSize(QFontMetrics(f).height() + 4);
  ListView1->horizontalHeader()->setSectionsClickable(true);
  ListView1->horizontalHeader()->setHighlightSections(false);
  ListView1->horizontalHeader()->setStretchLastSection(false);
  ListView1->horizontalHeader()->setDefaultAlignment(Qt::AlignLeft | Qt::AlignVCenter);
  ListView1->viewport()->installEventFilter(this);
  right->addWidget(ListView1, 1);

  Splitter1->setStretchFactor(0, 0);
  Splitter1->setStretchFactor(1, 1);
  setCentralWidget(central);

  statusBar()->setObjectName("StatusBar1");
  StatusText_ = new QLabel(statusBar());
  StatusText_->setObjectName("StatusText");
  StatusText_->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
  statusBar()->addWidget(StatusText_, 1);
  ProgressBar1 = new QProgressBar(statusBar());
  ProgressBar1->setObjectName("ProgressBar1");
  ProgressBar1->setMaximumWidth(200);
  ProgressBar1->setMaximumHeight(14);
  ProgressBar1->hide();
  statusBar()->addPermanentWidget(ProgressBar1);

  setTabOrder(plExplorerFolderTree1->Tree(), ComboBox1);
  setTabOrder(ComboBox1, Button1);
  setTabOrder(Button1, Button2);
  setTabOrder(Button2, Button3);
  setTabOrder(Button3, ButtonT);
  setTabOrder(ButtonT, ButtonX);
  setTabOrder(ButtonX, ListView1);

  Timer1 = new QTimer(this);
  Timer1->setObjectName("Timer1");
  Timer1->setSingleShot(true);
  Timer1->setInterval(200);
  connect(Timer1, &QTimer::timeout, this, [this] { Timer1Timer(); });
  connect(plExplorerFolderTree1, &TplExplorerFolderTree::SelectFolderChanged, Timer1,
          qOverload<>(&QTimer::start));
  connect(ComboBox1, &QComboBox::activated, this, [this] { ShowFileList(preFolder); });
  connect(Button1, &QPushButton::clicked, this, [this] { BrowseForFolder(); });
  connect(Button2, &QPushButton::clicked, this, [this] { Button2Click(); });
  connect(Button3, &QPushButton::clicked, this, [this] { Button3Click(); });
  connect(ButtonT, &QPushButton::clicked, this, [this] { ButtonTClick(); });
  connect(ButtonX, &QPushButton::clicked, this, [this] { close(); });
  connect(ListView1->horizontalHeader(), &QHeaderView::sectionClicked, model_,
          &FileListModel::ColumnClick);

  form3_ = new TForm3(dialogs_, this);
  form2_ = new TForm2(this);
}

TForm1::~TForm1() = default;

std::filesystem::path TForm1::InstanceWorkFolder() const {
  return WorkerFolder(files_.WorkFolder, 0);
}

void TForm1::Start() {
  if (started_) return;
  started_ = true;
  // Each running copy of the program has a work folder of its own inside the shared one;
  // those of copies that are no longer running are cleared away.
  RemoveStaleWorkFolders(files_.WorkFolder);
  if (PrepareWorkFolder(files_.WorkFolder)) PrepareWorkFolder(InstanceWorkFolder());
  LoadSettings(files_.SettingsFile, settings_);
  ApplyLayout();
  preFolder = Q(settings_.Layout.SourceFolder);
  plExplorerFolderTree1->SetSelectFolder(preFolder);
  Label1->setText(kSourceLabel + preFolder);
  ShowFileList(preFolder);
}

void TForm1::ApplyLayout() {
  const TWindowLayout& l = settings_.Layout;
  move(l.MainLeft, l.MainTop);
  resize(l.MainWidth, l.MainHeight);
  Edit1->setText(Q(l.DestFolder));
  ComboBox1->setCurrentIndex(l.FileType >= 0 && l.FileType < ComboBox1->count() ? l.FileType : -1);
  for (int c = 0; c < kFileListColumns; ++c) ListView1->setColumnWidth(c, l.ListColumns[size_t(c)]);
  form2_->move(l.ReportLeft, l.ReportTop);
  form2_->resize(l.ReportWidth, l.ReportHeight);
  for (int c = 0; c < 6; ++c) form2_->Grid()->setColumnWidth(c, l.ReportColumns[size_t(c)]);
  form3_->move(l.DialogLeft, l.DialogTop);
  Splitter1->setSizes({l.TreeWidth, std::max(1, width() - l.TreeWidth)});
}

void TForm1::showEvent(QShowEvent* event) {
  QMainWindow::showEvent(event);
  if (shownOnce_) return;
  shownOnce_ = true;
  // The splitter shares out its width only once it is laid out; give the tree its width.
  const int tree = settings_.Layout.TreeWidth;
  Splitter1->setSizes({tree, std::max(1, Splitter1->width() - tree)});
}

void TForm1::GatherLayout() {
  TWindowLayout& l = settings_.Layout;
  l.MainLeft = x();
  l.MainTop = y();
  l.MainWidth = width();
  l.MainHeight = height();
  if (shownOnce_) l.TreeWidth = Splitter1->sizes().value(0, l.TreeWidth);
  l.SourceFolder = U(preFolder);
  l.DestFolder = U(Edit1->text());
  l.FileType = ComboBox1->currentIndex();
  for (int c = 0; c < kFileListColumns; ++c) l.ListColumns[size_t(c)] = ListView1->columnWidth(c);
  l.ReportLeft = form2_->x();
  l.ReportTop = form2_->y();
  l.ReportWidth = form2_->width();
  l.ReportHeight = form2_->height();
  for (int c = 0; c < 6; ++c) l.ReportColumns[size_t(c)] = form2_->Grid()->columnWidth(c);
  l.DialogLeft = form3_->x();
  l.DialogTop = form3_->y();
}

void TForm1::closeEvent(QCloseEvent* event) {
  if (!closed_ && started_) {
    closed_ = true;
    Timer1->stop();
    RemoveFolder(InstanceWorkFolder());
    RemoveFolder(files_.WorkFolder);  // only when no other copy still uses it
    GatherLayout();
    SaveSettings(files_.SettingsFile, settings_);
  }
  event->accept();
}

void TForm1::SetStatus(const QString& text) {
  StatusText_->setText(text);
  StatusText_->repaint();
}

QString TForm1::StatusText() const { return StatusText_->text(); }

void TForm1::Timer1Timer() { OpenSourceFolder(plExplorerFolderTree1->SelectFolder()); }

void TForm1::OpenSourceFolder(const QString& folder) {
  if (folder.isEmpty() || folder == preFolder) return;
  Label1->setText(kSourceLabel + folder);
  ShowFileList(folder);
  preFolder = folder;
}

void TForm1::ShowFileList(const QString& folder) {
  SetStatus(Q(kListSearching));
  model_->SetRows({});
  if (!FolderExist(PathOf(folder))) return;
  BusyCursor busy;
  std::vector<TFileRow> rows = ListFolder(PathOf(folder), ComboBox1->currentIndex());
  const size_t n = rows.size();
  model_->SetRows(std::move(rows));
  SetStatus(Q(ListFoundText(n)));
}

std::vector<std::u16string> TForm1::SelectedNames() const {
  QModelIndexList selected = ListView1->selectionModel()->selectedRows();
  std::sort(selected.begin(), selected.end(),
            [](const QModelIndex& a, const QModelIndex& b) { return a.row() < b.row(); });
  std::vector<std::u16string> names;
  for (const QModelIndex& i : selected)
    if (i.row() < int(model_->Rows().size())) names.push_back(model_->Rows()[size_t(i.row())].Name);
  return names;
}

void TForm1::BrowseForFolder() {
  const QString chosen = dialogs_.ChooseFolder(this, kBrowseTitle, Edit1->text());
  if (!chosen.isEmpty()) Edit1->setText(QDir::toNativeSeparators(chosen));
}

void TForm1::ButtonTClick() {
  // The list must not be refilled under the command while one of its messages is open.
  Timer1->stop();
  ConvertUiImpl ui(*this);
  ConvertCommandResult r;
  {
    BusyCursor busy;
    r = RunConvertCommand(U(preFolder), U(Edit1->text()), SelectedNames(), settings_.Conv,
                          files_.WorkFolder, ui);
  }
  ProgressBar1->hide();
  if (!r.Failed.empty()) dialogs_.Message(this, Q(ConvertFailureMessage(r.Items)));
  if (plExplorerFolderTree1->SelectFolder() != preFolder) Timer1->start();
}

void TForm1::Button2Click() {
  Timer1->stop();
  form3_->Execute(settings_.Conv);
  if (plExplorerFolderTree1->SelectFolder() != preFolder) Timer1->start();
}

void TForm1::Button3Click() {
  Timer1->stop();
  const std::vector<std::u16string> names = FontReportSelection(SelectedNames());
  if (names.empty()) {
    dialogs_.Message(this, Q(kFontReportNoSelection));
  } else {
    std::vector<TFileFonts> files;
    {
      BusyCursor busy;
      for (const auto& name : names)
        files.push_back(CountFontsFile(PathOf(preFolder) / ToPath(name), InstanceWorkFolder()));
    }
    form2_->ShowRows(BuildFontReport(files));
    form2_->exec();
  }
  if (plExplorerFolderTree1->SelectFolder() != preFolder) Timer1->start();
}

void TForm1::ListView1DblClick() {
  const TOpenAction a = DecideOpen(U(preFolder), SelectedNames());
  if (a.Beep) dialogs_.Beep();
  if (!a.Message.empty()) {
    if (a.ErrorDialog)
      dialogs_.ErrorMessage(this, Q(a.Message));
    else
      dialogs_.Message(this, Q(a.Message));
  }
  if (a.Open) dialogs_.OpenDocument(QPath(a.Path));
  SetStatus(Q(a.Status));
}

bool TForm1::eventFilter(QObject* watched, QEvent* event) {
  // A double-click anywhere in the list, rows or empty space, as the list's own event.
  if (watched == ListView1->viewport() && event->type() == QEvent::MouseButtonDblClick)
    QMetaObject::invokeMethod(
        this, [this] { ListView1DblClick(); }, Qt::QueuedConnection);
  return QMainWindow::eventFilter(watched, event);
}

}  // namespace zumelto
