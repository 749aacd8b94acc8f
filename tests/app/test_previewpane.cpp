// The preview beside the file list and from the confirmation: it follows the list's current
// file, reads it off the window's thread, shows it before and after the rules with the
// changed texts outlined, says which fonts change (or why the file shows nothing), zooms,
// pans and fits, and keeps its place and state between runs.
#include <QBuffer>
#include <QComboBox>
#include <QDir>
#include <QLabel>
#include <QListWidget>
#include <QPushButton>
#include <QSplitter>
#include <QTableView>
#include <QTimer>
#include <QToolButton>
#include <QtTest>
#include <fstream>

#include "app/confirmdialog.h"
#include "app/drawingpainter.h"
#include "app/filelistmodel.h"
#include "app/mainwindow.h"
#include "app/previewpane.h"
#include "app/qtstr.h"
#include "app/settingsdialog.h"
#include "app/windowstate.h"
#include "app/wording.h"
#include "convert/convertcmd.h"
#include "fakedialogs.h"
#include "support/files.h"
#include "support/jwwbuilder.h"
#include "support/tempdir.h"

using namespace zumelto;
namespace fs = std::filesystem;

namespace {

const fs::path kCorpus = ZUMELTO_CORPUS_DIR;
const QString kPlan = QStringLiteral("monozukuri-ai__ezjww__jww_samples__木造平面例.jww");
const std::u16string kGothic = u"ＭＳ ゴシック", kMincho = u"ＭＳ 明朝";

// A drawing of one text per font, one above the other.
std::vector<uint8_t> Drawing(const std::vector<std::u16string>& fonts) {
  test::JwwBuilder b(700);
  // Every layer group and layer shown (2: to be edited), as the CAD program saves them.
  JwwHeaderTables t;
  SizeHeaderTables(t);
  for (auto& g : t.EntLgrp) g.anGLay = 2;
  for (auto& l : t.EntLay) l.aanLay = 2;
  b.Header(t).Count(uint32_t(fonts.size()));
  double y = 0;
  for (const std::u16string& font : fonts) {
    TEntJwwMoji m = test::MakeMoji(font, u"文字");
    m.start_y = m.end_y = y;
    m.end_x = 6;
    b.Moji(m);
    y += 5;
  }
  b.DefCount(0).NoImages();
  return b.bytes();
}

// A folder of drawings for the window: changes.jww (three texts in ＭＳ 明朝 and one in
// ＭＳ ゴシック), same.jww (ＭＳ ゴシック only), broken.jww (cut short), old.jwc (a file of
// the old program) and the corpus's floor plan.
struct Folder {
  Folder() {
    test::WriteBytes(dir.path() / "changes.jww", Drawing({kMincho, kGothic, kMincho, kMincho}));
    test::WriteBytes(dir.path() / "same.jww", Drawing({kGothic, kGothic}));
    std::vector<uint8_t> cut = test::ReadBytes(kCorpus / PathOf(kPlan));
    cut.resize(cut.size() / 2);
    test::WriteBytes(dir.path() / "broken.jww", cut);
    test::WriteText(dir.path() / "old.jwc", "JwcData.");
    fs::copy_file(kCorpus / PathOf(kPlan), dir.path() / PathOf(kPlan));
  }
  QString Path(const QString& name) const { return QPath(dir.path() / PathOf(name)); }
  test::TempDir dir;
};

// A path as Qt spells it, whichever separators it was given with.
QString Clean(const QString& path) { return QDir::cleanPath(QDir::fromNativeSeparators(path)); }

// The rules of the tests: ＭＳ 明朝 becomes ＭＳ ゴシック, other texts keep their font.
TConvSettings MinchoToGothic() {
  TConvSettings s;
  s.FontPairs = {{kMincho, kGothic}};
  s.FontOther.clear();
  return s;
}

// A main window on a settings file in app/ of dir, showing folder.
struct Window {
  Window(const fs::path& dir, const QString& folder) : w({dir / "app" / "zumelto.dat"}, dialogs) {
    w.start();
    w.resize(1000, 600);
    w.show();
    if (!QTest::qWaitForWindowExposed(&w)) qFatal("no window");
    w.openSourceFolder(QDir::toNativeSeparators(folder));
  }
  template <class T>
  T* Child(const char* name) {
    T* c = w.findChild<T*>(QString::fromLatin1(name));
    if (!c) qFatal("no child %s", name);
    return c;
  }
  // Makes name the list's current row, as a click does.
  void Choose(const QString& name) {
    const auto& rows = w.listModel()->rows();
    for (size_t r = 0; r < rows.size(); ++r)
      if (Q(rows[r].Name) == name) {
        Child<QTableView>("ListView1")
            ->selectionModel()
            ->setCurrentIndex(w.listModel()->index(int(r), 0),
                              QItemSelectionModel::ClearAndSelect | QItemSelectionModel::Rows);
        return;
      }
    QFAIL(qPrintable(name));
  }
  PreviewPane* Pane() { return w.previewPane(); }
  bool Loaded() {
    return QTest::qWaitFor([this] { return !Pane()->isLoading(); }, 30000);
  }

  test::FakeDialogs dialogs;
  MainWindow w;
};

// The pixels of the view in the mark colour.
int MarkPixels(DrawingView* view) {
  const QImage image = view->grab().toImage();
  const QColor mark = TPaintOptions{}.MarkColor;
  int n = 0;
  for (int y = 0; y < image.height(); ++y)
    for (int x = 0; x < image.width(); ++x) {
      const QColor c = image.pixelColor(x, y);
      n += std::abs(c.red() - mark.red()) + std::abs(c.green() - mark.green()) +
               std::abs(c.blue() - mark.blue()) <
           60;
    }
  return n;
}

}  // namespace

class TestPreviewPane : public QObject {
  Q_OBJECT

 private slots:
  // The pane shows the list's current file, read off the window's thread; a file chosen
  // while another is read wins over it.
  void FollowsTheSelection() {
    Folder f;
    Window win(f.dir.path(), QPath(f.dir.path()));
    win.w.setPreviewShown(true);
    QVERIFY(win.Pane()->isVisible());
    win.Choose("changes.jww");
    QCOMPARE(Clean(win.Pane()->file()), Clean(f.Path("changes.jww")));
    QVERIFY(win.Pane()->isLoading());  // the window did not wait for it
    QVERIFY(win.Loaded());
    QVERIFY(win.Pane()->preview()->Ok());
    QCOMPARE(win.Pane()->preview()->Before.Texts.size(), size_t(4));
    // Three files one after the other without waiting: the last one is shown.
    win.Choose(kPlan);
    win.Choose("same.jww");
    win.Choose("changes.jww");
    win.Choose(kPlan);
    QVERIFY(win.Loaded());
    QCOMPARE(Clean(win.Pane()->file()), Clean(f.Path(kPlan)));
    QVERIFY(win.Pane()->preview()->Before.Lines.size() > 100);
    // A folder listed anew has no current file.
    win.w.openSourceFolder(QPath(kCorpus));
    QCOMPARE(win.Pane()->file(), QString());
    QCOMPARE(win.Pane()->summary(), Q(kPreviewNoFile));
  }

  // The status bar's button and F3 show and hide the pane; hidden, it reads nothing.
  void ToggledByTheButtonAndF3() {
    Folder f;
    Window win(f.dir.path(), QPath(f.dir.path()));
    auto* button = win.Child<QToolButton>("PreviewButton");
    QVERIFY(!win.Pane()->isVisible());  // the first start
    win.Choose("changes.jww");
    QVERIFY(!win.Pane()->preview());  // nothing read while hidden
    QTest::mouseClick(button, Qt::LeftButton);
    QVERIFY(win.Pane()->isVisible());
    QVERIFY(win.Loaded());
    QCOMPARE(win.Pane()->preview()->Before.Texts.size(), size_t(4));
    QTest::keyClick(&win.w, Qt::Key_F3);
    QVERIFY(!win.Pane()->isVisible());
    QVERIFY(!button->isChecked());
    QTest::keyClick(win.Child<QTableView>("ListView1"), Qt::Key_F3);
    QVERIFY(win.Pane()->isVisible());
    QVERIFY(button->isChecked());
  }

  // Shown or hidden, its width and the view chosen come back at the next start, from the
  // window-state file; the settings file knows nothing of them.
  void StateKeptAcrossARestart() {
    Folder f;
    const fs::path stateFile = f.dir.path() / "app" / "zumelto-window.ini";
    int width = 0;
    {
      Window win(f.dir.path(), QPath(f.dir.path()));
      win.w.setPreviewShown(true);
      auto* splitter = win.Child<QSplitter>("PreviewSplitter");
      const int total = splitter->sizes()[0] + splitter->sizes()[1];
      splitter->setSizes({total - 333, 333});
      width = splitter->sizes()[1];
      win.Child<QToolButton>("AfterButton")->click();
      QVERIFY(win.w.close());
    }
    const WindowState kept = LoadWindowState(stateFile);
    QVERIFY(kept.PreviewShown);
    QCOMPARE(kept.PreviewWidth, width);
    QVERIFY(kept.PreviewAfter);
    const std::string settings = test::ReadText(f.dir.path() / "app" / "zumelto.dat");
    QVERIFY(settings.find("Preview") == std::string::npos);
    {
      Window win(f.dir.path(), QPath(f.dir.path()));
      QVERIFY(win.Pane()->isVisible());
      QCOMPARE(win.Child<QSplitter>("PreviewSplitter")->sizes()[1], width);
      QVERIFY(win.Pane()->showsAfter());
      QVERIFY(win.Child<QToolButton>("AfterButton")->isChecked());
      win.w.setPreviewShown(false);
      QVERIFY(win.w.close());
    }
    {
      Window win(f.dir.path(), QPath(f.dir.path()));
      QVERIFY(!win.Pane()->isVisible());
      win.w.setPreviewShown(true);
      QCOMPARE(win.Child<QSplitter>("PreviewSplitter")->sizes()[1], width);
    }
  }

  // Before shows the file as it is; after shows the fonts the rules give, the texts whose
  // font changes marked, as many as the tally counts.
  void BeforeAndAfterWithMarks() {
    Folder f;
    PreviewPane pane;
    pane.resize(500, 400);
    pane.setRules(MinchoToGothic());
    pane.show();
    QVERIFY(QTest::qWaitForWindowExposed(&pane));
    QSignalSpy loaded(&pane, &PreviewPane::loaded);
    pane.showFile(f.Path("changes.jww"));
    QVERIFY(loaded.wait(30000) || !loaded.isEmpty());
    const TPreview& p = *pane.preview();
    size_t changed = 0, tallied = 0, gothicAfter = 0;
    for (uint8_t c : p.Changed) changed += c;
    for (const TFontChange& c : p.Fonts.Changes) tallied += c.Texts;
    for (const TDrawText& t : p.After.Texts) gothicAfter += p.After.Fonts[t.font] == kGothic;
    QCOMPARE(changed, size_t(3));
    QCOMPARE(tallied, changed);
    QCOMPARE(gothicAfter, size_t(4));
    QVERIFY(!pane.showsAfter());
    QCOMPARE(MarkPixels(pane.view()), 0);
    pane.findChild<QToolButton*>("AfterButton")->click();
    QVERIFY(pane.showsAfter());
    QVERIFY(MarkPixels(pane.view()) > 0);
    pane.findChild<QToolButton*>("BeforeButton")->click();
    QCOMPARE(MarkPixels(pane.view()), 0);
  }

  // The line under the picture, for a file with changes, one without, a damaged one and
  // one of another kind.
  void TheLineUnderThePicture_data() {
    QTest::addColumn<QString>("file");
    QTest::addColumn<QString>("line");
    QTest::newRow("changes") << "changes.jww"
                             << "3個の文字の書体が変わります（ＭＳ 明朝 → ＭＳ ゴシック：3個）";
    QTest::newRow("none") << "same.jww" << Q(u"書体の変わる文字はありません");
    QTest::newRow("damaged") << "broken.jww"
                             << "表示できません：ファイルが壊れています（";
    QTest::newRow("old program") << "old.jwc"
                                 << Q(PreviewFailureText({TReason::NotConvertible, {}}));
  }
  void TheLineUnderThePicture() {
    QFETCH(QString, file);
    QFETCH(QString, line);
    Folder f;
    PreviewPane pane;
    pane.setRules(MinchoToGothic());
    pane.show();
    pane.showFile(f.Path(file));
    QVERIFY(QTest::qWaitFor([&] { return !pane.isLoading(); }, 30000));
    QVERIFY2(pane.summary().startsWith(line), qPrintable(pane.summary()));
    // A file that shows nothing has no picture, before or after.
    if (!pane.preview()->Ok())
      QCOMPARE(pane.view()->transform(), FitTransform({}, pane.view()->rect()));
  }

  // The wheel zooms around the cursor, a drag pans, a double-click fits again.
  void ZoomPanAndFit() {
    Folder f;
    PreviewPane pane;
    pane.resize(500, 400);
    pane.show();
    QVERIFY(QTest::qWaitForWindowExposed(&pane));
    pane.showFile(f.Path(kPlan));
    QVERIFY(QTest::qWaitFor([&] { return !pane.isLoading(); }, 30000));
    DrawingView* view = pane.view();
    const QTransform fitted = view->transform();
    QVERIFY(view->isFitted());
    const QPointF at(120, 90);
    const QPointF under = fitted.inverted().map(at);  // the drawing's point under the cursor
    QWheelEvent wheel(at, view->mapToGlobal(at), {}, {0, 240}, Qt::NoButton, Qt::NoModifier,
                      Qt::NoScrollPhase, false);
    QApplication::sendEvent(view, &wheel);
    const QTransform zoomed = view->transform();
    QVERIFY(zoomed.m11() > fitted.m11() * 1.5);
    QVERIFY(QLineF(zoomed.map(under), at).length() < 0.01);  // it stayed under the cursor
    QTest::mousePress(view, Qt::LeftButton, {}, QPoint(200, 200));
    QTest::mouseMove(view, QPoint(230, 180));
    QTest::mouseRelease(view, Qt::LeftButton, {}, QPoint(230, 180));
    QCOMPARE(view->transform().map(under), zoomed.map(under) + QPointF(30, -20));
    QVERIFY(!view->isFitted());
    QTest::mouseDClick(view, Qt::LeftButton, {}, QPoint(100, 100));
    QVERIFY(view->isFitted());
    QCOMPARE(view->transform(), fitted);
  }

  // The settings dialog's OK gives the pane the new rules: the after view is read again.
  void NewRulesRefreshTheAfterView() {
    Folder f;
    Window win(f.dir.path(), QPath(f.dir.path()));
    win.w.settings().Conv = TConvSettings{};  // other texts become ＭＳ ゴシック
    win.w.setPreviewShown(true);
    win.Choose("same.jww");
    QVERIFY(win.Loaded());
    QCOMPARE(win.Pane()->summary(), Q(u"書体の変わる文字はありません"));
    ConvertSettingsDialog* dialog = win.w.settingsDialog();
    // OK in the dialog once it is shown (its modal loop runs meanwhile).
    QTimer poll;
    QObject::connect(&poll, &QTimer::timeout, dialog, [&poll, dialog] {
      if (!dialog->isVisible()) return;
      poll.stop();
      dialog->findChild<QComboBox*>("ComboBox1")->setEditText(QStringLiteral("游ゴシック"));
      QTest::mouseClick(dialog->findChild<QPushButton*>("Button3"), Qt::LeftButton);
    });
    poll.start(5);
    win.w.onSettingsClicked();
    QVERIFY(QTest::qWaitFor([&] { return !win.w.isBusy() && !dialog->isVisible(); }, 30000));
    QVERIFY(win.Loaded());
    QCOMPARE(win.Pane()->summary(),
             Q(u"2個の文字の書体が変わります（ＭＳ ゴシック → 游ゴシック：2個）"));
  }

  // The confirmation lists the files it read; its button and a double-click on a row show
  // one's drawing with the run's rules.
  void TheConfirmationOpensAPreview() {
    Folder f;
    TConvertPreview preview;
    preview.Rules = MinchoToGothic();
    preview.Files = 2;
    preview.Sources = {PathOf(f.Path("changes.jww")), PathOf(f.Path(kPlan))};
    TBatchItem failed;
    failed.Source = PathOf(f.Path("broken.jww"));
    failed.Result.State = TFileState::Failed;
    failed.Result.Reason = TReason::Damaged;
    preview.Failed = {failed};
    ConfirmConvertDialog dialog(Q(PreviewText(preview)));
    dialog.setPreviewFiles(preview);
    dialog.show();
    QVERIFY(QTest::qWaitForWindowExposed(&dialog));
    auto* files = dialog.findChild<QListWidget*>("Files");
    QVERIFY(files->isVisible());
    QCOMPARE(files->count(), 3);
    QCOMPARE(files->item(2)->text(), QStringLiteral("broken.jww"));
    QTest::mouseClick(dialog.findChild<QPushButton*>("PreviewButton"), Qt::LeftButton);
    PreviewWindow* window = dialog.previewWindow();
    QVERIFY(window && window->isVisible());
    PreviewPane* pane = window->pane();
    QCOMPARE(Clean(pane->file()), Clean(f.Path("changes.jww")));
    QVERIFY(pane->showsAfter());
    QVERIFY(QTest::qWaitFor([&] { return !pane->isLoading(); }, 30000));
    QVERIFY(pane->summary().startsWith(QStringLiteral("3個の文字の書体が変わります")));
    // A double-click on another row shows that one in the same window.
    const QRect row = files->visualItemRect(files->item(2));
    QTest::mouseClick(files->viewport(), Qt::LeftButton, {}, row.center());
    QTest::mouseDClick(files->viewport(), Qt::LeftButton, {}, row.center());
    QCOMPARE(dialog.previewWindow(), window);
    QCOMPARE(Clean(pane->file()), Clean(f.Path("broken.jww")));
    QVERIFY(QTest::qWaitFor([&] { return !pane->isLoading(); }, 30000));
    QVERIFY(pane->summary().startsWith(QStringLiteral("表示できません：")));
    // The confirmation itself stays as it was.
    QVERIFY(dialog.isVisible());
    QVERIFY(dialog.result() == 0);
  }

  // A bound image that Qt decodes shows its picture in its frame.
  void BoundImagesShowTheirPictures() {
    test::TempDir dir;
    QImage picture(40, 20, QImage::Format_RGB32);
    picture.fill(QColor(255, 0, 0));
    QByteArray png;
    QBuffer buffer(&png);
    buffer.open(QIODevice::WriteOnly);
    QVERIFY(picture.save(&buffer, "PNG"));
    test::JwwBuilder b(700);
    b.Header().Count(2);
    b.Moji(test::MakeMoji(u"ＭＳ ゴシック", u"^@BM%temp%plan.png,80,40,0,0,1,0"));
    b.Moji(test::MakeMoji(u"ＭＳ ゴシック", u"図"));  // a text below the picture's corner
    b.DefCount(0).Images({{u"plan.png", int32_t(png.size()), {png.begin(), png.end()}}});
    const fs::path file = dir.Write("image.jww", b.bytes());
    PreviewPane pane;
    pane.resize(400, 300);
    pane.show();
    QVERIFY(QTest::qWaitForWindowExposed(&pane));
    pane.showFile(QPath(file));
    QVERIFY(QTest::qWaitFor([&] { return !pane.isLoading(); }, 30000));
    QVERIFY(pane.preview() && pane.preview()->Ok());
    const QImage shot = pane.view()->grab().toImage();
    int red = 0;
    for (int y = 0; y < shot.height(); ++y)
      for (int x = 0; x < shot.width(); ++x) red += shot.pixelColor(x, y) == QColor(255, 0, 0);
    QVERIFY2(red > shot.width() * shot.height() / 10, qPrintable(QString::number(red)));
  }

  // Without files (a caller that gives none) the confirmation shows neither list nor button.
  void AConfirmationWithoutFilesHasNoPreview() {
    ConfirmConvertDialog dialog(QStringLiteral("保存先フォルダ：/out"));
    dialog.setPreviewFiles(TConvertPreview{});
    dialog.show();
    QVERIFY(!dialog.findChild<QListWidget*>("Files")->isVisible());
    QVERIFY(!dialog.findChild<QPushButton*>("PreviewButton")->isVisible());
    dialog.openPreview();
    QVERIFY(!dialog.previewWindow());
  }
};

QTEST_MAIN(TestPreviewPane)
#include "test_previewpane.moc"
