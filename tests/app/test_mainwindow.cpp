// The main window: its controls and texts, settings kept between runs, the file list and
// its sorting, the folder tree, the convert command, the double-click and the font report.
#include <QApplication>
#include <QComboBox>
#include <QFileSystemModel>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QTableView>
#include <QTableWidget>
#include <QTimer>
#include <QTreeView>
#include <QtTest>
#include <fstream>

#include "app/filelistmodel.h"
#include "app/foldertree.h"
#include "app/fontreportwindow.h"
#include "app/mainwindow.h"
#include "app/qtstr.h"
#include "convert/convertcmd.h"
#include "convert/filelist.h"
#include "convert/fontreport.h"
#include "fakedialogs.h"
#include "support/tempdir.h"

using namespace zumelto;
namespace fs = std::filesystem;

namespace {

const fs::path kCorpus = ZUMELTO_CORPUS_DIR;
const QString kDrawing = QStringLiteral("jdu211171__jw_cad__sample.jww");
const QString kFigure = QStringLiteral("jdu211171__jw_cad__平面__注意書き.jws");

void WriteFile(const fs::path& p, size_t size) {
  std::ofstream f(p, std::ios::binary);
  f << std::string(size, 'x');
}

// A main window on its own settings file and work folder inside dir.
struct Window {
  explicit Window(const fs::path& dir) : w({dir / "zumelto.dat", dir / "TEMP"}, dialogs) {
    w.Start();
  }
  template <class T>
  T* Child(const char* name) {
    T* c = w.findChild<T*>(QString::fromLatin1(name));
    if (!c) qFatal("no child %s", name);
    return c;
  }
  QStringList Names() const {
    QStringList names;
    for (const auto& r : w.ListModel()->Rows()) names << Q(r.Name);
    return names;
  }
  void Select(const QStringList& names) {
    auto* view = Child<QTableView>("ListView1");
    view->clearSelection();
    const QStringList all = Names();
    for (const QString& n : names) {
      const int row = int(all.indexOf(n));
      QVERIFY2(row >= 0, qPrintable(n));
      view->selectionModel()->select(w.ListModel()->index(row, 0),
                                     QItemSelectionModel::Select | QItemSelectionModel::Rows);
    }
  }
  void SetDestination(const QString& folder) {
    dialogs.nextFolder = folder;
    QTest::mouseClick(Child<QPushButton>("Button1"), Qt::LeftButton);
  }

  test::FakeDialogs dialogs;
  TForm1 w;
};

}  // namespace

class TestMainWindow : public QObject {
  Q_OBJECT

 private slots:
  void BuildsWithControlsAndTexts() {
    test::TempDir dir;
    Window win(dir.path());
    TForm1& w = win.w;
    QCOMPARE(w.windowTitle(), QStringLiteral("Zumelto Ver.1.10"));
    const std::pair<const char*, const char*> buttons[] = {{"Button1", "保存先フォルダ"},
                                                           {"Button2", "変換設定(&S)"},
                                                           {"Button3", "フォント確認(&F)"},
                                                           {"ButtonT", "変換 (&T)"},
                                                           {"ButtonX", "終了 (&X)"}};
    for (const auto& [name, text] : buttons)
      QCOMPARE(win.Child<QPushButton>(name)->text(), QString::fromUtf8(text));
    QCOMPARE(win.Child<QLabel>("Label2")->text(), QStringLiteral("ファイルの種類："));
    QCOMPARE(win.Child<QLabel>("Label1")->text(), QStringLiteral("参照フォルダ："));
    QVERIFY(win.Child<QLineEdit>("Edit1")->isReadOnly());
    auto* types = win.Child<QComboBox>("ComboBox1");
    QCOMPARE(types->count(), 6);
    QCOMPARE(types->itemText(2), QStringLiteral("Jw_cad 図面ファイル (*.jww)"));
    QCOMPARE(types->currentIndex(), 0);
    auto* list = win.Child<QTableView>("ListView1");
    QCOMPARE(list->selectionMode(), QAbstractItemView::ExtendedSelection);
    QCOMPARE(list->selectionBehavior(), QAbstractItemView::SelectRows);
    QVERIFY(list->showGrid());
    QStringList headers;
    for (int c = 0; c < 6; ++c) {
      headers << w.ListModel()->headerData(c, Qt::Horizontal, Qt::DisplayRole).toString();
      QCOMPARE(list->columnWidth(c), 80);
    }
    QCOMPARE(headers,
             (QStringList{"ファイル名", "種類", "図面メモ", "更新日時", "サイズ", "Ver."}));
    // First start: the defaults, no source folder yet.
    QCOMPARE(w.pos(), QPoint(64, 64));
    QCOMPARE(w.size(), QSize(600, 520));
    QCOMPARE(w.StatusText(), QStringLiteral("ファイル検索中です"));
    QVERIFY(fs::is_directory(dir.path() / "TEMP"));
    QVERIFY(!w.findChild<QProgressBar*>("ProgressBar1")->isVisible());
  }

  void KeepsLayoutAndFoldersBetweenRuns() {
    test::TempDir dir;
    const fs::path source = dir.path() / "source";
    fs::create_directories(source / "dest");
    {
      Window win(dir.path());
      win.w.OpenSourceFolder(QPath(source));
      win.SetDestination(QPath(source / "dest"));
      QCOMPARE(win.dialogs.folderTitle,
               QStringLiteral("変換後のファイルを保存するフォルダを指定して下さい"));
      auto* types = win.Child<QComboBox>("ComboBox1");
      types->setCurrentIndex(3);
      win.Child<QTableView>("ListView1")->setColumnWidth(2, 150);
      win.w.move(90, 70);
      win.w.Settings().Conv.FontOther = u"Noto Sans CJK JP";
      QVERIFY(win.w.close());
    }
    QVERIFY(fs::exists(dir.path() / "zumelto.dat"));
    QVERIFY(!fs::exists(dir.path() / "TEMP"));  // the empty work folder is removed
    Window again(dir.path());
    QCOMPARE(again.w.PreFolder(), QPath(source));
    QCOMPARE(again.Child<QLabel>("Label1")->text(), "参照フォルダ：" + QPath(source));
    QCOMPARE(again.Child<QLineEdit>("Edit1")->text(), QPath(source / "dest"));
    QCOMPARE(again.Child<QComboBox>("ComboBox1")->currentIndex(), 3);
    QCOMPARE(again.Child<QTableView>("ListView1")->columnWidth(2), 150);
    QCOMPARE(again.w.pos(), QPoint(90, 70));
    QCOMPARE(again.w.Settings().Conv.FontOther, u"Noto Sans CJK JP");
  }

  void ListFillsFiltersAndSorts() {
    test::TempDir dir;
    WriteFile(dir.path() / "a.jww", 9);  // not a drawing: empty version and memo
    WriteFile(dir.path() / "B.txt", 10);
    WriteFile(dir.path() / "c.jws", 100);
    Window win(dir.path() / "app");
    win.w.OpenSourceFolder(QPath(dir.path()));
    QCOMPARE(win.Child<QLabel>("Label1")->text(), "参照フォルダ：" + QPath(dir.path()));
    QCOMPARE(win.w.StatusText(), QStringLiteral("ファイル検索しました（ファイル数：3）"));
    QStringList names = win.Names();
    names.sort();
    QCOMPARE(names, (QStringList{"B.txt", "a.jww", "c.jws"}));
    const auto& rows = win.w.ListModel()->Rows();
    const auto a =
        std::find_if(rows.begin(), rows.end(), [](auto& r) { return r.Name == u"a.jww"; });
    QCOMPARE(Q(a->Type), QStringLiteral(".jww"));
    QCOMPARE(Q(a->SizeText), QStringLiteral("9"));
    QVERIFY(a->Version.empty());

    // Header clicks: the first sorts descending, each further one reverses; the selection
    // stays on its file.
    win.Select({"B.txt"});
    auto* header = win.Child<QTableView>("ListView1")->horizontalHeader();
    emit header->sectionClicked(4);
    QCOMPARE(win.Names(), (QStringList{"c.jws", "B.txt", "a.jww"}));
    emit header->sectionClicked(4);
    QCOMPARE(win.Names(), (QStringList{"a.jww", "B.txt", "c.jws"}));
    emit header->sectionClicked(0);
    QCOMPARE(win.Names(), (QStringList{"c.jws", "B.txt", "a.jww"}));
    QCOMPARE(win.w.SelectedNames(), std::vector<std::u16string>{u"B.txt"});

    // Another file type refills at once.
    auto* types = win.Child<QComboBox>("ComboBox1");
    types->setCurrentIndex(2);
    emit types->activated(2);
    QCOMPARE(win.Names(), QStringList{"a.jww"});
    QCOMPARE(win.w.StatusText(), QStringLiteral("ファイル検索しました（ファイル数：1）"));
    // The folder already shown is not scanned again.
    WriteFile(dir.path() / "d.jww", 1);
    win.w.OpenSourceFolder(QPath(dir.path()));
    QCOMPARE(win.Names(), QStringList{"a.jww"});
  }

  void ListFollowsTheFolderTree() {
    test::TempDir dir;
    fs::create_directories(dir.path() / "one");
    fs::create_directories(dir.path() / "two");
    WriteFile(dir.path() / "two" / "x.jww", 3);
    Window win(dir.path() / "app");
    TplExplorerFolderTree* tree = win.w.FolderTree();
    // The tree taking the focus makes an item current, which is no choice of the user's.
    win.w.show();
    QVERIFY(QTest::qWaitForWindowActive(&win.w));
    tree->Tree()->setFocus();
    QVERIFY(tree->Tree()->currentIndex().isValid());
    QCOMPARE(tree->SelectFolder(), QString());
    // Selecting from the program marks the folder but reads back unchanged.
    tree->SetSelectFolder(QPath(dir.path() / "one"));
    QCOMPARE(tree->Model()->filePath(tree->Tree()->currentIndex()), QPath(dir.path() / "one"));
    QCOMPARE(tree->SelectFolder(), QString());
    tree->SetSelectFolder(QPath(dir.path() / "missing"));
    QCOMPARE(tree->Model()->filePath(tree->Tree()->currentIndex()), QPath(dir.path() / "one"));
    // The user's choice is read back and the list follows it.
    tree->Tree()->setCurrentIndex(tree->Model()->index(QPath(dir.path() / "two")));
    QCOMPARE(tree->SelectFolder(), QPath(dir.path() / "two"));
    QTRY_COMPARE(win.w.PreFolder(), QPath(dir.path() / "two"));
    QCOMPARE(win.Names(), QStringList{"x.jww"});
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
    win.w.OpenSourceFolder(QPath(dir.path()));
    win.Select({"a.jww"});
    if (dest == "missing") win.SetDestination(QPath(dir.path() / "gone"));
    if (dest == "source") win.SetDestination(QPath(dir.path()));
    win.w.show();
    QVERIFY(QTest::qWaitForWindowActive(&win.w));
    win.Child<QComboBox>("ComboBox1")->setFocus();
    QTest::mouseClick(win.Child<QPushButton>("ButtonT"), Qt::LeftButton);
    QCOMPARE(win.dialogs.messages, QStringList{message});
    QCOMPARE(QApplication::focusWidget(), win.Child<QPushButton>("Button1"));
    QCOMPARE(win.w.StatusText(), QStringLiteral("ファイル検索しました（ファイル数：1）"));
    QCOMPARE(fs::exists(dir.path() / "a.BAK"), false);
  }

  void ConvertWritesFilesAndStatus() {
    test::TempDir dir;
    Window win(dir.path() / "app");
    win.w.OpenSourceFolder(QPath(kCorpus));
    win.Select({kDrawing, kFigure});
    win.SetDestination(QPath(dir.path()));
    win.w.Settings().Conv.FontOther = u"Zumelto Gothic";
    win.w.Settings().Conv.ConvBlock = 1;  // the figure's texts are all inside blocks
    QTest::mouseClick(win.Child<QPushButton>("ButtonT"), Qt::LeftButton);
    QCOMPARE(win.dialogs.messages, QStringList{});
    QCOMPARE(win.w.StatusText(), QStringLiteral("2個のファイルを変換しました。"));
    QVERIFY(!win.Child<QProgressBar>("ProgressBar1")->isVisible());
    for (const QString& name : {kDrawing, kFigure}) {
      const TFileFonts fonts = CountFontsFile(dir.path() / PathOf(name), {});
      QVERIFY2(fonts.Ok(), qPrintable(name));
      QCOMPARE(fonts.Fonts.size(), size_t(1));
      QCOMPARE(Q(fonts.Fonts[0].Font), QStringLiteral("Zumelto Gothic"));
    }
  }

  void ConvertListsFilesThatFailed() {
    test::TempDir dir;
    WriteFile(dir.path() / "bad.jww", 40);
    WriteFile(dir.path() / "note.txt", 4);
    fs::create_directories(dir.path() / "out");
    Window win(dir.path() / "app");
    win.w.OpenSourceFolder(QPath(dir.path()));
    win.Select({"bad.jww", "note.txt"});
    win.SetDestination(QPath(dir.path() / "out"));
    QTest::mouseClick(win.Child<QPushButton>("ButtonT"), Qt::LeftButton);
    QCOMPARE(win.dialogs.messages.size(), 2);
    QCOMPARE(win.dialogs.messages[0], Q(UnsupportedExtMessage(u"note.txt", u".txt")));
    QVERIFY(
        win.dialogs.messages[1].startsWith(QStringLiteral("次のファイルは変換できませんでした。")));
    QVERIFY(win.dialogs.messages[1].contains("bad.jww"));
    // The failed file is not counted as converted.
    QCOMPARE(win.w.StatusText(),
             QStringLiteral("0個のファイルを変換しました。1個のファイルは変換できませんでした。"));
    QVERIFY(!fs::exists(dir.path() / "out" / "bad.jww"));
  }

  void DoubleClickOpensOrRefuses_data() {
    QTest::addColumn<QString>("folder");  // "" none, "missing", "here"
    QTest::addColumn<bool>("select");
    QTest::addColumn<QString>("status");
    QTest::newRow("no source folder") << "" << false << "参照フォルダを指定して下さい。";
    QTest::newRow("source folder gone") << "missing" << false << "参照フォルダが存在しません。";
    QTest::newRow("no row selected") << "here" << false << "ファイルを指示して下さい。";
    QTest::newRow("opens the file") << "here" << true << "";
  }
  void DoubleClickOpensOrRefuses() {
    QFETCH(QString, folder);
    QFETCH(bool, select);
    QFETCH(QString, status);
    test::TempDir dir;
    fs::create_directories(dir.path() / "src");
    WriteFile(dir.path() / "src" / "a.jww", 5);
    Window win(dir.path() / "app");
    if (!folder.isEmpty()) win.w.OpenSourceFolder(QPath(dir.path() / "src"));
    if (select) win.Select({"a.jww"});
    if (folder == "missing") fs::remove_all(dir.path() / "src");
    win.w.show();
    QVERIFY(QTest::qWaitForWindowExposed(&win.w));
    auto* view = win.Child<QTableView>("ListView1");
    const QPoint at = select ? view->visualRect(win.w.ListModel()->index(0, 0)).center()
                             : QPoint(5, view->viewport()->height() - 5);
    QTest::mouseDClick(view->viewport(), Qt::LeftButton, {}, at);
    QTRY_VERIFY(!win.w.StatusText().startsWith(QStringLiteral("ファイル検索")));
    if (folder.isEmpty()) {
      QCOMPARE(win.dialogs.beeps, 1);
      QCOMPARE(win.dialogs.errors, QStringList{status});
      QCOMPARE(win.w.StatusText(), status);
    } else if (!select) {
      QCOMPARE(win.dialogs.messages, QStringList{status});
      QCOMPARE(win.w.StatusText(), status);
    } else {
      const QString path = QPath(dir.path() / "src" / "a.jww");
      QCOMPARE(win.dialogs.opened, QStringList{path});
      QCOMPARE(win.w.StatusText(), "ファイル「" + path + "」");
    }
  }

  void FontReportShowsCoreRows() {
    test::TempDir dir;
    WriteFile(dir.path() / "note.txt", 4);
    Window win(dir.path() / "app");
    win.w.OpenSourceFolder(QPath(dir.path()));
    win.Select({"note.txt"});
    QTest::mouseClick(win.Child<QPushButton>("Button3"), Qt::LeftButton);
    QCOMPARE(win.dialogs.messages, QStringList{Q(kFontReportNoSelection)});

    win.w.OpenSourceFolder(QPath(kCorpus));
    win.Select({kDrawing, kFigure});
    std::vector<TFileFonts> files;  // in list order
    for (const auto& name : win.w.SelectedNames())
      files.push_back(CountFontsFile(kCorpus / ToPath(name), {}));
    const auto expected = BuildFontReport(files);
    QList<QStringList> shown;
    QTimer::singleShot(0, &win.w, [&] {
      QTableWidget* grid = win.w.ReportWindow()->Grid();
      for (int r = 0; r < grid->rowCount(); ++r) {
        QStringList cells;
        for (int c = 0; c < 6; ++c) cells << (grid->item(r, c) ? grid->item(r, c)->text() : "");
        shown << cells;
      }
      win.w.ReportWindow()->accept();
    });
    QTest::mouseClick(win.Child<QPushButton>("Button3"), Qt::LeftButton);
    QCOMPARE(shown.size(), qsizetype(expected.size()));
    QVERIFY(shown.size() >= 2);
    QVERIFY(shown[0][0] == kDrawing || shown[0][0] == kFigure);
    for (size_t i = 0; i < expected.size(); ++i) {
      const auto& e = expected[i];
      QCOMPARE(shown[qsizetype(i)], (QStringList{Q(e.FileName), Q(e.FontName), Q(e.Cells[0]),
                                                 Q(e.Cells[1]), Q(e.Cells[2]), Q(e.Cells[3])}));
    }
    for (const QString& name : {kDrawing, kFigure})
      QVERIFY(std::any_of(shown.begin(), shown.end(), [&](auto& r) { return r[0] == name; }));
  }
};

QTEST_MAIN(TestMainWindow)
#include "test_mainwindow.moc"
