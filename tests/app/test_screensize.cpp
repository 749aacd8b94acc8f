// The windows on a screen of a laptop's size, 1366 × 768 (ZUMELTO_TEST_SCREEN=WxH for
// another): the first start's window, sized to the screen and in its middle, with the file
// list's columns as wide as what they show, maximized and back; and the result window of a
// run with hundreds of failures, whole on the screen; the font report of the corpus's
// whole tree with a profile, from a size kept larger than the screen.
#include <QApplication>
#include <QCheckBox>
#include <QHeaderView>
#include <QPushButton>
#include <QScreen>
#include <QScrollBar>
#include <QTabWidget>
#include <QTableView>
#include <QTableWidget>
#include <QtTest>
#include <fstream>

#include "app/convertcontroller.h"
#include "app/filelistmodel.h"
#include "app/fontreportwindow.h"
#include "app/mainwindow.h"
#include "app/qtstr.h"
#include "app/resultwindow.h"
#include "app/settingsdialog.h"
#include "fakedialogs.h"
#include "support/tempdir.h"

using namespace zumelto;
namespace fs = std::filesystem;

namespace {

const fs::path kCorpus = ZUMELTO_CORPUS_DIR;

QSize ScreenSize() {
  const QStringList wh =
      qEnvironmentVariable("ZUMELTO_TEST_SCREEN", QStringLiteral("1366x768")).split(u'x');
  return {wh.value(0).toInt(), wh.value(1).toInt()};
}

struct Window {
  explicit Window(const fs::path& dir) : w({dir / "zumelto.dat"}, dialogs) { w.start(); }
  QTableView* List() { return w.findChild<QTableView*>("ListView1"); }
  void Show() {
    w.show();
    QVERIFY(QTest::qWaitForWindowExposed(&w));
    QCoreApplication::sendPostedEvents(nullptr, QEvent::LayoutRequest);
  }
  test::FakeDialogs dialogs;
  MainWindow w;
};

// The width a cell's text needs in the list, with the view's margins.
int Needed(QTableView* view, const QString& text) {
  return view->fontMetrics().horizontalAdvance(text) +
         2 * (view->style()->pixelMetric(QStyle::PM_FocusFrameHMargin, nullptr, view) + 1);
}

int Sum(QTableView* view) {
  int sum = 0;
  for (int c = 0; c < view->model()->columnCount(); ++c) sum += view->columnWidth(c);
  return sum;
}

}  // namespace

class TestScreenSize : public QObject {
  Q_OBJECT

 private slots:
  void initTestCase() {
    QCOMPARE(QGuiApplication::primaryScreen()->geometry().size(), ScreenSize());
  }

  void FirstStartFitsTheScreenAndTheNames() {
    test::TempDir dir;
    const QRect free = QGuiApplication::primaryScreen()->availableGeometry();
    QRect normal;
    {
      Window win(dir.path());
      win.Show();
      MainWindow& w = win.w;
      // Two thirds of the screen, in its middle.
      QVERIFY2(std::abs(w.width() - free.width() * 2 / 3) <= 2,
               qPrintable(QString::number(w.width())));
      QVERIFY(std::abs(w.height() - free.height() * 2 / 3) <= 2);
      QVERIFY((w.frameGeometry().center() - free.center()).manhattanLength() <= 40);
      normal = w.geometry();

      // Every type, time, size and version whole, and every name where the others leave room
      // for it; else the name column is the widest, and the columns fill the list exactly.
      w.openSourceFolder(QPath(kCorpus));
      QTableView* list = win.List();
      const auto& rows = w.listModel()->rows();
      QVERIFY(rows.size() > 100);
      int widestName = 0;
      for (const TFileRow& r : rows) widestName = std::max(widestName, Needed(list, Q(r.Name)));
      auto cutCells = [&](bool names) {
        QStringList cut;
        for (const TFileRow& r : rows) {
          const std::u16string* cells[] = {&r.Name, &r.Type,     &r.Memo,
                                           &r.Time, &r.SizeText, &r.Version};
          for (int c = names ? 0 : 1; c < 6; ++c)
            if (c != 2 && Needed(list, Q(*cells[c])) > list->columnWidth(c)) cut << Q(*cells[c]);
        }
        for (int c = 0; c < 6; ++c)
          if (list->horizontalHeader()->sectionSizeHint(c) > list->columnWidth(c))
            cut << QString::number(c);
        return cut;
      };
      QCOMPARE(cutCells(false), QStringList{});
      const int others = Sum(list) - list->columnWidth(0);
      if (others + widestName <= list->viewport()->width())
        QCOMPARE(cutCells(true), QStringList{});
      else
        QCOMPARE(Sum(list), list->viewport()->width());
      for (int c = 1; c < 6; ++c) QVERIFY(list->columnWidth(0) > list->columnWidth(c));
      QVERIFY(Sum(list) >= list->viewport()->width());
      QVERIFY(!w.columnsSized());

      // Maximized, the name column takes the new width.
      w.showMaximized();
      QTRY_VERIFY(w.isMaximized());
      QTRY_COMPARE(w.frameGeometry().size(), free.size());
      QTRY_COMPARE(Sum(list), list->viewport()->width());
      QCOMPARE(cutCells(true), QStringList{});
      QVERIFY(w.close());
    }
    // It comes back maximized, and to its place before when made normal again.
    {
      Window win(dir.path());
      win.Show();
      QVERIFY(win.w.isMaximized());
      win.w.showNormal();
      QTRY_VERIFY(!win.w.isMaximized());
      QTRY_COMPARE(win.w.geometry(), normal);
      // A column the user sizes keeps its width: another folder and another window width
      // leave every column as it is.
      QTableView* list = win.List();
      list->horizontalHeader()->resizeSection(3, 211);
      QVERIFY(win.w.columnsSized());
      const int name = list->columnWidth(0);
      win.w.openSourceFolder(QPath(dir.path()));
      win.w.resize(win.w.width() + 120, win.w.height());
      QTRY_COMPARE(list->columnWidth(3), 211);
      QCOMPARE(list->columnWidth(0), name);
      QVERIFY(win.w.close());
    }
    Window third(dir.path());
    QVERIFY(third.w.columnsSized());
    QCOMPARE(third.List()->columnWidth(3), 211);
  }

  // Shown, closed and started again and again, the window keeps its frame's place and its
  // size to the pixel.
  void ComesBackWhereItWas() {
    test::TempDir dir;
    QRect frame;
    {
      Window win(dir.path());
      win.Show();
      win.w.move(130, 90);
      win.w.resize(840, 520);
      QTRY_COMPARE(win.w.frameGeometry().topLeft(), QPoint(130, 90));
      frame = win.w.frameGeometry();
      QVERIFY(win.w.close());
    }
    for (int run = 0; run < 3; ++run) {
      Window win(dir.path());
      win.Show();
      QCOMPARE(win.w.frameGeometry(), frame);
      QVERIFY(win.w.close());
    }
  }

  // Hundreds of files that fail: the result window lists every one and stays whole on the
  // screen, its buttons in reach.
  void ResultWindowOfManyFailuresFitsTheScreen() {
    test::TempDir dir;
    const fs::path src = dir.path() / "src";
    fs::create_directories(src);
    fs::create_directories(dir.path() / "out");
    QStringList names;
    for (int i = 0; i < 600; ++i) {
      const std::string name = "damaged drawing " + std::to_string(1000 + i) + ".jww";
      std::ofstream(src / name, std::ios::binary) << std::string(40, 'x');
      names << QString::fromStdString(name);
    }
    Window win(dir.path() / "app");
    win.Show();
    win.w.openSourceFolder(QPath(src));
    win.List()->selectAll();
    win.dialogs.nextFolder = QPath(dir.path() / "out");
    QTest::mouseClick(win.w.findChild<QPushButton*>("Button1"), Qt::LeftButton);
    QTest::mouseClick(win.w.findChild<QPushButton*>("ButtonT"), Qt::LeftButton);
    QVERIFY(QTest::qWaitFor([&] { return !win.w.isBusy(); }, 120000));

    ResultWindow* results = win.w.resultWindow();
    QVERIFY(results->isVisible());
    QVERIFY(QTest::qWaitForWindowExposed(results));
    QCOMPARE(results->shownRows().size(), size_t(600));
    const QRect free = results->screen()->availableGeometry();
    QVERIFY2(free.contains(results->frameGeometry()),
             qPrintable(QStringLiteral("%1,%2 %3x%4")
                            .arg(results->frameGeometry().x())
                            .arg(results->frameGeometry().y())
                            .arg(results->frameGeometry().width())
                            .arg(results->frameGeometry().height())));
    for (QPushButton* b : {results->closeButton(), results->reselectButton(), results->copyButton(),
                           results->saveButton()}) {
      QVERIFY2(b->isVisible(), qPrintable(b->objectName()));
      const QRect r(b->mapTo(results, QPoint(0, 0)), b->size());
      QVERIFY2(results->rect().contains(r), qPrintable(b->objectName()));
    }
    QVERIFY(results->table()->verticalScrollBar()->isVisible());
    // The names are whole, and so is the reason of each.
    QTableView* table = results->table();
    QVERIFY(Needed(table, names.back()) <= table->columnWidth(0));
    QTest::mouseClick(results->closeButton(), Qt::LeftButton);
    QVERIFY(!results->isVisible());
  }

  // The font report of the corpus with a profile fits the screen whatever size it was
  // left at, its buttons in reach.
  void FontReportFitsTheScreen() {
    test::TempDir dir;
    Window win(dir.path());
    win.Show();
    TProfile profile;
    profile.Name = u"事務所標準";
    profile.Standard.AllowedFonts = {u"ＭＳ ゴシック"};
    win.w.settingsDialog()->setProfile(profile, QPath(dir.path() / "office.json"));
    win.w.openSourceFolder(QPath(kCorpus));
    win.w.findChild<QCheckBox*>("CheckSubfolders")->setChecked(true);
    FontReportWindow* report = win.w.reportWindow();
    report->resize(3000, 2000);
    QRect frame, free;
    bool inReach = true, done = false;
    auto* poll = new QTimer(report);
    connect(poll, &QTimer::timeout, report, [&, poll] {
      if (!report->isVisible()) return;
      poll->stop();
      QCoreApplication::sendPostedEvents(nullptr, QEvent::LayoutRequest);
      frame = report->frameGeometry();
      free = report->screen()->availableGeometry();
      for (const char* name : {"SaveHtml", "SaveCsv", "CloseButton"}) {
        auto* b = report->findChild<QPushButton*>(name);
        inReach &=
            b->isVisible() && report->rect().contains(QRect(b->mapTo(report, QPoint()), b->size()));
      }
      inReach &=
          report->tabs()->isTabVisible(report->tabs()->indexOf(report->violationTable(true)));
      report->accept();
      done = true;
    });
    poll->start(5);
    QTest::mouseClick(win.w.findChild<QPushButton*>("Button3"), Qt::LeftButton);
    QVERIFY(QTest::qWaitFor([&] { return done; }, 120000));
    QVERIFY2(free.contains(frame), qPrintable(QStringLiteral("%1,%2 %3x%4")
                                                  .arg(frame.x())
                                                  .arg(frame.y())
                                                  .arg(frame.width())
                                                  .arg(frame.height())));
    QVERIFY(inReach);
  }
};

// The screen of the size asked for, through the offscreen platform's configuration.
int main(int argc, char** argv) {
  test::TempDir dir;
  const QSize size = ScreenSize();
  const fs::path config = dir.path() / "screen.json";
  std::ofstream(config) << "{\"screens\": [{\"name\": \"Screen\", \"x\": 0, \"y\": 0, \"width\": "
                        << size.width() << ", \"height\": " << size.height()
                        << ", \"logicalDpi\": 96, \"logicalBaseDpi\": 96, \"dpr\": 1}]}";
  // Named from the folder it is in: the platform's options are separated by colons, which a
  // Windows path has one of.
  const fs::path here = fs::current_path();
  fs::current_path(dir.path());
  qputenv("QT_QPA_PLATFORM", "offscreen:configfile=" + QPath(config.filename()).toUtf8());
  QApplication app(argc, argv);
  fs::current_path(here);
  TestScreenSize test;
  QTEST_SET_MAIN_SOURCE_PATH
  return QTest::qExec(&test, argc, argv);
}

#include "test_screensize.moc"
