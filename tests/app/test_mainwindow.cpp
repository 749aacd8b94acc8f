// The main window as a user meets it: the first start, settings kept between runs, the
// file list with its sorting, refresh and keys, the folder tree and drops, the convert
// command on its worker thread with the confirmation, cancelling and closing, the
// double-click and the font report, and the window answering while a worker reads.
#include <QApplication>
#include <QCheckBox>
#include <QClipboard>
#include <QComboBox>
#include <QDialog>
#include <QFileSystemModel>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QMimeData>
#include <QPlainTextEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QScreen>
#include <QSplitter>
#include <QStandardPaths>
#include <QTableView>
#include <QTableWidget>
#include <QTimer>
#include <QToolButton>
#include <QTreeView>
#include <QUrl>
#include <QtTest>
#ifndef _WIN32
#include <sys/mount.h>
#include <unistd.h>
#endif
#include <atomic>
#include <chrono>
#include <fstream>
#include <map>
#include <memory>
#include <mutex>
#include <thread>

#include "app/confirmdialog.h"
#include "app/convertcontroller.h"
#include "app/filelistmodel.h"
#include "app/foldertree.h"
#include "app/fontreportwindow.h"
#include "app/mainwindow.h"
#include "app/qtstr.h"
#include "app/resultwindow.h"
#include "app/settingsdialog.h"
#include "app/windowstate.h"
#include "app/wording.h"
#include "convert/audit.h"
#include "convert/auditreport.h"
#include "convert/convertcmd.h"
#include "convert/filelist.h"
#include "convert/fontreport.h"
#include "fakedialogs.h"
#include "support/jwwbuilder.h"
#include "support/runlogs.h"
#include "support/tempdir.h"
#include "util/encoding.h"

using namespace zumelto;
namespace fs = std::filesystem;

namespace {

// The sample folder is set by the build through ZUMELTO_CORPUS_DIR. The tests take drawings from
// here and send converted files to a temporary folder.
const fs::path kCorpus = ZUMELTO_CORPUS_DIR;
const QString kDrawing = QStringLiteral("jdu211171__jw_cad__sample.jww");
// The name holds characters outside ASCII, so converting this figure also takes such a name
// through the list, the command and the output path.
const QString kFigure = QStringLiteral("jdu211171__jw_cad__平面__注意書き.jws");

void WriteFile(const fs::path& p, size_t size) {
  std::ofstream f(p, std::ios::binary);
  f << std::string(size, 'x');
}

// A copy of a drawing of the corpus that the test may change and remove: the corpus is
// read-only, and Windows removes no read-only file.
void CopyDrawing(const QString& name, const fs::path& to) {
  fs::copy_file(kCorpus / PathOf(name), to);
  fs::permissions(to, fs::perms::owner_write, fs::perm_options::add);
}

// The path of the item that is current in the tree, with the platform's separators.
QString CurrentInTree(FolderTree* tree) {
  return QDir::toNativeSeparators(tree->model()->filePath(tree->treeView()->currentIndex()));
}

// The names in folder but the run logs a conversion leaves there.
std::set<std::string> Names(const fs::path& folder) {
  std::set<std::string> names;
  for (const auto& e : fs::directory_iterator(folder)) names.insert(e.path().filename().string());
  test::TakeRunLogs(names);
  return names;
}

// A main window on its own settings file inside dir.
struct Window {
  explicit Window(const fs::path& dir) : w({dir / "zumelto.dat"}, dialogs) { w.start(); }
  template <class T>
  T* Child(const char* name) {
    T* c = w.findChild<T*>(QString::fromLatin1(name));
    if (!c) qFatal("no child %s", name);
    return c;
  }
  QStringList Names() const {
    QStringList names;
    for (const auto& r : w.listModel()->rows()) names << Q(r.Name);
    return names;
  }
  void Select(const QStringList& names) {
    auto* view = Child<QTableView>("ListView1");
    view->clearSelection();
    const QStringList all = Names();
    for (const QString& n : names) {
      const int row = int(all.indexOf(n));
      QVERIFY2(row >= 0, qPrintable(n));
      view->selectionModel()->select(w.listModel()->index(row, 0),
                                     QItemSelectionModel::Select | QItemSelectionModel::Rows);
    }
  }
  void SetDestination(const QString& folder) {
    dialogs.nextFolder = folder;
    QTest::mouseClick(Child<QPushButton>("Button1"), Qt::LeftButton);
  }
  // Clicks "変換" and waits until the command has ended: refused, declined, or its run on
  // the worker thread shown.
  bool Convert() {
    QTest::mouseClick(Child<QPushButton>("ButtonT"), Qt::LeftButton);
    return QTest::qWaitFor([this] { return !w.isBusy(); }, 60000);
  }
  void ShowAndWait() {
    w.show();
    QVERIFY(QTest::qWaitForWindowActive(&w));
  }

  // Must stay declared before w: members are built in this order and destroyed in reverse, so the
  // dialogs exist for as long as the window that was given them.
  test::FakeDialogs dialogs;
  MainWindow w;
};

// Runs f once inside the modal loop of dialog, as soon as it is shown.
void WhenShown(QWidget* dialog, std::function<void()> f) {
  auto* poll = new QTimer(dialog);
  QObject::connect(poll, &QTimer::timeout, dialog, [poll, dialog, f = std::move(f)] {
    if (!dialog->isVisible()) return;
    poll->stop();
    poll->deleteLater();
    f();
  });
  poll->start(5);
}

std::string ReadText(const fs::path& p) {
  std::ifstream f(p, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(f), {});
}

QString FirstLineOf(const QString& text) { return text.section(QStringLiteral("\r\n"), 0, 0); }

// The rectangle of a child in its window's coordinates.
QRect InWindow(QWidget* child) {
  return QRect(child->mapTo(child->window(), QPoint(0, 0)), child->size());
}

// A drawing of three texts: one in a font the rules below change, one in a font they leave
// alone that breaks the office's standard and holds a character it forbids, and one with a
// forbidden character in an allowed font.
std::vector<uint8_t> OfficeDrawing() {
  test::JwwBuilder b(600);
  b.Header().Count(3);
  b.Moji(test::MakeMoji(u"ＭＳ 明朝", u"平面図"));
  b.Moji(test::MakeMoji(u"Arial", u"①居間"));
  b.Moji(test::MakeMoji(u"ＭＳ ゴシック", u"面積 12㎡"));
  b.DefCount(0).NoImages();
  return b.bytes();
}

void WriteBytes(const fs::path& p, const std::vector<uint8_t>& bytes) {
  std::ofstream f(p, std::ios::binary);
  f.write(reinterpret_cast<const char*>(bytes.data()), std::streamsize(bytes.size()));
}

// The office's profile: only ＭＳ ゴシック, no circled numbers and no "㎡"; its rules change
// ＭＳ 明朝 alone.
TProfile OfficeProfile() {
  TProfile p;
  p.Name = u"事務所標準";
  p.Rules.FontPairs = {{u"ＭＳ 明朝", u"ＭＳ ゴシック"}};
  p.Rules.FontOther.clear();
  p.Standard.AllowedFonts = {u"ＭＳ ゴシック"};
  p.Standard.Forbidden = {{U'①', U'⑳'}, {U'㎡', U'㎡'}};
  return p;
}

// The cells of a table, row by row.
QList<QStringList> Cells(QTableWidget* t) {
  QList<QStringList> rows;
  for (int r = 0; r < t->rowCount(); ++r) {
    QStringList cells;
    for (int c = 0; c < t->columnCount(); ++c)
      cells << (t->item(r, c) ? t->item(r, c)->text() : "");
    rows << cells;
  }
  return rows;
}

}  // namespace

class TestMainWindow : public QObject {
  Q_OBJECT

 private slots:
  void FirstStartShowsEverythingAndTheDesktopFolder() {
    test::TempDir dir;
    Window win(dir.path());
    win.ShowAndWait();
    MainWindow& w = win.w;
    // The tree at its 200 px, and every command whole inside the window.
    QCOMPARE(win.Child<QSplitter>("Splitter1")->sizes().value(0), 200);
    const QRect client = w.rect();
    for (const char* name :
         {"Label2", "ComboBox1", "Button1", "Edit1", "Button2", "Button3", "ButtonT", "ButtonX"}) {
      QWidget* c = win.Child<QWidget>(name);
      QVERIFY2(c->isVisible(), name);
      QVERIFY2(client.contains(InWindow(c)), name);
    }
    for (const char* name : {"Button1", "Button2", "Button3", "ButtonT", "ButtonX"}) {
      auto* b = win.Child<QPushButton>(name);
      QVERIFY2(b->fontMetrics().horizontalAdvance(b->text().remove('&')) < b->width(), name);
    }
    // The labels are as big as their text in the font at hand (the source label's width
    // is the window's).
    for (const char* name : {"Label1", "Label2"}) {
      auto* l = win.Child<QLabel>(name);
      QVERIFY2(l->height() >= l->sizeHint().height(), name);
    }
    QVERIFY(win.Child<QLabel>("Label2")->width() >=
            win.Child<QLabel>("Label2")->sizeHint().width());
    QVERIFY(InWindow(win.Child<QTableView>("ListView1")).width() > 300);
    // The desktop folder is selected in the tree and listed; where there is none, as in
    // the tests' own home on Linux, the home folder.
#ifdef _WIN32
    const QString first =
        QDir::toNativeSeparators(QStandardPaths::writableLocation(QStandardPaths::DesktopLocation));
    QVERIFY(QFileInfo(first).isDir());
    QVERIFY(first != QDir::toNativeSeparators(QDir::homePath()));
#else
    const QString first = QDir::toNativeSeparators(QDir::homePath());
#endif
    QCOMPARE(w.sourceFolder(), first);
    QCOMPARE(win.Child<QLabel>("Label1")->text(), "参照フォルダ：" + first);
    QCOMPARE(CurrentInTree(w.folderTree()), first);
    QVERIFY2(w.statusText().startsWith(QStringLiteral("ファイル検索しました（ファイル数：")),
             qPrintable(w.statusText()));
    QVERIFY2(!fs::exists(dir.path() / "TEMP"), "the program makes no folder beside itself");
    QVERIFY(!win.Child<QProgressBar>("ProgressBar1")->isVisible());
    QVERIFY(!win.Child<QPushButton>("ButtonC")->isVisible());
  }

  void KeepsLayoutAndFoldersBetweenRuns() {
    test::TempDir dir;
    const fs::path source = dir.path() / "source";
    fs::create_directories(source / "dest");
    WriteFile(source / "a.jws", 9);
    WriteFile(source / "b.jws", 10);
    const fs::path stateFile = dir.path() / "zumelto-window.ini";
    {
      Window win(dir.path());
      win.w.openSourceFolder(QPath(source));
      win.SetDestination(QPath(source / "dest"));
      QCOMPARE(win.dialogs.folderTitle,
               QStringLiteral("変換後のファイルを保存するフォルダを指定して下さい"));
      win.Child<QComboBox>("ComboBox1")->setCurrentIndex(3);
      win.Child<QTableView>("ListView1")->setColumnWidth(2, 150);
      auto* header = win.Child<QTableView>("ListView1")->horizontalHeader();
      emit header->sectionClicked(4);
      emit header->sectionClicked(4);  // by size, descending
      win.w.resize(900, 500);
      win.w.move(90, 70);
      win.w.settings().Conv.FontOther = u"Noto Sans CJK JP";
      QVERIFY(win.w.close());
    }
    QVERIFY(fs::exists(dir.path() / "zumelto.dat"));
    QVERIFY(fs::exists(stateFile));
    {  // The settings file still holds the places and widths, as it always has.
      TSettingsFile saved;
      LoadSettings(dir.path() / "zumelto.dat", saved);
      QCOMPARE(QRect(saved.Layout.MainLeft, saved.Layout.MainTop, saved.Layout.MainWidth,
                     saved.Layout.MainHeight),
               QRect(90, 70, 900, 500));
      QCOMPARE(saved.Layout.ListColumns[2], 150);
    }
    {
      Window again(dir.path());
      QCOMPARE(again.w.sourceFolder(), QPath(source));
      QCOMPARE(again.Child<QLabel>("Label1")->text(), "参照フォルダ：" + QPath(source));
      QCOMPARE(again.Child<QLineEdit>("Edit1")->text(), QPath(source / "dest"));
      QCOMPARE(again.Child<QComboBox>("ComboBox1")->currentIndex(), 3);
      QCOMPARE(again.Child<QTableView>("ListView1")->columnWidth(2), 150);
      QCOMPARE(again.w.pos(), QPoint(90, 70));
      QCOMPARE(again.w.size(), QSize(900, 500));
      QCOMPARE(again.w.settings().Conv.FontOther, u"Noto Sans CJK JP");
      // Sorted as the list was left, and the header shows it.
      QCOMPARE(again.Names(), (QStringList{"b.jws", "a.jws"}));
      auto* header = again.Child<QTableView>("ListView1")->horizontalHeader();
      QCOMPARE(header->sortIndicatorSection(), 4);
      QCOMPARE(header->sortIndicatorOrder(), Qt::DescendingOrder);
      // A position saved on a screen that is gone.
      again.w.move(-4000, 9000);
      again.w.reportWindow()->move(7000, 10);
      QVERIFY(again.w.close());
    }
    {
      Window third(dir.path());
      const QRect screen = QGuiApplication::primaryScreen()->availableGeometry();
      for (QWidget* w : std::initializer_list<QWidget*>{&third.w, third.w.reportWindow()})
        QVERIFY2(screen.contains(w->pos()), qPrintable(w->objectName()));
      third.w.move(120, 80);
      third.w.resize(950, 520);
      QVERIFY(third.w.close());
    }
    // Without its window-state file (an older version's settings), the window comes back
    // where the settings file says, with the widths it keeps, sorted by name.
    fs::remove(stateFile);
    Window fourth(dir.path());
    QCOMPARE(fourth.w.pos(), QPoint(120, 80));
    QCOMPARE(fourth.w.size(), QSize(950, 520));
    QVERIFY(fourth.w.columnsSized());
    QCOMPARE(fourth.Child<QTableView>("ListView1")->columnWidth(2), 150);
    QCOMPARE(fourth.Names(), (QStringList{"a.jws", "b.jws"}));
  }

  // The conversion's choices in the window-state file: only a version the settings dialog
  // offers, and a switch as written, are taken; anything else gives the default.
  void WindowStateKeepsTheConvertChoices_data() {
    QTest::addColumn<QByteArray>("content");
    QTest::addColumn<bool>("wholeTree");
    QTest::addColumn<int>("version");
    QTest::newRow("as written") << QByteArray("[Convert]\nSubfolders=true\nWriteVersion=420\n")
                                << true << 420;
    QTest::newRow("as read") << QByteArray("[Convert]\nSubfolders=false\nWriteVersion=0\n") << false
                             << 0;
    QTest::newRow("a version not offered")
        << QByteArray("[Convert]\nSubfolders=true\nWriteVersion=250\n") << true << 0;
    QTest::newRow("out of range") << QByteArray("[Convert]\nWriteVersion=9999\n") << false << 0;
    QTest::newRow("no number") << QByteArray("[Convert]\nSubfolders=1\nWriteVersion=seven\n")
                               << false << 0;
  }
  void WindowStateKeepsTheConvertChoices() {
    QFETCH(QByteArray, content);
    QFETCH(bool, wholeTree);
    QFETCH(int, version);
    test::TempDir dir;
    const fs::path file = dir.path() / "zumelto-window.ini";
    {
      std::ofstream f(file, std::ios::binary);
      f.write(content.data(), content.size());
    }
    const WindowState state = LoadWindowState(file);
    QCOMPARE(state.WholeTree, wholeTree);
    QCOMPARE(state.WriteVersion, version);
    QVERIFY(SaveWindowState(file, state));
    const WindowState again = LoadWindowState(file);
    QCOMPARE(again.WholeTree, wholeTree);
    QCOMPARE(again.WriteVersion, version);
  }

  // A window-state file that is damaged, whole or in one value, is passed over quietly:
  // what it cannot say comes from the settings file or the defaults, and closing writes a
  // good one again.
  void DamagedWindowStateIsPassedOver_data() {
    QTest::addColumn<QByteArray>("content");
    QTest::newRow("not text") << QByteArray("\x00\xff\xfe[[\x01=\x02\n\x00\x00", 11);
    QTest::newRow("geometry of nothing")
        << QByteArray("[MainWindow]\nGeometry=@ByteArray(zumelto)\nMaximized=true\n");
    QTest::newRow("no column") << QByteArray("[FileList]\nSortColumn=9\nSortDescending=true\n");
    QTest::newRow("no number") << QByteArray("[FileList]\nSortColumn=size\nColumnsSized=yes\n");
    QTest::newRow("cut short") << QByteArray("[MainWindow]\nGeometry=@ByteArray(\\x1\xd9\xd0\xcb");
  }
  void DamagedWindowStateIsPassedOver() {
    QFETCH(QByteArray, content);
    test::TempDir dir;
    WriteFile(dir.path() / "a.jww", 9);
    WriteFile(dir.path() / "b.jww", 10);
    {
      TSettingsFile s;
      s.Layout.MainLeft = 70;
      s.Layout.MainTop = 60;
      s.Layout.MainWidth = 760;
      s.Layout.MainHeight = 480;
      s.Layout.SourceFolder = FromPath(dir.path());
      QVERIFY(SaveSettings(dir.path() / "app" / "zumelto.dat", s));
    }
    const fs::path stateFile = dir.path() / "app" / "zumelto-window.ini";
    {
      std::ofstream f(stateFile, std::ios::binary);
      f.write(content.data(), content.size());
    }
    {
      Window win(dir.path() / "app");
      win.ShowAndWait();
      QVERIFY(!win.w.isMaximized());
      QCOMPARE(win.w.pos(), QPoint(70, 60));
      QCOMPARE(win.w.size(), QSize(760, 480));
      QCOMPARE(win.Names(), (QStringList{"a.jww", "b.jww"}));
      QVERIFY(!win.w.columnsSized());
      emit win.Child<QTableView>("ListView1")->horizontalHeader()->sectionClicked(4);
      QVERIFY(win.w.close());
    }
    const WindowState kept = LoadWindowState(stateFile);
    QVERIFY(!kept.MainGeometry.isEmpty());
    QCOMPARE(kept.SortColumn, 4);
    QCOMPARE(kept.SortDescending, false);
    QCOMPARE(kept.ColumnsSized, std::optional<bool>(false));
  }

  // A damaged settings file is not used: the window says so over itself, keeps the file
  // under a free name, and starts as on the first start, on the screen. Its settings are
  // saved anew when it closes; the damaged file stays as it was.
  void ADamagedSettingsFileIsSetAsideAndSaid() {
    test::TempDir dir;
    const fs::path file = dir.path() / "zumelto.dat";
    // A file cut after its third line: the window would start 30000 pixels off the
    // screen, without a folder and without any rule.
    const std::string damaged = "-30000\r\n-30000\r\n900\r\n";
    std::ofstream(file, std::ios::binary) << damaged;
    std::ofstream(dir.path() / "zumelto.dat.bad", std::ios::binary) << "an older one";
    QPoint firstStart;
    {
      test::TempDir fresh;
      Window first(fresh.path());
      firstStart = first.w.pos();
    }
    Window win(dir.path());
    QCOMPARE(win.w.settings().Conv, TConvSettings{});
    QCOMPARE(win.w.pos(), firstStart);
    // The folder of a first start: the desktop, or the home folder where there is none
    // (as in the tests' own home on Linux).
#ifdef _WIN32
    QCOMPARE(win.w.sourceFolder(), QDir::toNativeSeparators(QStandardPaths::writableLocation(
                                       QStandardPaths::DesktopLocation)));
#else
    QCOMPARE(win.w.sourceFolder(), QDir::toNativeSeparators(QDir::homePath()));
#endif
    QVERIFY(!fs::exists(file));
    std::ifstream kept(dir.path() / "zumelto.dat.bad1", std::ios::binary);
    QCOMPARE(std::string(std::istreambuf_iterator<char>(kept), {}), damaged);
    QCOMPARE(win.dialogs.errors, QStringList{});  // not before the window is there
    win.ShowAndWait();
    QTRY_COMPARE(win.dialogs.errors.size(), 1);
    QCOMPARE(win.dialogs.errors[0],
             QStringLiteral("設定ファイルが壊れていたため、初期設定で起動しました。\r\n") +
                 QPath(file) +
                 QStringLiteral("\r\n理由：4行目がありません（ファイルは3行で終わっています）\r\n"
                                "壊れた設定ファイルは次の名前で残しました。\r\n") +
                 QPath(dir.path() / "zumelto.dat.bad1"));
    // Its title bar on the screen.
    QVERIFY(QGuiApplication::primaryScreen()->availableGeometry().contains(
        QRect(win.w.frameGeometry().topLeft(), QSize(200, 24))));
    QVERIFY(win.w.close());
    QVERIFY(CheckSettingsFile(file));
    std::ifstream older(dir.path() / "zumelto.dat.bad", std::ios::binary);
    QCOMPARE(std::string(std::istreambuf_iterator<char>(older), {}), std::string("an older one"));
    // And the next start uses what was saved, without a word.
    Window again(dir.path());
    again.ShowAndWait();
    QTest::qWait(50);
    QCOMPARE(again.dialogs.errors, QStringList{});
  }

  // A settings file the start cannot read (here a folder of that name) is left alone: the
  // window says so, and saves nothing over it when it closes.
  void ASettingsFileThatCannotBeReadIsLeftAlone() {
    test::TempDir dir;
    fs::create_directories(dir.path() / "zumelto.dat" / "inside");
    Window win(dir.path());
    win.ShowAndWait();
    QTRY_COMPARE(win.dialogs.errors.size(), 1);
    QVERIFY2(win.dialogs.errors[0].startsWith(
                 QStringLiteral("設定ファイルを読み込めないため、初期設定で起動しました。")),
             qPrintable(win.dialogs.errors[0]));
    QVERIFY(win.dialogs.errors[0].endsWith(
        QStringLiteral("設定ファイルはそのままにし、今回の設定は保存しません。")));
    QVERIFY(win.w.close());
    QCOMPARE(win.dialogs.errors.size(), 1);  // no failed save
    QVERIFY(fs::is_directory(dir.path() / "zumelto.dat" / "inside"));
    // The window's own state file beside it is no settings file.
    QCOMPARE(Names(dir.path()), (std::set<std::string>{"zumelto.dat", "zumelto-window.ini"}));
  }

  void ListFillsFiltersSortsAndRefreshes() {
    test::TempDir dir;
    WriteFile(dir.path() / "a.jww", 9);  // not a drawing: empty version and memo
    WriteFile(dir.path() / "B.txt", 10);
    WriteFile(dir.path() / "c.jws", 100);
    Window win(dir.path() / "app");
    win.w.openSourceFolder(QPath(dir.path()));
    QCOMPARE(win.Child<QLabel>("Label1")->text(), "参照フォルダ：" + QPath(dir.path()));
    QCOMPARE(win.w.statusText(), QStringLiteral("ファイル検索しました（ファイル数：3）"));
    // Sorted by name from the start (letters without case), and the header says so.
    QCOMPARE(win.Names(), (QStringList{"a.jww", "B.txt", "c.jws"}));
    auto* header = win.Child<QTableView>("ListView1")->horizontalHeader();
    QVERIFY(header->isSortIndicatorShown());
    QCOMPARE(header->sortIndicatorSection(), 0);
    QCOMPARE(header->sortIndicatorOrder(), Qt::AscendingOrder);

    // A click on another column sorts by it ascending, the next click on it reverses; the
    // selection stays on its file, and the header shows the order.
    win.Select({"B.txt"});
    QCOMPARE(win.Child<QLabel>("SelectionText")->text(), QStringLiteral("選択：1個"));
    const struct {
      int column;
      QStringList order;
      Qt::SortOrder shown;
    } clicks[] = {{4, {"a.jww", "B.txt", "c.jws"}, Qt::AscendingOrder},
                  {4, {"c.jws", "B.txt", "a.jww"}, Qt::DescendingOrder},
                  {0, {"a.jww", "B.txt", "c.jws"}, Qt::AscendingOrder},
                  {0, {"c.jws", "B.txt", "a.jww"}, Qt::DescendingOrder}};
    for (const auto& click : clicks) {
      emit header->sectionClicked(click.column);
      QCOMPARE(win.Names(), click.order);
      QCOMPARE(header->sortIndicatorSection(), click.column);
      QCOMPARE(header->sortIndicatorOrder(), click.shown);
    }
    QCOMPARE(win.w.selectedNames(), std::vector<std::u16string>{u"B.txt"});

    // F5 reads the folder again, in the same order and with the same selection.
    WriteFile(dir.path() / "d.jww", 1);
    win.ShowAndWait();
    win.Child<QTableView>("ListView1")->setFocus();
    QTest::keyClick(&win.w, Qt::Key_F5);
    QCOMPARE(win.Names(), (QStringList{"d.jww", "c.jws", "B.txt", "a.jww"}));
    QCOMPARE(win.w.selectedNames(), std::vector<std::u16string>{u"B.txt"});
    // Tab leaves the list for the next control and leaves the selection alone.
    QTest::keyClick(win.Child<QTableView>("ListView1"), Qt::Key_Tab);
    QVERIFY(QApplication::focusWidget() != win.Child<QTableView>("ListView1"));
    QCOMPARE(win.w.selectedNames(), std::vector<std::u16string>{u"B.txt"});

    // Another file type refills at once.
    auto* types = win.Child<QComboBox>("ComboBox1");
    types->setCurrentIndex(2);
    emit types->activated(2);
    QCOMPARE(win.Names(), (QStringList{"d.jww", "a.jww"}));
    // The folder already shown is not scanned again by the tree.
    WriteFile(dir.path() / "e.jww", 1);
    win.w.openSourceFolder(QPath(dir.path()));
    QCOMPARE(win.Names(), (QStringList{"d.jww", "a.jww"}));
  }

  void ListFollowsTheFolderTreeAndDrops() {
    test::TempDir dir;
    fs::create_directories(dir.path() / "one");
    fs::create_directories(dir.path() / "two");
    WriteFile(dir.path() / "two" / "x.jww", 3);
    WriteFile(dir.path() / "two" / "y.jww", 3);
    Window win(dir.path() / "app");
    FolderTree* tree = win.w.folderTree();
    win.ShowAndWait();
    // Selecting from the program marks the folder but reads back unchanged.
    tree->setSelectedFolder(QPath(dir.path() / "one"));
    QCOMPARE(CurrentInTree(tree), QPath(dir.path() / "one"));
    QCOMPARE(tree->selectedFolder(), QString());
    // The user's choice is read back and the list follows it.
    tree->treeView()->setCurrentIndex(tree->model()->index(QPath(dir.path() / "two")));
    QCOMPARE(tree->selectedFolder(), QPath(dir.path() / "two"));
    QTRY_COMPARE(win.w.sourceFolder(), QPath(dir.path() / "two"));
    QCOMPARE(win.Names(), (QStringList{"x.jww", "y.jww"}));

    // Dropping a folder opens it; dropping files opens their folder with them selected.
    auto drop = [&](const QList<QUrl>& urls) {
      QMimeData data;
      data.setUrls(urls);
      const QPoint at = win.w.rect().center();
      QDragEnterEvent enter(at, Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
      QApplication::sendEvent(&win.w, &enter);
      QVERIFY(enter.isAccepted());
      QDropEvent dropped(at, Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
      QApplication::sendEvent(&win.w, &dropped);
    };
    drop({QUrl::fromLocalFile(QPath(dir.path() / "one"))});
    QCOMPARE(win.w.sourceFolder(), QPath(dir.path() / "one"));
    QCOMPARE(win.Names(), QStringList{});
    drop({QUrl::fromLocalFile(QPath(dir.path() / "two" / "y.jww"))});
    QCOMPARE(win.w.sourceFolder(), QPath(dir.path() / "two"));
    QCOMPARE(win.w.selectedNames(), std::vector<std::u16string>{u"y.jww"});

    // Files dropped far down a long list are scrolled into view.
    fs::create_directories(dir.path() / "many");
    for (int i = 0; i < 200; ++i)
      WriteFile(dir.path() / "many" / ("f" + std::to_string(1000 + i)), 1);
    drop({QUrl::fromLocalFile(QPath(dir.path() / "many" / "f1190")),
          QUrl::fromLocalFile(QPath(dir.path() / "many" / "f1195"))});
    QCOMPARE(win.w.selectedNames(), (std::vector<std::u16string>{u"f1190", u"f1195"}));
    auto* view = win.Child<QTableView>("ListView1");
    QCOMPARE(view->currentIndex().row(), 190);
    QVERIFY(view->viewport()->rect().contains(view->visualRect(view->currentIndex())));
  }

  void ConvertRefusals_data() {
    QTest::addColumn<QString>("dest");  // "" none, "missing", "source"
    QTest::addColumn<QString>("message");
    QTest::newRow("no destination") << "" << Q(kMsgDestEmpty);
    QTest::newRow("missing destination") << "missing" << Q(kMsgDestMissing);
    QTest::newRow("destination is the source") << "source" << Q(kMsgDestIsSource);
  }
  void ConvertRefusals() {
    QFETCH(QString, dest);
    QFETCH(QString, message);
    test::TempDir dir;
    WriteFile(dir.path() / "a.jww", 5);
    Window win(dir.path() / "app");
    win.w.openSourceFolder(QPath(dir.path()));
    win.Select({"a.jww"});
    if (dest == "missing") win.SetDestination(QPath(dir.path() / "gone"));
    if (dest == "source") win.SetDestination(QPath(dir.path()));
    win.ShowAndWait();
    win.Child<QComboBox>("ComboBox1")->setFocus();
    QVERIFY(win.Convert());
    QCOMPARE(win.dialogs.warnings, QStringList{message});
    QCOMPARE(win.dialogs.messages, QStringList{});
    QCOMPARE(win.dialogs.confirmations, QStringList{});
    QCOMPARE(QApplication::focusWidget(), win.Child<QPushButton>("Button1"));
    QCOMPARE(win.w.statusText(), message);  // the present, not the last listing
    QCOMPARE(fs::exists(dir.path() / "a.BAK"), false);
    // The next action takes the refusal away, and the list's count comes back.
    emit win.Child<QTableView>("ListView1")->horizontalHeader()->sectionClicked(1);
    QCOMPARE(win.w.statusText(), QStringLiteral("ファイル検索しました（ファイル数：1）"));
  }

  // The destination is chosen with "保存先フォルダ" (Alt+D), or typed or pasted into its box,
  // quotes and all; the box's tool tip holds the whole path, however long.
  void DestinationIsChosenTypedOrPasted() {
    test::TempDir dir;
    fs::create_directories(dir.path() / "src");
    const fs::path out = dir.path() / std::string(120, 'd') / "converted drawings";
    fs::create_directories(out);
    CopyDrawing(kDrawing, dir.path() / "src" / "a.jww");
    Window win(dir.path() / "app");
    win.w.openSourceFolder(QPath(dir.path() / "src"));
    win.Select({"a.jww"});
    win.ShowAndWait();
    auto* edit = win.Child<QLineEdit>("Edit1");
    QVERIFY(!edit->isReadOnly());

    win.dialogs.nextFolder = QPath(dir.path() / "src");
    QTest::keyClick(&win.w, Qt::Key_D, Qt::AltModifier);
    QTRY_COMPARE(win.dialogs.folderTitle,
                 QStringLiteral("変換後のファイルを保存するフォルダを指定して下さい"));
    QCOMPARE(edit->text(), QPath(dir.path() / "src"));
    // Tab goes from the button into the box.
    win.Child<QPushButton>("Button1")->setFocus();
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
    QCOMPARE(QApplication::focusWidget(), edit);

    edit->selectAll();
    QTest::keyClicks(edit, " \"" + QPath(out) + "\" ");
    QTest::keyClick(edit, Qt::Key_Return);
    QCOMPARE(edit->text(), QPath(out));
    QCOMPARE(edit->toolTip(), QPath(out));
    QVERIFY(edit->fontMetrics().horizontalAdvance(edit->text()) > edit->width());
    QVERIFY(win.Convert());
    QCOMPARE(win.w.statusText(), QStringLiteral("1個のファイルを変換しました。"));
    QVERIFY(fs::exists(out / "a.jww"));
    QVERIFY(win.w.close());
    TSettingsFile saved;
    LoadSettings(dir.path() / "app" / "zumelto.dat", saved);
    QCOMPARE(Q(saved.Layout.DestFolder), QPath(out));
  }

  // However small the window is made, the tree and the list keep a usable size and every
  // command stays whole.
  void PanesKeepAUsableSize() {
    test::TempDir dir;
    Window win(dir.path());
    win.ShowAndWait();
    auto* splitter = win.Child<QSplitter>("Splitter1");
    win.w.resize(200, 150);
    splitter->setSizes({0, 5000});
    QTRY_VERIFY(win.w.width() > 200);
    QVERIFY(splitter->sizes().value(0) >= 150);
    auto* list = win.Child<QTableView>("ListView1");
    QVERIFY(list->height() >= 4 * list->verticalHeader()->defaultSectionSize());
    for (const char* name : {"ComboBox1", "Button1", "Edit1", "Button2", "Button3", "ButtonT"})
      QVERIFY2(win.w.rect().contains(InWindow(win.Child<QWidget>(name))), name);
    splitter->setSizes({5000, 0});
    QVERIFY(win.w.rect().contains(InWindow(win.Child<QWidget>("ButtonT"))));
  }

  void AboutShowsTheBuildsVersion() {
    test::TempDir dir;
    Window win(dir.path() / "app");
    win.w.show();
    QVERIFY(QTest::qWaitForWindowActive(&win.w));
    QTest::mouseClick(win.Child<QToolButton>("AboutButton"), Qt::LeftButton);
    QTest::keyClick(&win.w, Qt::Key_F1);
    QCOMPARE(win.dialogs.abouts.size(), 2);
    // ZUMELTO_VERSION is joined to the text by the compiler, so it must be defined as a quoted
    // string. The window title below is compared with a fixed text instead.
    QVERIFY(win.dialogs.abouts[0].contains(QStringLiteral("バージョン " ZUMELTO_VERSION)));
    QCOMPARE(win.w.windowTitle(), QStringLiteral("Zumelto Ver.1.10"));
  }

  void ConvertNeedsASelection() {
    test::TempDir dir;
    WriteFile(dir.path() / "note.txt", 4);
    Window win(dir.path() / "app");
    win.w.openSourceFolder(QPath(dir.path()));
    win.SetDestination(QPath(dir.path()));
    for (const QStringList& selection : {QStringList{}, QStringList{"note.txt"}}) {
      win.Select(selection);
      win.dialogs.warnings.clear();
      QVERIFY(win.Convert());
      QCOMPARE(win.dialogs.warnings,
               QStringList{"変換するJWW図面ファイル／JWS図形ファイルを選択して下さい。"});
      QCOMPARE(win.dialogs.confirmations, QStringList{});
    }
  }

  void ConvertConfirmsThenRunsOnAWorker() {
    test::TempDir dir;
    fs::create_directories(dir.path() / "out");
    // A user's own folders beside the program, named as no running process is.
    const fs::path userTemp = dir.path() / "app" / "TEMP";
    for (const char* name : {"w2019-03", "w999999999-0"}) {
      fs::create_directories(userTemp / name);
      WriteFile(userTemp / name / "notes.txt", 4);
    }
    Window win(dir.path() / "app");
    // A disk whose free space stays put while the test compares two previews.
    const TSpaceFn space = [](const fs::path&, uint64_t& bytes) {
      bytes = uint64_t(1) << 40;
      return true;
    };
    win.w.convertController()->setSpaceFn(space);
    win.w.openSourceFolder(QPath(kCorpus));
    win.Select({kDrawing, kFigure});
    win.SetDestination(QPath(dir.path() / "out"));
    win.w.settings().Conv.FontOther = u"Zumelto Gothic";
    win.w.settings().Conv.Blocks = true;  // the figure's texts are all inside blocks

    // "キャンセル" in the confirmation changes nothing.
    win.dialogs.convert = false;
    QVERIFY(win.Convert());
    QCOMPARE(win.dialogs.confirmations.size(), 1);
    QVERIFY(fs::is_empty(dir.path() / "out"));
    QCOMPARE(win.w.statusText(), QStringLiteral("変換を取りやめました。"));

    {  // The confirmation shows what a dry run of the selection finds (which holds the lock).
      TConvertCommand dry(U(QPath(kCorpus)), FromPath(dir.path() / "out"),
                          {U(kDrawing), U(kFigure)}, win.w.settings().Conv);
      dry.SetSpaceFn(space);
      QVERIFY(!dry.Open());
      const QString summary = Q(PreviewText(dry.Preview(1)));
      QCOMPARE(win.dialogs.confirmations[0], summary);
      QVERIFY(summary.contains(QStringLiteral("変換するファイル：2個")));
      QVERIFY(summary.contains(QStringLiteral(" → Zumelto Gothic：")));
    }

    win.dialogs.convert = true;
    QVERIFY(win.Convert());
    QCOMPARE(win.dialogs.messages.join("|"), QString());
    QCOMPARE(win.w.statusText(), QStringLiteral("2個のファイルを変換しました。"));
    QVERIFY(!win.w.resultWindow()->isVisible());  // nothing to look at
    QVERIFY(win.Child<QProgressBar>("ProgressBar1")->isHidden());
    QVERIFY(!win.Child<QPushButton>("ButtonX")->isHidden());
    QVERIFY(win.Child<QPushButton>("ButtonC")->isHidden());
    QVERIFY(win.Child<QPushButton>("ButtonT")->isEnabled());
    for (const QString& name : {kDrawing, kFigure}) {
      const TFileFonts fonts = CountFontsFile(dir.path() / "out" / PathOf(name));
      QVERIFY2(fonts.Ok(), qPrintable(name));
      QCOMPARE(fonts.Fonts.size(), size_t(1));
      QCOMPARE(Q(fonts.Fonts[0].Font), QStringLiteral("Zumelto Gothic"));
    }
    QVERIFY(win.w.close());
    for (const char* name : {"w2019-03", "w999999999-0"})
      QVERIFY2(fs::exists(userTemp / name / "notes.txt"), name);
  }

  // The confirmation warns first of what goes wrong or changes what is there: too little
  // space for the files and their backups, and the targets it replaces; it states the
  // rules in force. The dialog shows the warnings apart, above the summary.
  void ConfirmationWarnsAndStatesTheRules() {
    test::TempDir dir;
    fs::create_directories(dir.path() / "src");
    fs::create_directories(dir.path() / "out");
    CopyDrawing(kDrawing, dir.path() / "src" / "a.jww");
    CopyDrawing(kDrawing, dir.path() / "src" / "b.jww");
    WriteFile(dir.path() / "out" / "a.jww", 2000);
    Window win(dir.path() / "app");
    uint64_t free = 100;
    win.w.convertController()->setSpaceFn([&](const fs::path&, uint64_t& bytes) {
      bytes = free;
      return true;
    });
    win.w.openSourceFolder(QPath(dir.path() / "src"));
    win.Select({"a.jww", "b.jww"});
    win.SetDestination(QPath(dir.path() / "out"));
    win.w.settings().Conv.FontPairs = {{u"ＭＳ ゴシック", u"ＭＳ 明朝"}};
    win.w.settings().Conv.Blocks = true;
    win.dialogs.convert = false;
    QVERIFY(win.Convert());
    QCOMPARE(win.dialogs.confirmations.size(), 1);
    const QString summary = win.dialogs.confirmations[0];
    const QStringList lines = summary.split("\r\n");
    QVERIFY2(lines.size() > 3, qPrintable(summary));
    QVERIFY2(lines[0].startsWith(QStringLiteral("※保存先の空き容量（100バイト）が、")),
             qPrintable(summary));
    QCOMPARE(lines[1],
             QStringLiteral("※保存先にある同じ名前のファイル1個を置き換えます（元のファイル"
                            "は拡張子 .BAK のバックアップにします）。"));
    for (const QString& line :
         {QStringLiteral("変換の規則：フォントを個別に変換指定（上のものが優先）"),
          QStringLiteral("　ＭＳ ゴシック → ＭＳ 明朝"),
          QStringLiteral("　上記以外 → ＭＳ ゴシック"),
          QStringLiteral("　寸法図形の寸法値のフォント：変更しない"),
          QStringLiteral("　ブロック図形内のフォント：変更する")})
      QVERIFY2(lines.contains(line), qPrintable(line + "\n" + summary));
    QCOMPARE(win.w.statusText(), QStringLiteral("変換を取りやめました。"));
    QCOMPARE(fs::file_size(dir.path() / "out" / "a.jww"), uintmax_t(2000));

    ConfirmConvertDialog dialog(summary);
    auto* warnings = dialog.findChild<QLabel*>("Warnings");
    QVERIFY(!warnings->isHidden());
    QCOMPARE(warnings->text(), lines[0] + "\n" + lines[1]);
    QCOMPARE(dialog.findChild<QPlainTextEdit*>("Summary")->toPlainText(), lines.mid(2).join("\n"));

    // Space enough and nothing replaced: no warning.
    free = uint64_t(1) << 40;
    fs::remove(dir.path() / "out" / "a.jww");
    QVERIFY(win.Convert());
    QVERIFY2(!win.dialogs.confirmations[1].contains(QChar(0x203B)),
             qPrintable(win.dialogs.confirmations[1]));
    ConfirmConvertDialog plain(win.dialogs.confirmations[1]);
    QVERIFY(plain.findChild<QLabel*>("Warnings")->isHidden());
  }

  // A destination no file can be made in is refused with one message, before anything is
  // read, and nothing changes: here a disk of its own, read-only (only the superuser may
  // mount one).
  void ADestinationNoFileCanBeMadeInIsRefusedOnce() {
#ifdef _WIN32
    QSKIP("no file system to mount on Windows");
#else
    test::TempDir dir;
    fs::create_directories(dir.path() / "src");
    for (const char* name : {"a.jww", "b.jww"}) CopyDrawing(kDrawing, dir.path() / "src" / name);
    const fs::path disk = dir.path() / "disk";
    fs::create_directories(disk);
    if (geteuid() != 0 || mount("tmpfs", disk.c_str(), "tmpfs", 0, "size=64k") != 0)
      QSKIP("cannot mount a small file system here");
    struct Unmount {
      fs::path at;
      ~Unmount() { umount2(at.c_str(), MNT_DETACH); }
    } unmount{disk};
    WriteFile(disk / "a.jww", 7);
    QVERIFY(mount(nullptr, disk.c_str(), nullptr, MS_REMOUNT | MS_RDONLY, "size=64k") == 0);
    Window win(dir.path() / "app");
    win.w.openSourceFolder(QPath(dir.path() / "src"));
    win.Select({"a.jww", "b.jww"});
    win.SetDestination(QPath(disk));
    QVERIFY(win.Convert());
    QCOMPARE(win.dialogs.warnings,
             QStringList{QStringLiteral("保存先フォルダにファイルを書き込めません。\r\n") +
                         QPath(disk) + QStringLiteral("\r\n読み取り専用のディスクです")});
    QCOMPARE(win.dialogs.confirmations, QStringList{});
    QCOMPARE(win.w.statusText(), QStringLiteral("保存先フォルダにファイルを書き込めません。"));
    QCOMPARE(Names(disk), std::set<std::string>{"a.jww"});
    QCOMPARE(fs::file_size(disk / "a.jww"), uintmax_t(7));
#endif
  }

  void CancelAndCloseStopAfterTheCurrentFile_data() {
    QTest::addColumn<bool>("close");  // close the window instead of pressing Esc
    QTest::newRow("Esc") << false;
    QTest::newRow("closing the window") << true;
  }
  void CancelAndCloseStopAfterTheCurrentFile() {
    QFETCH(bool, close);
    test::TempDir dir;
    fs::create_directories(dir.path() / "src");
    fs::create_directories(dir.path() / "out");
    for (const char* name : {"a.jww", "b.jww", "c.jww"})
      CopyDrawing(kDrawing, dir.path() / "src" / name);
    Window win(dir.path() / "app");
    win.w.openSourceFolder(QPath(dir.path() / "src"));
    win.Select({"a.jww", "b.jww", "c.jww"});
    win.SetDestination(QPath(dir.path() / "out"));
    win.ShowAndWait();
    QStringList seen;  // what the window showed while the first file was converted
    win.w.convertController()->setFileHook([&](size_t index) {
      if (index != 1) return;
      QMetaObject::invokeMethod(
          &win.w,
          [&] {
            seen << win.w.statusText()
                 << QString::number(win.Child<QPushButton>("ButtonC")->isVisible())
                 << QString::number(win.Child<QPushButton>("ButtonT")->isEnabled());
            if (close)
              win.w.close();
            else
              QTest::keyClick(&win.w, Qt::Key_Escape);
          },
          Qt::BlockingQueuedConnection);
    });
    const std::vector<std::u16string> order = win.w.selectedNames();  // in list order
    QVERIFY(win.Convert());
    QCOMPARE(seen, (QStringList{"1 / 3　" + Q(order[0]), "1", "0"}));
    // The first file is converted, the others not even begun: nothing half written.
    QCOMPARE(Names(dir.path() / "out"), std::set<std::string>{ToUtf8(order[0])});
    if (close) {
      QCOMPARE(win.dialogs.questions, QStringList{"変換中です。中止して終了しますか？"});
      QVERIFY(!win.w.isVisible());
      QVERIFY(fs::exists(dir.path() / "app" / "zumelto.dat"));
      // Before it ends, the program says what was written and what not.
      QCOMPARE(
          win.dialogs.messages,
          QStringList{QStringLiteral("変換を中止しました。1個のファイルを変換しました。"
                                     "2個のファイルは変換できませんでした。\r\n"
                                     "変換したファイル：1個\r\n　") +
                      Q(order[0]) + QStringLiteral("\r\n中止したため変換しなかったファイル：2個")});
      return;
    }
    QCOMPARE(win.w.statusText(),
             QStringLiteral("中止しました。1個のファイルを変換しました。2個のファイルは変換できま"
                            "せんでした。"));
    // The result window holds every file and shows those not converted: all of them.
    QCOMPARE(win.dialogs.messages, QStringList{});
    ResultWindow* results = win.w.resultWindow();
    QVERIFY(results->isVisible());
    QCOMPARE(results->model()->rows().size(), order.size());
    QCOMPARE(results->filter(), ResultWindow::Filter::NotConverted);
    const std::vector<ResultRow> shown = results->shownRows();
    QCOMPARE(shown.size(), order.size() - 1);
    for (size_t i = 1; i < order.size(); ++i) {
      QCOMPARE(shown[i - 1].Source, QPath(dir.path() / "src" / ToPath(order[i])));
      QCOMPARE(shown[i - 1].State, TFileState::Skipped);
      QCOMPARE(shown[i - 1].Reason, QStringLiteral("中止しました"));
    }
  }

  // Closing the window during a run asks whether to stop it; while the question is open
  // the file under way is finished and no further one is started. "はい" stops the run as a
  // cancel does and the program ends once it has, saying what it wrote; "いいえ" lets it
  // go on. A run that ends while the question is open is told, and then the answer counts.
  void ClosingDuringARunHoldsTheNextFileWhileItAsks_data() {
    QTest::addColumn<bool>("stop");  // the answer
    QTest::addColumn<int>("files");  // selected
    QTest::newRow("はい") << true << 3;
    QTest::newRow("いいえ") << false << 3;
    QTest::newRow("はい, the run ends meanwhile") << true << 1;
    QTest::newRow("いいえ, the run ends meanwhile") << false << 1;
  }
  void ClosingDuringARunHoldsTheNextFileWhileItAsks() {
    QFETCH(bool, stop);
    QFETCH(int, files);
    test::TempDir dir;
    fs::create_directories(dir.path() / "src");
    fs::create_directories(dir.path() / "out");
    QStringList selection;
    for (int i = 0; i < files; ++i) {
      const QString name = QString(QChar(u'a' + i)) + ".jww";
      CopyDrawing(kDrawing, dir.path() / "src" / PathOf(name));
      selection << name;
    }
    Window win(dir.path() / "app");
    win.w.openSourceFolder(QPath(dir.path() / "src"));
    win.Select(selection);
    win.SetDestination(QPath(dir.path() / "out"));
    win.ShowAndWait();
    const std::vector<std::u16string> order = win.w.selectedNames();

    std::mutex mutex;
    std::vector<size_t> started;  // the files the worker started
    std::atomic<bool> asking{false};
    win.w.convertController()->setFileHook([&](size_t index) {
      {
        std::lock_guard lock(mutex);
        started.push_back(index);
      }
      // The first file goes on only once the question is open.
      for (int i = 0; index == 1 && !asking && i < 6000; ++i)
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    });
    auto startedNow = [&] {
      std::lock_guard lock(mutex);
      return started;
    };
    auto* progress = win.Child<QProgressBar>("ProgressBar1");
    bool held = false, shownEnd = false;
    QString statusWhileAsking;
    win.dialogs.answer = stop;
    win.dialogs.whileAsking = [&] {
      statusWhileAsking = win.w.statusText();
      asking = true;
      if (files == 1) {
        // The only file is done and the run has ended, told only once this is answered.
        QVERIFY(QTest::qWaitFor([&] { return !win.w.convertController()->isConverting(); }, 30000));
        QTest::qWait(50);
        shownEnd = !win.dialogs.messages.isEmpty();
        return;
      }
      QVERIFY(QTest::qWaitFor([&] { return progress->value() == 1; }, 30000));
      QTest::qWait(300);
      held = startedNow() == std::vector<size_t>{1} && win.w.convertController()->isConverting();
      // The progress of a file started before, told late, does not take its place.
      emit win.w.convertController()->fileStarted(1, size_t(files), Q(order[0]));
      if (win.w.statusText() != statusWhileAsking) statusWhileAsking = win.w.statusText();
    };
    QTimer closer;
    connect(&closer, &QTimer::timeout, this, [&] {
      if (startedNow().empty()) return;
      closer.stop();
      win.w.close();
    });
    closer.start(5);
    QVERIFY(win.Convert());
    QTRY_VERIFY_WITH_TIMEOUT(!win.w.isBusy() && !closer.isActive(), 30000);

    QCOMPARE(win.dialogs.questions, QStringList{"変換中です。中止して終了しますか？"});
    QCOMPARE(statusWhileAsking,
             QStringLiteral("次のファイルの変換は、お答えがあるまで待っています。"));
    if (files > 1) QVERIFY2(held, "no further file while the question is open");
    QVERIFY2(!shownEnd, "the end of the run is told after the question");
    const size_t converted = stop && files > 1 ? 1 : size_t(files);
    QCOMPARE(Names(dir.path() / "out").size(), converted);
    QTRY_COMPARE(win.w.isVisible(), !stop);
    if (stop) {
      QVERIFY(fs::exists(dir.path() / "app" / "zumelto.dat"));
      QCOMPARE(win.dialogs.messages.size(), 1);
      const QString told = win.dialogs.messages[0];
      if (files > 1) {
        QCOMPARE(told, QStringLiteral("変換を中止しました。1個のファイルを変換しました。"
                                      "2個のファイルは変換できませんでした。\r\n"
                                      "変換したファイル：1個\r\n　") +
                           Q(order[0]) +
                           QStringLiteral("\r\n中止したため変換しなかったファイル：2個"));
      } else {
        QCOMPARE(told, QStringLiteral("変換が終わりました。1個のファイルを変換しました。\r\n"
                                      "変換したファイル：1個\r\n　a.jww"));
      }
      return;
    }
    QCOMPARE(startedNow().size(), size_t(files));
    QCOMPARE(win.dialogs.messages, QStringList{});
    QCOMPARE(win.w.statusText(),
             QString::number(files) + QStringLiteral("個のファイルを変換しました。"));
    QVERIFY(win.Child<QPushButton>("ButtonT")->isEnabled());
  }

  // The preview before the confirmation and the font counts for the settings dialog and
  // the font report read drawings on a worker, here held at its start: the window answers
  // meanwhile, busy; a second click starts nothing, Esc cancels, and closing or destroying
  // the window stops the worker before anything of it goes.
  void WorkersReadWhileTheWindowAnswers_data() {
    QTest::addColumn<QString>("command");  // the button, given its Alt key from the tree
    QTest::addColumn<QString>("during");   // "" nothing, "again", "Esc", "close", "destroy"
    for (const char* command : {"ButtonT", "Button2", "Button3"})
      for (const char* during : {"", "again", "Esc", "close", "destroy"})
        QTest::addRow("%s %s", command, during) << QString(command) << QString(during);
  }
  void WorkersReadWhileTheWindowAnswers() {
    QFETCH(QString, command);
    QFETCH(QString, during);
    const std::map<QString, Qt::Key> keys = {
        {"ButtonT", Qt::Key_T}, {"Button2", Qt::Key_S}, {"Button3", Qt::Key_F}};
    test::TempDir dir;
    fs::create_directories(dir.path() / "src");
    fs::create_directories(dir.path() / "out");
    for (const char* name : {"a.jww", "b.jww"}) CopyDrawing(kDrawing, dir.path() / "src" / name);
    auto win = std::make_unique<Window>(dir.path() / "app");
    MainWindow& w = win->w;
    w.openSourceFolder(QPath(dir.path() / "src"));
    win->Select({"a.jww", "b.jww"});
    win->SetDestination(QPath(dir.path() / "out"));
    win->ShowAndWait();
    w.folderTree()->treeView()->setFocus();
    const QString listed = w.statusText();
    const QString busyStatus =
        command == "ButtonT" ? QStringLiteral("変換する内容を確認しています…") : listed;

    std::atomic<bool> letGo{false};
    std::atomic<int> workers{0};
    auto hold = [&](const std::atomic<bool>& cancel) {
      ++workers;
      for (int i = 0; i < 4000 && !letGo && !cancel; ++i)
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    };
    w.convertController()->setPreviewHook(hold);
    w.setFontCountHook(hold);
    QStringList opened;  // the settings dialog and the font report, closed once open
    QTimer closer;
    connect(&closer, &QTimer::timeout, this, [&] {
      for (QDialog* d : std::initializer_list<QDialog*>{w.settingsDialog(), w.reportWindow()})
        if (d->isVisible()) {
          opened << (d == w.settingsDialog() ? "settings" : "report");
          d->reject();
        }
    });
    closer.start(5);
    // The confirmation takes the focus while it is open, as a dialog does.
    win->dialogs.whileConfirming = [] {
      QDialog confirm;
      confirm.show();
      QVERIFY(QTest::qWaitForWindowActive(&confirm));
    };

    QTest::keyClick(&w, keys.at(command), Qt::AltModifier);
    // The key has been handled with the worker held.
    QTRY_COMPARE(workers.load(), 1);
    bool ticked = false;
    QTimer::singleShot(10, this, [&] { ticked = true; });
    QTRY_VERIFY(ticked);
    QVERIFY(w.isBusy());
    QCOMPARE(w.statusText(), busyStatus);
    for (const char* name : {"ComboBox1", "Button1", "Button2", "Button3", "ButtonT"})
      QVERIFY2(!win->Child<QWidget>(name)->isEnabled(), name);
    QVERIFY(!w.folderTree()->isEnabled());
    QVERIFY(win->Child<QPushButton>("ButtonX")->isHidden());
    QVERIFY(win->Child<QPushButton>("ButtonC")->isVisible());
    QVERIFY(win->Child<QPushButton>("ButtonC")->isEnabled());
    QCOMPARE(QApplication::overrideCursor()->shape(), Qt::BusyCursor);

    if (during == "again") {
      for (const char* name : {"ButtonT", "Button2", "Button3"})
        QTest::mouseClick(win->Child<QPushButton>(name), Qt::LeftButton);
      for (const auto& [button, key] : keys) QTest::keyClick(&w, key, Qt::AltModifier);
      w.onConvertClicked();
      w.onSettingsClicked();
      w.onFontReportClicked();
      QCOMPARE(w.statusText(), busyStatus);
      QCOMPARE(win->dialogs.warnings, QStringList{});
      QCOMPARE(win->dialogs.messages, QStringList{});
      letGo = true;
    } else if (during == "Esc") {
      QTest::keyClick(&w, Qt::Key_Escape);
      QVERIFY(!win->Child<QPushButton>("ButtonC")->isEnabled());
    } else if (during == "close") {
      QVERIFY(!w.close());  // not yet: once the worker has stopped
      QVERIFY(w.isVisible());
      QCOMPARE(win->dialogs.questions, QStringList{});  // reading loses nothing
    } else if (during == "destroy") {
      closer.stop();
      win.reset();  // stops the worker and waits for it
      QCOMPARE(QApplication::overrideCursor(), nullptr);
      QVERIFY(fs::is_empty(dir.path() / "out"));
      return;
    } else {
      letGo = true;
    }
    QTRY_VERIFY_WITH_TIMEOUT(!w.isBusy(), 30000);
    QCOMPARE(workers.load(), 1);
    QCOMPARE(QApplication::overrideCursor(), nullptr);
    const bool cancelled = during == "Esc" || during == "close";
    if (command == "ButtonT") {
      QCOMPARE(win->dialogs.confirmations.size(), cancelled ? 0 : 1);
      QCOMPARE(Names(dir.path() / "out").size(), cancelled ? size_t(0) : size_t(2));
      QCOMPARE(w.statusText(), cancelled ? QStringLiteral("変換を取りやめました。")
                                         : QStringLiteral("2個のファイルを変換しました。"));
    } else {
      QCOMPARE(opened, cancelled ? QStringList{}
                                 : QStringList{command == "Button2" ? "settings" : "report"});
      QCOMPARE(w.statusText(), listed);
    }
    if (during == "close") {
      QVERIFY(!w.isVisible());
      QVERIFY(fs::exists(dir.path() / "app" / "zumelto.dat"));
      return;
    }
    // The commands back, and the focus where it was (the dialogs have their own).
    for (const char* name : {"ComboBox1", "Button1", "Button2", "Button3", "ButtonT"})
      QVERIFY2(win->Child<QWidget>(name)->isEnabled(), name);
    QVERIFY(win->Child<QPushButton>("ButtonX")->isVisible());
    QVERIFY(win->Child<QPushButton>("ButtonC")->isHidden());
    if (opened.isEmpty()) QCOMPARE(w.focusWidget(), w.folderTree()->treeView());
  }

  void ConvertListsFilesThatFailed() {
    test::TempDir dir;
    WriteFile(dir.path() / "bad.jww", 40);
    WriteFile(dir.path() / "note.txt", 4);
    WriteFile(dir.path() / "plan.jwc", 4);
    fs::create_directories(dir.path() / "out");
    Window win(dir.path() / "app");
    win.w.openSourceFolder(QPath(dir.path()));
    win.Select({"bad.jww", "note.txt", "plan.jwc"});
    win.SetDestination(QPath(dir.path() / "out"));
    QVERIFY(win.Convert());
    // A refusal of the names that are not drawings, the confirmation, then the results.
    QCOMPARE(win.dialogs.warnings,
             QStringList{Q(UnsupportedFilesMessage({u"note.txt", u"plan.jwc"}))});
    QCOMPARE(win.dialogs.messages, QStringList{});
    QVERIFY(win.dialogs.confirmations[0].contains(QStringLiteral("変換できないファイル：1個")));
    const QString status =
        QStringLiteral("0個のファイルを変換しました。1個のファイルは変換できませんでした。");
    QCOMPARE(win.w.statusText(), status);
    QVERIFY(Names(dir.path() / "out").empty());
    QCOMPARE(test::RunLogs(dir.path() / "out").size(), size_t(1));  // the run's log
    ResultWindow* results = win.w.resultWindow();
    QVERIFY(results->isVisible());
    QCOMPARE(results->findChild<QLabel*>("Summary")->text(), status);
    QStringList all;
    for (const ResultRow& r : results->model()->rows())
      all << QFileInfo(r.Source).fileName() + "|" + Q(FileStateText(r.State)) + "|" + r.Reason;
    QCOMPARE(all, (QStringList{"bad.jww|失敗|" + Q(ReasonWords(TReason::NotDrawing)),
                               "note.txt|変換せず|変換に対応していない種類です",
                               "plan.jwc|変換せず|変換に対応していない種類です"}));
  }

  // The result window of a run: every file with its state and reason, the files not
  // converted shown first, the other states on request, sorted by a column; copied and
  // saved as shown; and the files not converted selected in their folder again, to be
  // converted once more.
  void ResultWindowFiltersCopiesSavesAndReselects() {
    test::TempDir dir;
    const fs::path src = dir.path() / "src";
    fs::create_directories(src);
    fs::create_directories(dir.path() / "out");
    fs::create_directories(dir.path() / "other");
    CopyDrawing(kDrawing, src / "a.jww");
    CopyDrawing(kDrawing, src / "c.jww");
    WriteFile(src / "bad.jww", 40);
    WriteFile(src / "bad,2.jws", 40);
    WriteFile(src / "note.txt", 4);
    Window win(dir.path() / "app");
    win.w.openSourceFolder(QPath(src));
    win.Select(win.Names());
    win.SetDestination(QPath(dir.path() / "out"));
    win.ShowAndWait();
    QVERIFY(win.Convert());
    ResultWindow* results = win.w.resultWindow();
    QVERIFY(results->isVisible());
    QVERIFY(QTest::qWaitForWindowExposed(results));
    auto shown = [&] {
      QStringList names;
      for (const ResultRow& r : results->shownRows()) names << QFileInfo(r.Source).fileName();
      return names;
    };
    QCOMPARE(results->model()->rows().size(), size_t(5));
    QCOMPARE(shown(), (QStringList{"bad,2.jws", "bad.jww", "note.txt"}));
    auto* filter = results->findChild<QComboBox*>("Filter");
    QStringList entries;
    for (int i = 0; i < filter->count(); ++i) entries << filter->itemText(i);
    QCOMPARE(entries, (QStringList{"すべて（5）", "変換できなかったファイル（3）", "失敗（2）",
                                   "変換せず（1）", "警告あり（0）", "変換済み（2）"}));
    const struct {
      int entry;
      QStringList names;
    } filters[] = {{2, {"bad,2.jws", "bad.jww"}},
                   {3, {"note.txt"}},
                   {4, {}},
                   {5, {"a.jww", "c.jww"}},
                   {0, {"a.jww", "bad,2.jws", "bad.jww", "c.jww", "note.txt"}}};
    for (const auto& f : filters) {
      filter->setCurrentIndex(f.entry);
      QCOMPARE(shown(), f.names);
    }
    // By state (converted, skipped, failed), then by name backwards.
    results->table()->sortByColumn(1, Qt::AscendingOrder);
    QCOMPARE(shown(), (QStringList{"a.jww", "c.jww", "note.txt", "bad,2.jws", "bad.jww"}));
    results->table()->sortByColumn(0, Qt::DescendingOrder);
    QCOMPARE(shown(), (QStringList{"note.txt", "c.jww", "bad.jww", "bad,2.jws", "a.jww"}));

    // Copied: what is shown, or what is selected of it; paths whole, a row a line.
    filter->setCurrentIndex(2);
    QTest::mouseClick(results->copyButton(), Qt::LeftButton);
    const QString bad = QPath(src / "bad.jww");
    const QString failed = Q(FileStateText(TFileState::Failed));
    const QString notDrawing = Q(ReasonWords(TReason::NotDrawing));
    QCOMPARE(QGuiApplication::clipboard()->text(),
             "ファイル名\t結果\t理由\n" + bad + "\t" + failed + "\t" + notDrawing + "\n" +
                 QPath(src / "bad,2.jws") + "\t" + failed + "\t" + notDrawing + "\n");
    results->table()->selectRow(1);
    QCOMPARE(results->copyText(), "ファイル名\t結果\t理由\n" + QPath(src / "bad,2.jws") + "\t" +
                                      failed + "\t" + notDrawing + "\n");

    // Saved as CSV, as shown; where the file cannot be written, the user is told why.
    filter->setCurrentIndex(0);
    win.dialogs.nextSaveFile = QPath(dir.path() / "results.csv");
    QTest::mouseClick(results->saveButton(), Qt::LeftButton);
    QCOMPARE(win.dialogs.suggestedFile, QPath(dir.path() / "out" / ToPath(u"変換結果.csv")));
    QFile csv(win.dialogs.nextSaveFile);
    QVERIFY(csv.open(QIODevice::ReadOnly));
    const QByteArray bytes = csv.readAll();
    QVERIFY(bytes.startsWith("\xEF\xBB\xBF"));
    const QStringList lines = QString::fromUtf8(bytes.mid(3)).split(QStringLiteral("\r\n"));
    QCOMPARE(lines.size(), 7);
    QCOMPARE(lines[0], QStringLiteral("\"ファイル\",\"結果\",\"理由\",\"詳細\""));
    QCOMPARE(lines[4],
             "\"" + QPath(src / "bad,2.jws") + "\",\"" + failed + "\",\"" + notDrawing + "\",\"\"");
    QCOMPARE(lines[5], "\"" + QPath(src / "a.jww") + "\",\"変換済み\",\"\",\"\"");
    QCOMPARE(lines[6], QString());
    win.dialogs.nextSaveFile = QPath(dir.path() / "missing" / "results.csv");
    QTest::mouseClick(results->saveButton(), Qt::LeftButton);
    QCOMPARE(win.dialogs.errors.size(), 1);
    QVERIFY(win.dialogs.errors[0].startsWith(
        QStringLiteral("変換結果を保存できませんでした。\r\n") + win.dialogs.nextSaveFile));

    // "失敗したファイルを選択" goes back to their folder and selects those that may convert.
    win.w.openSourceFolder(QPath(dir.path() / "other"));
    QTest::mouseClick(results->reselectButton(), Qt::LeftButton);
    QVERIFY(!results->isVisible());
    QCOMPARE(win.w.sourceFolder(), QPath(src));
    QCOMPARE(win.w.selectedNames(), (std::vector<std::u16string>{u"bad,2.jws", u"bad.jww"}));
    QCOMPARE(win.w.statusText(), QStringLiteral("変換できなかったファイル2個を選択しました。"));
    win.dialogs.warnings.clear();
    QVERIFY(win.Convert());
    QCOMPARE(win.dialogs.warnings, QStringList{});
    QVERIFY(results->isVisible());
    QCOMPARE(results->model()->rows().size(), size_t(2));
    QCOMPARE(shown(), (QStringList{"bad,2.jws", "bad.jww"}));
  }

  // The list's names come from the core, which keeps the bytes of a name that is not
  // UTF-8 (here Shift-JIS 図面): the selected row converts that very file, under the same
  // bytes.
  void ConvertsAFileNamedWithBytesThatAreNotUtf8() {
#ifdef _WIN32
    QSKIP("Windows file names are UTF-16");
#else
    test::TempDir dir;
    const std::string name = "\x90\x7d\x96\xca.jww";
    fs::create_directories(dir.path() / "src");
    fs::create_directories(dir.path() / "out");
    CopyDrawing(kDrawing, dir.path() / "src" / name);
    Window win(dir.path() / "app");
    win.w.openSourceFolder(QPath(dir.path() / "src"));
    QCOMPARE(win.w.listModel()->rows().size(), size_t(1));
    QVERIFY(!win.w.listModel()->rows()[0].Version.empty());
    win.Select({QPath(name)});
    win.SetDestination(QPath(dir.path() / "out"));
    QVERIFY(win.Convert());
    QCOMPARE(win.w.statusText(), QStringLiteral("1個のファイルを変換しました。"));
    QCOMPARE(Names(dir.path() / "out"), std::set<std::string>{name});
#endif
  }

  // "元に戻す" after a run: a dry run counts what it puts back and removes, the question
  // says so, "いいえ" changes nothing; "はい" restores on the worker and the result window
  // shows each file's outcome.
  void UndoesTheLastRunOnceAsked() {
    test::TempDir dir;
    const fs::path src = dir.path() / "src", out = dir.path() / "out";
    fs::create_directories(src);
    fs::create_directories(out);
    CopyDrawing(kDrawing, src / "a.jww");
    CopyDrawing(kDrawing, src / "b.jww");
    WriteFile(out / "a.jww", 3);  // replaced by the run, backed up first
    Window win(dir.path() / "app");
    win.w.openSourceFolder(QPath(src));
    win.Select({"a.jww", "b.jww"});
    win.SetDestination(QPath(out));
    QVERIFY(win.Convert());
    QCOMPARE(win.w.statusText(), QStringLiteral("2個のファイルを変換しました。"));
    const std::string converted = ReadText(out / "a.jww");
    QVERIFY(converted != "xxx");

    auto undo = [&] {
      QTest::mouseClick(win.Child<QPushButton>("ButtonUndo"), Qt::LeftButton);
      return QTest::qWaitFor([&] { return !win.w.isBusy(); }, 60000);
    };
    win.dialogs.answer = false;
    QVERIFY(undo());
    QCOMPARE(win.dialogs.questions.size(), 1);
    const QString question = win.dialogs.questions[0];
    QVERIFY2(question.startsWith(QStringLiteral("前回の変換を元に戻しますか？")),
             qPrintable(question));
    QVERIFY(question.contains(QStringLiteral("バックアップから元に戻すファイル：1個")));
    QVERIFY(question.contains(
        QStringLiteral("削除するファイル（前回の変換で新しく作られたもの）：1個")));
    QVERIFY(!question.contains(QStringLiteral("そのままにする")));
    QCOMPARE(win.w.statusText(), QStringLiteral("元に戻すのを取りやめました。"));
    QCOMPARE(ReadText(out / "a.jww"), converted);
    QVERIFY(fs::exists(out / "b.jww"));

    win.dialogs.answer = true;
    QVERIFY(undo());
    QCOMPARE(win.dialogs.questions.size(), 2);
    QCOMPARE(ReadText(out / "a.jww"), std::string("xxx"));
    QVERIFY(!fs::exists(out / "b.jww"));
    QVERIFY(fs::exists(out / "a.jww.BAK") || fs::exists(out / "a.BAK"));  // nothing is lost
    QCOMPARE(win.w.statusText(), QStringLiteral("元に戻しました：戻した1個、削除した1個。"));
    ResultWindow* results = win.w.resultWindow();
    QVERIFY(results->isVisible());
    QCOMPARE(results->filter(), ResultWindow::Filter::All);
    QCOMPARE(results->windowTitle(), QStringLiteral("元に戻した結果"));
    QCOMPARE(results->reselectButton()->isVisible(), false);
    std::map<QString, QString> shown;
    for (const ResultRow& r : results->shownRows())
      shown[QFileInfo(r.Source).fileName()] = ResultModel::stateText(r) + "|" + r.Reason;
    QCOMPARE(shown, (std::map<QString, QString>{{"a.jww", QStringLiteral("元に戻しました|")},
                                                {"b.jww", QStringLiteral("削除しました|")}}));

    // Again: nothing is left to undo; the files the run wrote are gone or changed.
    win.dialogs.questions.clear();
    QVERIFY(undo());
    QCOMPARE(win.dialogs.questions, QStringList{});
    QCOMPARE(win.dialogs.messages.size(), 1);
    QVERIFY(win.dialogs.messages[0].startsWith(
        QStringLiteral("前回の変換で元に戻せるファイルはありません。")));
    QCOMPARE(ReadText(out / "a.jww"), std::string("xxx"));
  }

  // "元に戻す" without a destination, or with no run log there, is refused at once with
  // the reason, and asks nothing.
  void UndoIsRefusedWithoutALog_data() {
    QTest::addColumn<bool>("destination");
    QTest::addColumn<QString>("message");
    QTest::newRow("no destination") << false << Q(kMsgDestEmpty);
    QTest::newRow("no log") << true
                            << QStringLiteral(
                                   "保存先フォルダには元に戻せる変換の記録（ログ）が"
                                   "ありません。");
  }
  void UndoIsRefusedWithoutALog() {
    QFETCH(bool, destination);
    QFETCH(QString, message);
    test::TempDir dir;
    const fs::path out = dir.path() / "out";
    fs::create_directories(out);
    WriteFile(out / "a.jww", 3);
    Window win(dir.path() / "app");
    if (destination) win.SetDestination(QPath(out));
    QTest::mouseClick(win.Child<QPushButton>("ButtonUndo"), Qt::LeftButton);
    QVERIFY(QTest::qWaitFor([&] { return !win.w.isBusy(); }, 60000));
    QCOMPARE(win.dialogs.warnings.size(), 1);
    QVERIFY2(win.dialogs.warnings[0].startsWith(message), qPrintable(win.dialogs.warnings[0]));
    QCOMPARE(win.w.statusText(), FirstLineOf(message));
    QCOMPARE(win.dialogs.questions, QStringList{});
    QCOMPARE(Names(out), std::set<std::string>{"a.jww"});
    QVERIFY(win.Child<QPushButton>("ButtonT")->isEnabled());
  }

  // "履歴を開く…" starts in the destination and shows the files of the log chosen in the
  // result window, with their reasons; a file that is no run log is refused, saying why.
  void OpensARunLogAsTheResultTable() {
    test::TempDir dir;
    const fs::path src = dir.path() / "src", out = dir.path() / "out";
    fs::create_directories(src);
    fs::create_directories(out);
    CopyDrawing(kDrawing, src / "a.jww");
    WriteFile(src / "b.jww", 40);  // no drawing
    Window win(dir.path() / "app");
    win.w.openSourceFolder(QPath(src));
    win.Select({"a.jww", "b.jww"});
    win.SetDestination(QPath(out));
    QVERIFY(win.Convert());
    win.w.resultWindow()->hide();
    const std::vector<fs::path> logs = test::RunLogs(out);
    QCOMPARE(logs.size(), size_t(1));

    win.dialogs.nextOpenFile = QPath(logs[0]);
    QTest::mouseClick(win.Child<QPushButton>("ButtonLog"), Qt::LeftButton);
    QCOMPARE(win.dialogs.openStart, QPath(out));
    QCOMPARE(win.dialogs.warnings, QStringList{});
    ResultWindow* results = win.w.resultWindow();
    QVERIFY(results->isVisible());
    QCOMPARE(results->windowTitle(), QStringLiteral("変換の履歴"));
    results->setFilter(ResultWindow::Filter::All);
    std::map<QString, TFileState> states;
    QString reasonOfB;
    for (const ResultRow& r : results->shownRows()) {
      states[r.Source] = r.State;
      if (QFileInfo(r.Source).fileName() == "b.jww") reasonOfB = r.Reason;
    }
    QCOMPARE(states, (std::map<QString, TFileState>{{QPath(src / "a.jww"), TFileState::Converted},
                                                    {QPath(src / "b.jww"), TFileState::Failed}}));
    QVERIFY(!reasonOfB.isEmpty());
    // Above the table: which run, when it started, how many files.
    const QString summary = QPath(logs[0].filename()) + QStringLiteral("：変換の記録（開始 ");
    QStringList labels;
    for (const QLabel* label : results->findChildren<QLabel*>()) labels << label->text();
    QVERIFY2(std::any_of(labels.begin(), labels.end(),
                         [&](const QString& t) {
                           return t.startsWith(summary) && t.endsWith(QStringLiteral("、2個）")) &&
                                  !t.contains(u'T');
                         }),
             qPrintable(labels.join("|")));

    // What cannot be read as a run log is refused with the reason, in the window's words.
    const fs::path notLog = out / "zumelto-20250101-000000.log.jsonl";
    {
      std::ofstream f(notLog, std::ios::binary);
      f << "{\"not\": \"a log\"}\n";
    }
    results->hide();
    for (const fs::path& file : {notLog, out / "missing.log.jsonl"}) {
      win.dialogs.warnings.clear();
      win.dialogs.nextOpenFile = QPath(file);
      QTest::mouseClick(win.Child<QPushButton>("ButtonLog"), Qt::LeftButton);
      const TLogRead read = ReadRunLog(file);
      QVERIFY(!read.Ok());
      QCOMPARE(win.dialogs.warnings,
               QStringList{QStringLiteral("変換の履歴（ログ）を開けません。\r\n") + QPath(file) +
                           "\r\n" + Q(LogFaultText(read.Fault))});
      QVERIFY(!results->isVisible());
    }
  }

  // After a run stopped halfway, the next one into the destination asks whether to go on
  // from where it stopped: "はい" converts only the rest, "いいえ" all of them.
  void ResumeAsksAndConvertsOnlyTheRest_data() {
    QTest::addColumn<bool>("resume");
    QTest::newRow("はい") << true;
    QTest::newRow("いいえ") << false;
  }
  void ResumeAsksAndConvertsOnlyTheRest() {
    QFETCH(bool, resume);
    test::TempDir dir;
    const fs::path src = dir.path() / "src", out = dir.path() / "out";
    fs::create_directories(src);
    fs::create_directories(out);
    for (const char* name : {"a.jww", "b.jww", "c.jww"}) CopyDrawing(kDrawing, src / name);
    Window win(dir.path() / "app");
    win.w.openSourceFolder(QPath(src));
    win.Select({"a.jww", "b.jww", "c.jww"});
    win.SetDestination(QPath(out));
    win.w.convertController()->setFileHook([&](size_t index) {
      if (index == 1)
        QMetaObject::invokeMethod(
            &win.w, [&] { win.w.cancelWork(); }, Qt::BlockingQueuedConnection);
    });
    QVERIFY(win.Convert());
    QCOMPARE(win.dialogs.questions, QStringList{});  // no earlier run to go on from
    QCOMPARE(Names(out).size(), size_t(1));
    win.w.convertController()->setFileHook(nullptr);

    win.dialogs.answer = resume;
    QVERIFY(win.Convert());
    QCOMPARE(win.dialogs.questions, QStringList{Q(ResumeQuestion(1, 3))});
    QVERIFY(
        win.dialogs.questions[0].startsWith(QStringLiteral("前回の変換の続きから行いますか？")));
    QCOMPARE(Names(out), (std::set<std::string>{"a.jww", "b.jww", "c.jww"}));
    // The second run's log: with resume, the file converted before is skipped unread.
    size_t second = 0, upToDate = 0;
    for (const fs::path& log : test::RunLogs(out)) {
      const TLogRead read = ReadRunLog(log);
      QVERIFY(read.Ok());
      if (read.Log.Summary && read.Log.Summary->Cancelled) continue;
      ++second;
      QCOMPARE(read.Log.Header.Resume, resume);
      QCOMPARE(read.Log.Files.size(), size_t(3));
      for (const TLogFile& f : read.Log.Files) upToDate += f.UpToDate;
    }
    QCOMPARE(second, size_t(1));
    QCOMPARE(upToDate, size_t(resume ? 1 : 0));
  }

  // With "サブフォルダも変換", the source folder's whole tree is converted, whatever is
  // selected, into the same folders under the destination; the confirmation counts the
  // files of the tree. The check box is kept in the window-state file.
  void ConvertsTheWholeTreeIntoTheSameFolders() {
    test::TempDir dir;
    const fs::path src = dir.path() / "src", out = dir.path() / "out";
    fs::create_directories(src / "sub" / "deeper");
    fs::create_directories(out);
    CopyDrawing(kDrawing, src / "a.jww");
    CopyDrawing(kDrawing, src / "sub" / "b.jww");
    CopyDrawing(kFigure, src / "sub" / "deeper" / "c.jws");
    {
      Window win(dir.path() / "app");
      QVERIFY(!win.Child<QCheckBox>("CheckSubfolders")->isChecked());
      win.w.openSourceFolder(QPath(src));
      win.SetDestination(QPath(out));
      win.Child<QCheckBox>("CheckSubfolders")->setChecked(true);
      win.Select({});
      QVERIFY(win.Convert());
      QCOMPARE(win.dialogs.warnings, QStringList{});
      QCOMPARE(win.dialogs.confirmations.size(), 1);
      QVERIFY2(win.dialogs.confirmations[0].contains(
                   QStringLiteral("変換するファイル：3個（サブフォルダを含む）")),
               qPrintable(win.dialogs.confirmations[0]));
      QCOMPARE(win.w.statusText(), QStringLiteral("3個のファイルを変換しました。"));
      QVERIFY(win.w.close());
    }
    QCOMPARE(Names(out), (std::set<std::string>{"a.jww", "sub"}));
    QCOMPARE(Names(out / "sub"), (std::set<std::string>{"b.jww", "deeper"}));
    QCOMPARE(Names(out / "sub" / "deeper"), std::set<std::string>{"c.jws"});
    for (const fs::path& p :
         {out / "a.jww", out / "sub" / "b.jww", out / "sub" / "deeper" / "c.jws"})
      QVERIFY2(CountFontsFile(p).Ok(), qPrintable(QPath(p)));
    QVERIFY(LoadWindowState(dir.path() / "app" / "zumelto-window.ini").WholeTree);
    Window again(dir.path() / "app");
    QVERIFY(again.Child<QCheckBox>("CheckSubfolders")->isChecked());

    // A tree with nothing to convert is said so, without a confirmation.
    fs::create_directories(dir.path() / "empty" / "sub");
    WriteFile(dir.path() / "empty" / "sub" / "notes.txt", 5);
    again.w.openSourceFolder(QPath(dir.path() / "empty"));
    QVERIFY(again.Convert());
    QCOMPARE(again.dialogs.confirmations, QStringList{});
    QCOMPARE(again.dialogs.warnings, QStringList{Q(kNoFilesInTree)});
    QCOMPARE(Names(out), (std::set<std::string>{"a.jww", "sub"}));
  }

  // The version chosen in the settings dialog (OK only) is the one the files are written
  // in, said in the confirmation and kept in the window-state file, not the settings file.
  void WritesTheVersionChosenInTheSettings() {
    test::TempDir dir;
    const fs::path out = dir.path() / "out";
    fs::create_directories(out);
    auto choose = [](Window& win, int version, const char* button) {
      QTimer::singleShot(0, &win.w, [&win, version, button] {
        QComboBox* box = win.w.settingsDialog()->writeVersionBox();
        box->setCurrentIndex(box->findText(Q(WriteVersionText(version))));
        QTest::mouseClick(win.w.settingsDialog()->findChild<QPushButton*>(button), Qt::LeftButton);
      });
      QTest::mouseClick(win.Child<QPushButton>("Button2"), Qt::LeftButton);
    };
    {
      Window win(dir.path() / "app");
      QCOMPARE(win.w.settingsDialog()->writeVersion(), 0);
      choose(win, 600, "Button4");  // キャンセル
      QCOMPARE(win.w.settingsDialog()->writeVersion(), 0);
      choose(win, 420, "Button3");  // ＯＫ
      QCOMPARE(win.w.settingsDialog()->writeVersion(), 420);
      win.w.openSourceFolder(QPath(kCorpus));
      win.Select({kDrawing, kFigure});
      win.SetDestination(QPath(out));
      QVERIFY(win.Convert());
      QCOMPARE(win.dialogs.confirmations.size(), 1);
      QVERIFY(win.dialogs.confirmations[0].contains(QStringLiteral("保存するバージョン：420")));
      QVERIFY(win.w.close());
    }
    size_t drawings = 0;
    for (const TFileRow& row : ListFolder(out, 0))
      if (Q(row.Name) == kDrawing) {
        QCOMPARE(Q(row.Version), QStringLiteral("420"));
        ++drawings;
      }
    QCOMPARE(drawings, size_t(1));
    QVERIFY(CountFontsFile(out / PathOf(kFigure)).Ok());
    QCOMPARE(LoadWindowState(dir.path() / "app" / "zumelto-window.ini").WriteVersion, 420);
    Window again(dir.path() / "app");
    QCOMPARE(again.w.settingsDialog()->writeVersion(), 420);
  }

  void SettingsAreSavedWhenTheDialogClosesWithOk() {
    test::TempDir dir;
    Window win(dir.path());
    QVERIFY(!fs::exists(dir.path() / "zumelto.dat"));
    // The click on Button2 below does not return until the dialog is closed. The timer is
    // therefore set first: it fires in the dialog's own event loop and clicks the dialog's
    // Button3, not the main window's button of that name.
    QTimer::singleShot(0, &win.w, [&] {
      QTest::mouseClick(win.w.settingsDialog()->findChild<QPushButton*>("Button3"), Qt::LeftButton);
    });
    win.w.settings().Conv.FontOther = u"Zumelto Mincho";
    QTest::mouseClick(win.Child<QPushButton>("Button2"), Qt::LeftButton);
    // Read back while the main window is still open, so the file, which did not exist at the
    // start, was written by the dialog's OK and not by closing.
    TSettingsFile saved;
    LoadSettings(dir.path() / "zumelto.dat", saved);
    QCOMPARE(saved.Conv.FontOther, u"Zumelto Mincho");
  }

  void DoubleClickOpensOrRefuses_data() {
    QTest::addColumn<QString>("folder");  // "" none, "missing", "here"
    QTest::addColumn<bool>("select");
    QTest::addColumn<bool>("opens");
    QTest::addColumn<QString>("status");
    QTest::addColumn<bool>("enter");  // Enter in the list instead of the double-click
    QTest::newRow("no source folder")
        << "" << false << true << "参照フォルダを指定して下さい。" << false;
    QTest::newRow("source folder gone")
        << "missing" << false << true << "参照フォルダが存在しません。" << false;
    QTest::newRow("no row selected")
        << "here" << false << true << "ファイルを指示して下さい。" << false;
    QTest::newRow("opens the file")
        << "here" << true << true << "ファイル「%1」を開きました。" << false;
    QTest::newRow("nothing opens it")
        << "here" << true << false << "ファイル「%1」を開けませんでした。" << false;
    QTest::newRow("Enter opens the file")
        << "here" << true << true << "ファイル「%1」を開きました。" << true;
    QTest::newRow("Enter without a row")
        << "here" << false << true << "ファイルを指示して下さい。" << true;
  }
  void DoubleClickOpensOrRefuses() {
    QFETCH(QString, folder);
    QFETCH(bool, select);
    QFETCH(bool, opens);
    QFETCH(QString, status);
    QFETCH(bool, enter);
    test::TempDir dir;
    fs::create_directories(dir.path() / "src");
    fs::create_directories(dir.path() / "app");
    WriteFile(dir.path() / "src" / "a.jww", 5);
    // A settings file naming no source folder, so the first start's home folder is not
    // opened either.
    {
      TSettingsFile s;
      QVERIFY(SaveSettings(dir.path() / "app" / "zumelto.dat", s));
    }
    Window win(dir.path() / "app");
    win.dialogs.openWorks = opens;
    if (!folder.isEmpty()) win.w.openSourceFolder(QPath(dir.path() / "src"));
    if (select) win.Select({"a.jww"});
    if (folder == "missing") fs::remove_all(dir.path() / "src");
    win.w.show();
    QVERIFY(QTest::qWaitForWindowExposed(&win.w));
    auto* view = win.Child<QTableView>("ListView1");
    const QPoint at = select ? view->visualRect(win.w.listModel()->index(0, 0)).center()
                             : QPoint(5, view->viewport()->height() - 5);
    if (enter) {
      view->setFocus();
      QTest::keyClick(view, Qt::Key_Return);
    } else {
      QTest::mouseDClick(view->viewport(), Qt::LeftButton, {}, at);
    }
    QTRY_VERIFY(!win.w.statusText().startsWith(QStringLiteral("ファイル検索")));
    const QString path = QPath(dir.path() / "src" / "a.jww");
    if (status.contains("%1")) status = status.arg(path);
    QCOMPARE(win.w.statusText(), status);
    if (folder.isEmpty()) {
      QCOMPARE(win.dialogs.beeps, 1);
      QCOMPARE(win.dialogs.errors, QStringList{status});
    } else if (!select) {
      QCOMPARE(win.dialogs.warnings, QStringList{status});
    } else {
      QCOMPARE(win.dialogs.opened, QStringList{path});
      QCOMPARE(win.dialogs.errors.size(), opens ? 0 : 1);
    }
  }

  // The summary over the selection, and over the whole tree: each font's counts are the
  // sums of the per-file grid, in as many files as the grid shows it in; a font the
  // computer lacks is marked, and no violations are shown without a profile.
  void FontReportSumsUpTheFilesAndMarksFontsNotInstalled() {
    test::TempDir dir;
    const fs::path src = dir.path() / "src";
    fs::create_directories(src / "sub");
    CopyDrawing(kDrawing, src / "a.jww");
    CopyDrawing(kFigure, src / "b.jws");
    WriteFile(src / "bad.jww", 40);
    CopyDrawing(kDrawing, src / "sub" / "c.jww");
    Window win(dir.path() / "app");
    win.w.openSourceFolder(QPath(src));
    const std::set<std::u16string> installed = {u"ＭＳ ゴシック"};
    win.w.reportWindow()->setFontList([&](std::set<std::u16string>& families) {
      families = installed;
      return true;
    });
    FontReportWindow* report = win.w.reportWindow();
    struct Shown {
      QList<QStringList> grid, fonts;
      QStringList tips;
      QList<bool> red;
      QString summary;
      bool violationTabs = true;
    };
    auto look = [&] {
      Shown s;
      bool done = false;
      WhenShown(report, [&] {
        s.grid = Cells(report->grid());
        s.fonts = Cells(report->fontTable());
        for (int r = 0; r < report->fontTable()->rowCount(); ++r) {
          s.tips << report->fontTable()->item(r, 6)->toolTip();
          s.red << (report->fontTable()->item(r, 0)->foreground().color() == QColor(200, 0, 0));
        }
        s.summary = report->summaryLabel()->text();
        s.violationTabs =
            report->tabs()->isTabVisible(report->tabs()->indexOf(report->violationTable(false))) ||
            report->tabs()->isTabVisible(report->tabs()->indexOf(report->violationTable(true)));
        report->accept();
        done = true;
      });
      QTest::mouseClick(win.Child<QPushButton>("Button3"), Qt::LeftButton);
      [&] { QTRY_VERIFY(done); }();
      return s;
    };
    for (const bool tree : {false, true}) {
      const char* what = tree ? "the whole tree" : "the selection";
      win.Child<QCheckBox>("CheckSubfolders")->setChecked(tree);
      win.Select({"a.jww", "b.jws", "bad.jww"});
      const Shown s = look();
      QVERIFY2(!s.violationTabs, what);
      QVERIFY2(s.summary.contains(
                   tree ? QStringLiteral("ファイル：4個（うち読み込めなかったファイル 1個）")
                        : QStringLiteral("ファイル：3個（うち読み込めなかったファイル 1個）")),
               qPrintable(s.summary));
      // The sums of the grid: a file's name on its first row only, an empty count is none.
      std::map<QString, std::array<qint64, 4>> sums;
      std::map<QString, QSet<QString>> files;
      QString file;
      QSet<QString> allFiles;
      for (const QStringList& row : s.grid) {
        if (!row[0].isEmpty()) file = row[0];
        allFiles.insert(file);
        if (row[1].isEmpty() || row[1].startsWith(QChar(0x203B))) continue;
        for (int k = 0; k < 4; ++k) sums[row[1]][size_t(k)] += row[2 + k].toLongLong();
        files[row[1]].insert(file);
      }
      QVERIFY2(allFiles.size() == (tree ? 4 : 3), what);
      QCOMPARE(allFiles.contains(QDir::toNativeSeparators(QStringLiteral("sub/c.jww"))) ||
                   allFiles.contains(QStringLiteral("sub/c.jww")),
               tree);
      QCOMPARE(size_t(s.fonts.size()), sums.size());
      for (qsizetype r = 0; r < s.fonts.size(); ++r) {
        const QStringList& row = s.fonts[r];
        const QString font = row[0] == Q(kNoFontName) ? QString() : row[0];
        QVERIFY2(sums.count(font), qPrintable(font));
        qint64 total = 0;
        for (int k = 0; k < 4; ++k) {
          QCOMPARE(row[1 + k].toLongLong(), sums[font][size_t(k)]);
          total += sums[font][size_t(k)];
        }
        QCOMPARE(row[5].toLongLong(), total);
        QCOMPARE(row[6].toInt(), files[font].size());
        for (const QString& f : files[font]) QVERIFY2(s.tips[r].contains(f), qPrintable(s.tips[r]));
        const bool missing = !font.isEmpty() && !installed.count(U(font));
        QCOMPARE(row[7], missing ? Q(kFontNotInstalled) : QStringLiteral("済"));
        QCOMPARE(s.red[r], missing);
      }
    }
  }

  // With a profile, the texts that break its standard before and after a conversion by the
  // rules in force; the reports saved through the save dialog are what auditreport writes
  // for the same audit; a file that cannot be written is an error, and nothing is saved
  // when the dialog is cancelled.
  void FontReportShowsTheProfilesViolationsAndSavesTheReport() {
    test::TempDir dir;
    const fs::path src = dir.path() / "src";
    fs::create_directories(src);
    WriteBytes(src / "plan.jww", OfficeDrawing());
    Window win(dir.path() / "app");
    win.w.openSourceFolder(QPath(src));
    const TProfile profile = OfficeProfile();
    win.w.settingsDialog()->setProfile(profile, QPath(dir.path() / "office.json"));
    win.w.settings().Conv = profile.Rules;
    FontReportWindow* report = win.w.reportWindow();
    report->setFontList([](std::set<std::u16string>& families) {
      families = {u"ＭＳ ゴシック", u"ＭＳ 明朝"};
      return true;
    });
    win.Select({"plan.jww"});
    QList<QStringList> before, after;
    QString beforeTab, afterTab;
    std::string html, csv;
    TAuditReportFacts facts;
    bool done = false;
    WhenShown(report, [&] {
      before = Cells(report->violationTable(false));
      after = Cells(report->violationTable(true));
      beforeTab = report->tabs()->tabText(report->tabs()->indexOf(report->violationTable(false)));
      afterTab = report->tabs()->tabText(report->tabs()->indexOf(report->violationTable(true)));
      facts = report->reportFacts();
      // Cancelled: nothing is written.
      win.dialogs.nextSaveFile.clear();
      QTest::mouseClick(report->findChild<QPushButton*>("SaveHtml"), Qt::LeftButton);
      win.dialogs.nextSaveFile = QPath(dir.path() / "no folder" / "report.html");
      QTest::mouseClick(report->findChild<QPushButton*>("SaveHtml"), Qt::LeftButton);
      // An existing file the user chose in the dialog is replaced.
      WriteFile(dir.path() / "report.html", 3);
      win.dialogs.nextSaveFile = QPath(dir.path() / "report.html");
      QTest::mouseClick(report->findChild<QPushButton*>("SaveHtml"), Qt::LeftButton);
      win.dialogs.nextSaveFile = QPath(dir.path() / "report.csv");
      QTest::mouseClick(report->findChild<QPushButton*>("SaveCsv"), Qt::LeftButton);
      report->accept();
      done = true;
    });
    QTest::mouseClick(win.Child<QPushButton>("Button3"), Qt::LeftButton);
    QTRY_VERIFY(done);
    QCOMPARE(win.dialogs.suggestedFile,
             QDir(QPath(src)).filePath(QStringLiteral("フォント確認.csv")));
    QCOMPARE(beforeTab, QStringLiteral("基準に合わない文字（変換前）：3個"));
    QCOMPARE(afterTab, QStringLiteral("基準に合わない文字（変換後）：2個"));
    const QString font = QStringLiteral("許可されていないフォント");
    const QString circled = QStringLiteral("使えない文字「①」（U+2460）");
    const QString area = QStringLiteral("使えない文字「㎡」（U+33A1）");
    QCOMPARE(before,
             (QList<QStringList>{{"plan.jww", "文字", "平面図", "ＭＳ 明朝", font},
                                 {"plan.jww", "文字", "①居間", "Arial", font + "、" + circled},
                                 {"plan.jww", "文字", "面積 12㎡", "ＭＳ ゴシック", area}}));
    QCOMPARE(after,
             (QList<QStringList>{{"plan.jww", "文字", "①居間", "Arial", font + "、" + circled},
                                 {"plan.jww", "文字", "面積 12㎡", "ＭＳ ゴシック", area}}));
    QCOMPARE(win.dialogs.errors.size(), 1);
    QVERIFY2(win.dialogs.errors[0].startsWith(QStringLiteral("報告を保存できませんでした。")),
             qPrintable(win.dialogs.errors[0]));
    QVERIFY(!fs::exists(dir.path() / "no folder"));

    // The same audit, made apart from the window, gives the same files.
    TAuditOptions options;
    options.Rules = profile.Rules;
    options.Standard = profile.Standard;
    options.Installed = std::set<std::u16string>{u"ＭＳ ゴシック", u"ＭＳ 明朝"};
    const TAudit audit = RunAudit({src / "plan.jww"}, options);
    QCOMPARE(facts.Profile, std::u16string(u"事務所標準"));
    QVERIFY(!facts.Created.empty());
    QCOMPARE(ReadText(dir.path() / "report.html"), AuditHtml(audit, facts));
    QCOMPARE(ReadText(dir.path() / "report.csv"), AuditCsv(audit, facts));
    QVERIFY(ReadText(dir.path() / "report.html").find("未インストール") != std::string::npos);
    // No temporary file was left beside them.
    for (const auto& e : fs::directory_iterator(dir.path()))
      QVERIFY2(e.path().filename().string().find("tmp") == std::string::npos,
               qPrintable(QPath(e.path())));
  }

  // Before a conversion with a profile, the confirmation tells how many texts would still
  // break its standard; without a profile it says nothing of it.
  void ConfirmationCountsTheTextsThatStillBreakTheProfile() {
    test::TempDir dir;
    const fs::path src = dir.path() / "src";
    fs::create_directories(src);
    fs::create_directories(dir.path() / "out");
    WriteBytes(src / "plan.jww", OfficeDrawing());
    Window win(dir.path() / "app");
    win.w.openSourceFolder(QPath(src));
    win.SetDestination(QPath(dir.path() / "out"));
    win.dialogs.convert = false;
    TProfile fonts = OfficeProfile();
    fonts.Standard.Forbidden.clear();
    fonts.Rules.FontOther = u"ＭＳ ゴシック";  // every font to the one allowed
    struct Case {
      const char* name;
      std::optional<TProfile> profile;
      QString line;  // empty: the confirmation says nothing of a standard
    } cases[] = {
        {"the office's profile", OfficeProfile(),
         QStringLiteral("※変換後もプロファイル「事務所標準」の基準に合わない文字：2個（許可されて"
                        "いないフォント 1個、使えない文字 2個）")},
        {"rules that give every text the allowed font", fonts,
         QStringLiteral("変換後はすべての文字がプロファイル「事務所標準」の基準に合います")},
        {"no profile", std::nullopt, QString()},
    };
    for (const Case& c : cases) {
      const char* what = c.name;
      win.w.settingsDialog()->setProfile(c.profile, QPath(dir.path() / "office.json"));
      win.w.settings().Conv = c.profile ? c.profile->Rules : TConvSettings{};
      win.dialogs.confirmations.clear();
      win.Select({"plan.jww"});
      QVERIFY(win.Convert());
      QVERIFY2(win.dialogs.confirmations.size() == 1, what);
      const QString summary = win.dialogs.confirmations[0];
      if (c.line.isEmpty())
        QVERIFY2(!summary.contains(QStringLiteral("基準")), qPrintable(summary));
      else
        QVERIFY2(summary.contains(c.line), qPrintable(summary));
      // A warning is among the first lines, which the confirmation shows in red.
      if (c.line.startsWith(QChar(0x203B)))
        QVERIFY2(FirstLineOf(summary) == c.line, qPrintable(summary));
    }
    QVERIFY(fs::is_empty(dir.path() / "out"));
  }

  void FontReportFitsItsColumnsAndMarksUnreadableFiles() {
    test::TempDir dir;
    WriteFile(dir.path() / "note.txt", 4);
    Window win(dir.path() / "app");
    win.w.openSourceFolder(QPath(dir.path()));
    win.Select({"note.txt"});
    QTest::mouseClick(win.Child<QPushButton>("Button3"), Qt::LeftButton);
    QCOMPARE(win.dialogs.warnings, QStringList{Q(kFontReportNoSelection)});

    fs::create_directories(dir.path() / "mix");
    CopyDrawing(kDrawing, dir.path() / "mix" / "a.jww");
    WriteFile(dir.path() / "mix" / "b.jww", 40);
    win.w.openSourceFolder(QPath(dir.path() / "mix"));
    win.Select({"a.jww", "b.jww"});
    const bool drawingFirst = win.w.selectedNames()[0] == u"a.jww";  // the list's order
    QList<QStringList> shown;
    bool fits = true, rightAligned = true, reported = false;
    WhenShown(win.w.reportWindow(), [&] {
      QTableWidget* grid = win.w.reportWindow()->grid();
      // Why a file could not be read runs across the font and count columns, wrapped.
      auto reason = [&](int r) { return qobject_cast<QLabel*>(grid->cellWidget(r, 1)); };
      for (int r = 0; r < grid->rowCount(); ++r) {
        QStringList cells;
        for (int c = 0; c < 6; ++c) cells << (grid->item(r, c) ? grid->item(r, c)->text() : "");
        if (reason(r)) cells[1] = reason(r)->text();
        shown << cells;
        for (int c = 2; c < 6; ++c)
          rightAligned &= (grid->item(r, c)->textAlignment() & Qt::AlignRight) != 0;
      }
      // No header and no cell is cut, nor a reason: all its lines are in its row.
      for (int c = 0; c < 6; ++c) {
        const QString header = grid->horizontalHeaderItem(c)->text();
        fits &= grid->fontMetrics().horizontalAdvance(header) < grid->columnWidth(c);
        for (int r = 0; r < grid->rowCount(); ++r)
          fits &= grid->fontMetrics().horizontalAdvance(grid->item(r, c)->text()) <
                  grid->columnWidth(c);
      }
      for (int r = 0; r < grid->rowCount(); ++r) {
        if (!reason(r)) continue;
        fits &= grid->columnSpan(r, 1) == 5;
        fits &= reason(r)->width() >= grid->columnWidth(1) + grid->columnWidth(2);
        fits &= reason(r)->heightForWidth(reason(r)->width()) <= grid->rowHeight(r);
        fits &= reason(r)->height() <= grid->rowHeight(r);
      }
      win.w.reportWindow()->accept();
      reported = true;
    });
    QTest::mouseClick(win.Child<QPushButton>("Button3"), Qt::LeftButton);
    QTRY_VERIFY(reported);  // the files are counted on a worker
    QVERIFY(fits);
    QVERIFY(rightAligned);
    const auto expected = BuildFontReport({CountFontsFile(dir.path() / "mix" / "a.jww")});
    QCOMPARE(shown.size(), qsizetype(expected.size() + 1));
    // The file that is no drawing says why, in the window's words.
    const QStringList unreadable = {
        "b.jww",
        QStringLiteral("※読み込めませんでした：対応するバージョンの図面ファイルではありません"
                       "（ファイルが識別子「JwwData.」で始まっていません）"),
        "",
        "",
        "",
        ""};
    QCOMPARE(drawingFirst ? shown.takeLast() : shown.takeFirst(), unreadable);
    for (size_t i = 0; i < expected.size(); ++i) {
      const auto& e = expected[i];
      QCOMPARE(shown[qsizetype(i)], (QStringList{Q(e.FileName), Q(e.FontName), Q(e.Cells[0]),
                                                 Q(e.Cells[1]), Q(e.Cells[2]), Q(e.Cells[3])}));
    }
  }
};

// Provides main() with a QApplication. The class with Q_OBJECT is defined in this source file and
// not in a header, so the moc file has to be included after it.
QTEST_MAIN(TestMainWindow)
#include "test_mainwindow.moc"
