// Saves a picture of each window filled with real drawings into the build folder, for
// people to look at: zumelto-main.png, zumelto-settings.png, zumelto-report.png,
// zumelto-confirm.png (before a conversion), zumelto-converting.png (during one),
// zumelto-list-fitted.png (the list's columns fitted to the corpus), zumelto-results.png
// (the result window of a run where some files failed), zumelto-restore.png (the same
// run undone, one of its files changed since), zumelto-preview-before.png and
// zumelto-preview-after.png (the preview beside the list showing a floor plan before and
// after its texts change font) and zumelto-thumbnails.png (the list as a grid of thumbnails
// over the corpus's drawings), zumelto-audit.png (the font report's summary over the
// corpus with an office's profile, fonts not installed marked) with the HTML report it
// saves, zumelto-audit.html.
#include <QFileSystemModel>
#include <QPushButton>
#include <QSignalSpy>
#include <QSplitter>
#include <QTableView>
#include <QTableWidget>
#include <QTreeView>
#include <QtTest>
#include <fstream>

#include "app/confirmdialog.h"
#include "app/convertcontroller.h"
#include "app/filelistmodel.h"
#include "app/foldertree.h"
#include "app/fontreportwindow.h"
#include "app/mainwindow.h"
#include "app/previewpane.h"
#include "app/qtstr.h"
#include "app/resultwindow.h"
#include "app/settingsdialog.h"
#include "app/thumbnailloader.h"
#include "app/thumbnailview.h"
#include "app/wording.h"
#include "convert/audit.h"
#include "convert/convertcmd.h"
#include "convert/fontreport.h"
#include "fakedialogs.h"
#include "support/tempdir.h"

using namespace zumelto;
namespace fs = std::filesystem;

namespace {

const fs::path kCorpus = ZUMELTO_CORPUS_DIR;
// ZUMELTO_SHOT_DIR in the environment puts the pictures elsewhere (those of another scale).
const QString kShots = qEnvironmentVariable("ZUMELTO_SHOT_DIR", QStringLiteral(ZUMELTO_SHOT_DIR));

// The window as the user sees it once the event loop has laid out what changed.
void Save(QWidget& w, const char* name) {
  QCoreApplication::sendPostedEvents(nullptr, QEvent::LayoutRequest);
  QVERIFY(QDir().mkpath(kShots));
  const QString path = kShots + "/" + name;
  QVERIFY2(w.grab().save(path), qPrintable(path));
}

// Whether the tree shows folder's item inside its visible area.
bool TreeShows(FolderTree* tree, const QString& folder) {
  const QModelIndex index = tree->model()->index(folder);
  const QRect item = tree->treeView()->visualRect(index);
  // The whole rectangle must lie inside the viewport, so an item that is half scrolled out does
  // not count.
  return index.isValid() && item.isValid() && tree->treeView()->viewport()->rect().contains(item);
}

}  // namespace

class TestScreenshots : public QObject {
  Q_OBJECT

 private slots:
  void SavesTheWindows() {
    test::TempDir dir;
    fs::create_directories(dir.path() / "out");
    test::FakeDialogs dialogs;
    MainWindow w({dir.path() / "zumelto.dat"}, dialogs);
    w.start();
    w.resize(900, 560);
    w.show();
    QVERIFY(QTest::qWaitForWindowExposed(&w));
    // The corpus as the tree or a drop names it.
    const QString corpus = QDir::toNativeSeparators(QDir::cleanPath(QPath(kCorpus)));
    w.folderTree()->setSelectedFolder(corpus);
    w.openSourceFolder(corpus);
    auto* view = w.findChild<QTableView*>("ListView1");
    view->setColumnWidth(0, 230);
    view->setColumnWidth(2, 120);
    view->setColumnWidth(3, 130);
    view->setColumnWidth(5, 50);
    QVERIFY(w.listModel()->rowCount() > 10);
    const auto& rows = w.listModel()->rows();
    QVERIFY(std::any_of(rows.begin(), rows.end(), [](auto& r) { return r.Version == u"700"; }));
    QStringList names;
    for (int r = 1; r <= 6; ++r) {
      view->selectionModel()->select(w.listModel()->index(r, 0),
                                     QItemSelectionModel::Select | QItemSelectionModel::Rows);
      names << Q(rows[size_t(r)].Name);
    }
    dialogs.nextFolder = QPath(dir.path() / "out");
    QTest::mouseClick(w.findChild<QPushButton*>("Button1"), Qt::LeftButton);
    QTRY_VERIFY(TreeShows(w.folderTree(), corpus));
    Save(w, "zumelto-main.png");

    TConvSettings s;
    s.FontPairs = {{u"Tahoma", u"ＭＳ ゴシック"}, {u"ＭＳ 明朝", u"Noto Serif CJK JP"}};
    s.FontGLay[1] = u"ＭＳ Ｐゴシック";
    s.FontLay[2] = u"ＭＳ 明朝";
    s.FontCol[0] = u"Noto Sans CJK JP";
    s.Dimensions = true;
    ConvertSettingsDialog& settings = *w.settingsDialog();
    settings.load(s);
    settings.show();
    QVERIFY(QTest::qWaitForWindowExposed(&settings));
    Save(settings, "zumelto-settings.png");
    settings.reject();

    std::vector<TFileFonts> files;
    for (const char* name : {"jdu211171__jw_cad__sample.jww", "jdu211171__jw_cad__平面__F-2409.jws",
                             "JinkiKeikaku__JwwHelperSample__JwwViewer__Resources__template.jww"})
      files.push_back(CountFontsFile(kCorpus / fs::u8path(name)));
    FontReportWindow& report = *w.reportWindow();
    report.showReport(files);
    report.resize(760, 300);
    report.show();
    QVERIFY(QTest::qWaitForWindowExposed(&report));
    Save(report, "zumelto-report.png");
    report.reject();

    // The summary over the corpus with an office's profile: only the ＭＳ fonts, no circled
    // numbers; on a computer that has the ＭＳ fonts alone.
    {
      TAuditOptions options;
      options.Rules = TConvSettings{};
      options.Standard = TStandard{};
      options.Standard->AllowedFonts = {u"ＭＳ ゴシック", u"ＭＳ 明朝"};
      options.Standard->Forbidden = {{U'①', U'⑳'}};
      options.Installed =
          std::set<std::u16string>{u"ＭＳ ゴシック", u"ＭＳ 明朝", u"ＭＳ Ｐゴシック"};
      options.Workers = 4;
      report.showAudit(RunAudit({kCorpus}, options), kCorpus, u"事務所標準", QPath(dir.path()));
      report.resize(1000, 560);
      report.show();
      report.tabs()->setCurrentWidget(report.fontTable());
      QVERIFY(QTest::qWaitForWindowExposed(&report));
      Save(report, "zumelto-audit.png");
      dialogs.nextSaveFile = kShots + "/zumelto-audit.html";
      QVERIFY(report.saveHtml());
      report.reject();
    }

    // The confirmation of the six selected files when a client asks for 游ゴシック instead of
    // ＭＳ ゴシック, in blocks and dimensions too.
    w.settings().Conv.FontPairs = {{u"ＭＳ ゴシック", u"游ゴシック"}};
    w.settings().Conv.Blocks = true;
    w.settings().Conv.Dimensions = true;
    std::vector<std::u16string> selected;
    for (const QString& n : names) selected.push_back(U(n));
    {  // (the dry run holds the destination until it goes)
      TConvertCommand dry(U(corpus), FromPath(dir.path() / "out"), selected, w.settings().Conv);
      QVERIFY(!dry.Open());
      ConfirmConvertDialog confirm(Q(PreviewText(dry.Preview(2))), &w);
      confirm.show();
      QVERIFY(QTest::qWaitForWindowExposed(&confirm));
      Save(confirm, "zumelto-confirm.png");
      confirm.reject();
    }

    // The main window while the third file is converted.
    w.convertController()->setFileHook([&](size_t index) {
      if (index == 3)
        QMetaObject::invokeMethod(
            &w, [&] { Save(w, "zumelto-converting.png"); }, Qt::BlockingQueuedConnection);
    });
    QSignalSpy finished(w.convertController(), &ConvertController::runFinished);
    QTest::mouseClick(w.findChild<QPushButton*>("ButtonT"), Qt::LeftButton);
    QVERIFY(finished.wait(60000));
    QCOMPARE(dialogs.messages, QStringList{});
    QVERIFY(QFile::exists(kShots + "/zumelto-converting.png"));
    w.close();
  }

  // The list as the first start fits it to the drawings of the corpus, and the result window
  // of a run where some files could not be converted.
  void SavesTheFittedListAndTheResults() {
    test::TempDir dir;
    const fs::path src = dir.path() / "src";
    fs::create_directories(src);
    fs::create_directories(dir.path() / "out");
    test::FakeDialogs dialogs;
    MainWindow w({dir.path() / "app" / "zumelto.dat"}, dialogs);
    w.start();
    w.resize(960, 560);
    w.show();
    QVERIFY(QTest::qWaitForWindowExposed(&w));
    const QString corpus = QDir::toNativeSeparators(QDir::cleanPath(QPath(kCorpus)));
    w.folderTree()->setSelectedFolder(corpus);
    w.openSourceFolder(corpus);
    QTRY_VERIFY(TreeShows(w.folderTree(), corpus));
    QVERIFY(!w.columnsSized());
    Save(w, "zumelto-list-fitted.png");

    // Three drawings that convert, one cut short, one figure that is none, one of each kind
    // the command does not convert.
    for (const char* name : {"jdu211171__jw_cad__sample.jww", "jdu211171__jw_cad__平面__F-2409.jws",
                             "JinkiKeikaku__JwwHelperSample__JwwViewer__Resources__template.jww"}) {
      fs::copy_file(kCorpus / fs::u8path(name), src / fs::u8path(name));
      fs::permissions(src / fs::u8path(name), fs::perms::owner_write, fs::perm_options::add);
    }
    {
      std::ifstream in(kCorpus / "jdu211171__jw_cad__sample.jww", std::ios::binary);
      std::string head(6000, '\0');
      in.read(head.data(), std::streamsize(head.size()));
      std::ofstream(src / fs::u8path("途中で切れた図面.jww"), std::ios::binary) << head;
      std::ofstream(src / fs::u8path("図形ではないファイル.jws"), std::ios::binary)
          << std::string(40, 'x');
      std::ofstream(src / "readme.txt", std::ios::binary) << "notes";
    }
    w.openSourceFolder(QPath(src));
    auto* view = w.findChild<QTableView*>("ListView1");
    view->selectAll();
    dialogs.nextFolder = QPath(dir.path() / "out");
    QTest::mouseClick(w.findChild<QPushButton*>("Button1"), Qt::LeftButton);
    QTest::mouseClick(w.findChild<QPushButton*>("ButtonT"), Qt::LeftButton);
    QVERIFY(QTest::qWaitFor([&] { return !w.isBusy(); }, 60000));
    ResultWindow& results = *w.resultWindow();
    QVERIFY(results.isVisible());
    QVERIFY(QTest::qWaitForWindowExposed(&results));
    results.setFilter(ResultWindow::Filter::All);
    QCOMPARE(results.shownRows().size(), size_t(6));
    Save(results, "zumelto-results.png");
    results.close();

    // "元に戻す", with one converted file changed since the run: that one is left alone.
    std::ofstream(dir.path() / "out" / "jdu211171__jw_cad__sample.jww", std::ios::binary)
        << "changed";
    dialogs.answer = true;
    QTest::mouseClick(w.findChild<QPushButton*>("ButtonUndo"), Qt::LeftButton);
    QVERIFY(QTest::qWaitFor([&] { return !w.isBusy(); }, 60000));
    QCOMPARE(dialogs.questions.size(), 1);
    QVERIFY(results.isVisible());
    QVERIFY(QTest::qWaitForWindowExposed(&results));
    QCOMPARE(results.shownRows().size(), size_t(3));  // the files the run wrote
    Save(results, "zumelto-restore.png");
    results.close();
    w.close();
  }

  // The preview beside the list, showing a wooden house's floor plan as it is and with its
  // texts in a serif font (the changed ones outlined).
  void SavesThePreview() {
    test::TempDir dir;
    test::FakeDialogs dialogs;
    MainWindow w({dir.path() / "zumelto.dat"}, dialogs);
    w.start();
    w.settings().Conv.FontPairs = {{u"ＭＳ ゴシック", u"Noto Serif CJK JP"}};
    w.previewPane()->setRules(w.settings().Conv);
    w.resize(1100, 640);
    w.show();
    QVERIFY(QTest::qWaitForWindowExposed(&w));
    const QString corpus = QDir::toNativeSeparators(QDir::cleanPath(QPath(kCorpus)));
    w.folderTree()->setSelectedFolder(corpus);
    w.openSourceFolder(corpus);
    w.setPreviewShown(true);
    auto* split = w.findChild<QSplitter*>("PreviewSplitter");
    split->setSizes({360, split->width() - 360});
    const QString plan = QStringLiteral("monozukuri-ai__ezjww__jww_samples__木造平面例.jww");
    const auto& rows = w.listModel()->rows();
    const auto it =
        std::find_if(rows.begin(), rows.end(), [&](auto& r) { return Q(r.Name) == plan; });
    QVERIFY(it != rows.end());
    auto* view = w.findChild<QTableView*>("ListView1");
    const QModelIndex row = w.listModel()->index(int(it - rows.begin()), 0);
    view->selectionModel()->setCurrentIndex(
        row, QItemSelectionModel::ClearAndSelect | QItemSelectionModel::Rows);
    view->scrollTo(row);
    PreviewPane* pane = w.previewPane();
    QVERIFY(QTest::qWaitFor([&] { return !pane->isLoading(); }, 30000));
    QVERIFY(pane->preview() && pane->preview()->Ok());
    QTRY_VERIFY(TreeShows(w.folderTree(), corpus));
    pane->setShowsAfter(false);
    Save(w, "zumelto-preview-before.png");
    pane->setShowsAfter(true);
    Save(w, "zumelto-preview-after.png");
    w.close();
  }

  // The drawings of the corpus as thumbnails, the grid filled by its workers from a cache
  // of the test's own, one of them selected.
  void SavesTheThumbnails() {
    test::TempDir dir;
    const QByteArray cache = qgetenv("XDG_CACHE_HOME");
    qputenv("XDG_CACHE_HOME", QPath(dir.path() / "cache").toLocal8Bit());
    const fs::path drawings = dir.path() / "図面";
    fs::create_directories(drawings);
    for (const auto& e : fs::directory_iterator(kCorpus))
      if (e.path().extension() == ".jww") fs::copy_file(e.path(), drawings / e.path().filename());
    test::FakeDialogs dialogs;
    MainWindow w({dir.path() / "app" / "zumelto.dat"}, dialogs);
    w.start();
    qputenv("XDG_CACHE_HOME", cache);
    w.resize(1180, 760);
    w.setThumbnailsShown(true);
    w.show();
    QVERIFY(QTest::qWaitForWindowExposed(&w));
    w.folderTree()->setSelectedFolder(QPath(drawings));
    w.openSourceFolder(QPath(drawings));
    QVERIFY(w.listModel()->rowCount() >= 6);
    ThumbnailView* grid = w.thumbnailView();
    grid->selectionModel()->select(w.listModel()->index(1, 0),
                                   QItemSelectionModel::Select | QItemSelectionModel::Rows);
    QVERIFY(QTest::qWaitFor([&] { return grid->loader()->idle() && grid->viewComplete(); }, 60000));
    QCOMPARE(grid->showsAt(0), ThumbnailView::Shows::Picture);
    QTRY_VERIFY(TreeShows(w.folderTree(), QPath(drawings)));
    Save(w, "zumelto-thumbnails.png");
    w.close();
  }
};

QTEST_MAIN(TestScreenshots)
#include "test_screenshots.moc"
