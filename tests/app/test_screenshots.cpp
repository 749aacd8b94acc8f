// Saves a picture of each window filled with real drawings into the build folder
// (zumelto-main.png, zumelto-settings.png, zumelto-report.png), for people to look at.
#include <QFileSystemModel>
#include <QPushButton>
#include <QTableView>
#include <QTableWidget>
#include <QTreeView>
#include <QtTest>

#include "app/filelistmodel.h"
#include "app/foldertree.h"
#include "app/fontreportwindow.h"
#include "app/mainwindow.h"
#include "app/qtstr.h"
#include "app/settingsdialog.h"
#include "convert/fontreport.h"
#include "fakedialogs.h"
#include "support/tempdir.h"

using namespace zumelto;
namespace fs = std::filesystem;

namespace {

const fs::path kCorpus = ZUMELTO_CORPUS_DIR;
const QString kShots = QStringLiteral(ZUMELTO_SHOT_DIR);

void Save(QWidget& w, const char* name) {
  const QString path = kShots + "/" + name;
  QVERIFY2(w.grab().save(path), qPrintable(path));
}

}  // namespace

class TestScreenshots : public QObject {
  Q_OBJECT

 private slots:
  void SavesTheThreeWindows() {
    test::TempDir dir;
    fs::create_directories(dir.path() / "out");
    test::FakeDialogs dialogs;
    TForm1 w({dir.path() / "zumelto.dat", dir.path() / "TEMP"}, dialogs);
    w.Start();
    w.resize(900, 560);
    w.show();
    QVERIFY(QTest::qWaitForWindowExposed(&w));
    w.FolderTree()->SetSelectFolder(QPath(kCorpus));
    w.OpenSourceFolder(QPath(kCorpus));
    auto* view = w.findChild<QTableView*>("ListView1");
    view->setColumnWidth(0, 230);
    view->setColumnWidth(2, 120);
    view->setColumnWidth(3, 130);
    view->setColumnWidth(5, 50);
    QVERIFY(w.ListModel()->rowCount() > 10);
    const auto& rows = w.ListModel()->Rows();
    QVERIFY(std::any_of(rows.begin(), rows.end(), [](auto& r) { return r.Version == u"700"; }));
    view->selectRow(1);
    dialogs.nextFolder = QPath(dir.path() / "out");
    QTest::mouseClick(w.findChild<QPushButton*>("Button1"), Qt::LeftButton);
    QTRY_VERIFY(w.FolderTree()->Model()->rowCount(
                    w.FolderTree()->Model()->index(QPath(kCorpus).section('/', 0, -2))) > 0);
    QTest::qWait(200);  // let the tree paint the folders it has just read
    Save(w, "zumelto-main.png");

    TConvSettings s;
    s.FontPairs = {u"Tahoma" + FontPairSep + u"ＭＳ ゴシック",
                   u"ＭＳ 明朝" + FontPairSep + u"Noto Serif CJK JP"};
    s.FontGLay[1] = u"ＭＳ Ｐゴシック";
    s.FontLay[2] = u"ＭＳ 明朝";
    s.FontCol[0] = u"Noto Sans CJK JP";
    s.ConvSunpo = 1;
    TForm3& settings = *w.SettingsDialog();
    settings.FormShow(s);
    settings.show();
    QVERIFY(QTest::qWaitForWindowExposed(&settings));
    Save(settings, "zumelto-settings.png");
    settings.reject();

    std::vector<TFileFonts> files;
    for (const char* name : {"jdu211171__jw_cad__sample.jww", "jdu211171__jw_cad__平面__F-2409.jws",
                             "JinkiKeikaku__JwwHelperSample__JwwViewer__Resources__template.jww"})
      files.push_back(CountFontsFile(kCorpus / fs::u8path(name), dir.path() / "TEMP"));
    TForm2& report = *w.ReportWindow();
    report.Grid()->setColumnWidth(0, 200);
    report.ShowRows(BuildFontReport(files));
    report.resize(760, 300);
    report.show();
    QVERIFY(QTest::qWaitForWindowExposed(&report));
    Save(report, "zumelto-report.png");
    report.reject();
    w.close();
  }
};

QTEST_MAIN(TestScreenshots)
#include "test_screenshots.moc"
