// The file list's grid of thumbnails: filled by the workers while the window goes on
// answering, those in view first; the second opening of a folder from the disk cache, a
// changed file drawn again, files that cannot be shown with their reason; the cache's own
// files and nobody else's, and no cache where none can be written; the view chosen kept
// across a restart, the selection and the open shared with the details view.
#include <QApplication>
#include <QHelpEvent>
#include <QItemSelectionModel>
#include <QLabel>
#include <QTableView>
#include <QToolButton>
#include <QToolTip>
#include <QtTest>
#include <atomic>
#include <chrono>
#include <fstream>
#include <mutex>
#include <set>
#include <thread>

#include "app/filelistmodel.h"
#include "app/mainwindow.h"
#include "app/qtstr.h"
#include "app/thumbnail.h"
#include "app/thumbnailcache.h"
#include "app/thumbnailloader.h"
#include "app/thumbnailview.h"
#include "app/windowstate.h"
#include "app/wording.h"
#include "convert/preview.h"
#include "fakedialogs.h"
#include "support/tempdir.h"
#ifndef _WIN32
#include <sys/stat.h>

#include "support/nobody.h"
#endif

using namespace zumelto;
namespace fs = std::filesystem;
using Shows = ThumbnailView::Shows;

namespace {

const fs::path kCorpus = ZUMELTO_CORPUS_DIR;

// The first count drawings and figures of the corpus, by name.
std::vector<fs::path> CorpusFiles(size_t count) {
  std::vector<fs::path> files;
  for (const auto& e : fs::directory_iterator(kCorpus)) {
    const std::string ext = e.path().extension().string();
    if (ext == ".jww" || ext == ".jws") files.push_back(e.path());
  }
  std::sort(files.begin(), files.end());
  if (files.size() > count) files.resize(count);
  return files;
}

// Copies of corpus files the test may change (the corpus is read-only), as d0.jww, d1.jws …
// in folder; their names.
QStringList CopyCorpus(const fs::path& folder, size_t count) {
  fs::create_directories(folder);
  QStringList names;
  const std::vector<fs::path> files = CorpusFiles(count);
  for (size_t i = 0; i < count && !files.empty(); ++i) {
    const fs::path& from = files[i % files.size()];
    const std::string name = "d" + std::to_string(i) + from.extension().string();
    fs::copy_file(from, folder / name);
    fs::permissions(folder / name, fs::perms::owner_write, fs::perm_options::add);
    names << QString::fromStdString(name);
  }
  return names;
}

// XDG_CACHE_HOME (and LOCALAPPDATA) at a folder of the test's own while it lasts.
class CacheHome {
 public:
  explicit CacheHome(const fs::path& folder) : folder_(folder) {
    for (const char* name : {"XDG_CACHE_HOME", "LOCALAPPDATA"}) {
      old_.emplace_back(name, qgetenv(name));
      qputenv(name, QPath(folder).toLocal8Bit());
    }
  }
  ~CacheHome() {
    for (const auto& [name, value] : old_)
      if (value.isNull())
        qunsetenv(name);
      else
        qputenv(name, value);
  }
  // The cache's entries there.
  std::set<QString> Entries() const {
    std::set<QString> names;
    std::error_code ec;
    for (fs::directory_iterator it(ThumbnailCache::DefaultFolder(), ec), end; !ec && it != end;
         it.increment(ec))
      names.insert(QPath(it->path().filename()));
    return names;
  }

 private:
  fs::path folder_;
  std::vector<std::pair<const char*, QByteArray>> old_;
};

// A main window on its own settings, shown with its grid over folder.
struct Window {
  explicit Window(const fs::path& dir) : w({dir / "zumelto.dat"}, dialogs) {
    w.start();
    w.resize(1100, 760);
  }
  ThumbnailView* Grid() { return w.thumbnailView(); }
  ThumbnailLoader* Loader() { return w.thumbnailView()->loader(); }
  void Show() {
    w.show();
    QVERIFY(QTest::qWaitForWindowActive(&w));
  }
  void ShowGrid(const fs::path& folder) {
    w.setThumbnailsShown(true);
    Show();
    w.openSourceFolder(QPath(folder));
  }
  int Row(const QString& name) const {
    const auto& rows = w.listModel()->rows();
    for (size_t r = 0; r < rows.size(); ++r)
      if (Q(rows[r].Name) == name) return int(r);
    return -1;
  }
  // Every thumbnail asked for handed over, and the grid painted with them.
  bool Filled() {
    return QTest::qWaitFor([this] { return Loader()->idle() && Grid()->viewComplete(); }, 60000);
  }
  void Click(const QString& name, Qt::KeyboardModifiers modifiers = {}) {
    const QRect item = Grid()->visualRect(w.listModel()->index(Row(name), 0));
    QTest::mouseClick(Grid()->viewport(), Qt::LeftButton, modifiers, item.center());
  }

  test::FakeDialogs dialogs;
  MainWindow w;
};

// Holds the workers before each drawing until let go, and notes the names in the order
// they are drawn.
// (What the workers use outlives the gate: a failed test lets them go as the gate goes,
// before the window waits for them.)
class RenderGate {
 public:
  explicit RenderGate(ThumbnailLoader* loader) : state_(std::make_shared<State>()) {
    loader->setRenderHook([state = state_](const QString& name) {
      {
        std::lock_guard lock(state->mutex);
        state->drawn << name;
      }
      while (!state->open) std::this_thread::sleep_for(std::chrono::milliseconds(1));
    });
  }
  ~RenderGate() { Open(); }
  RenderGate(const RenderGate&) = delete;
  RenderGate& operator=(const RenderGate&) = delete;
  void Open() { state_->open = true; }
  QStringList Drawn() const {
    std::lock_guard lock(state_->mutex);
    return state_->drawn;
  }

 private:
  struct State {
    std::mutex mutex;
    QStringList drawn;
    std::atomic<bool> open{false};
  };
  std::shared_ptr<State> state_;
};

void SetTime(const fs::path& p, std::chrono::seconds later) {
  fs::last_write_time(p, fs::last_write_time(p) + later);
}

}  // namespace

class TestThumbnails : public QObject {
  Q_OBJECT

 private slots:
  // First, while no worker thread has been started that a fork would leave behind.
  void ACacheFolderNobodyCanWriteIsNoCache() {
#ifdef _WIN32
    QSKIP("needs the user nobody");
#else
    test::TempDir dir;
    const fs::path folder = dir.path() / "thumbnails";
    fs::create_directories(folder);
    ::chmod(folder.c_str(), 0755);  // root's, or the test user's made read-only below
    if (::geteuid() != 0) ::chmod(folder.c_str(), 0555);
    QImage picture(40, 30, QImage::Format_RGB32);
    picture.fill(Qt::darkCyan);
    const int result = test::RunAsNobody([&] {
      ThumbnailCache cache(folder);
      ThumbnailCache fresh(folder / "new");
      Thumbnail t;
      t.Image = picture;
      const QString key = ThumbnailCache::Key(folder / "a.jww", {100, 5}, kThumbnailSide);
      if (cache.store(key, t) || cache.usable()) return 1;
      if (fresh.store(key, t) || fresh.usable()) return 2;
      if (cache.load(key) || cache.prune() != 0) return 3;
      return 0;
    });
    ::chmod(folder.c_str(), 0755);
    QCOMPARE(result, 0);
    QVERIFY(fs::is_empty(folder));
#endif
  }

  // The workers draw while the window answers: until they are let go, every drawing waits
  // under its placeholder and the window paints; then the grid fills with pictures, the
  // longer side as wide as a thumbnail, all drawn and none from a cache.
  void TheGridFillsFromTheWorkersWithoutWaiting() {
    test::TempDir dir;
    CacheHome cache(dir.path() / "cache");
    const QStringList names = CopyCorpus(dir.path() / "src", 8);
    Window win(dir.path() / "app");
    RenderGate gate(win.Loader());
    win.ShowGrid(dir.path() / "src");
    QCOMPARE(win.w.listModel()->rowCount(), 8);
    QTRY_VERIFY(!gate.Drawn().isEmpty());
    QTest::qWait(50);
    for (const QString& name : names) QCOMPARE(win.Grid()->showsAt(win.Row(name)), Shows::Waiting);
    QVERIFY(!win.w.grab().isNull());  // the window's thread paints meanwhile
    QVERIFY(!win.Loader()->idle());
    gate.Open();
    QVERIFY(win.Filled());
    for (const QString& name : names) {
      QCOMPARE(win.Grid()->showsAt(win.Row(name)), Shows::Picture);
      const QImage picture = win.Grid()->pictureAt(win.Row(name));
      QCOMPARE(std::max(picture.width(), picture.height()), kThumbnailSide);
    }
    QCOMPARE(win.Loader()->rendered(), 8);
    QCOMPARE(win.Loader()->fromCache(), 0);
    QCOMPARE(gate.Drawn().size(), 8);
    QCOMPARE(cache.Entries().size(), size_t(8));
    for (const QString& entry : cache.Entries())
      QVERIFY2(ThumbnailCache::IsOwnFile(entry), qPrintable(entry));
  }

  // The thumbnails in view are drawn before the rest: with one worker held at the first
  // file, the grid scrolled to its end, the next drawn is one in view there.
  void TheThumbnailsInViewComeFirst() {
    test::TempDir dir;
    CacheHome cache(dir.path() / "cache");
    const QStringList names = CopyCorpus(dir.path() / "src", 40);
    Window win(dir.path() / "app");
    win.Loader()->setWorkers(1);
    RenderGate gate(win.Loader());
    win.ShowGrid(dir.path() / "src");
    QTRY_COMPARE(gate.Drawn().size(), 1);
    ThumbnailView* grid = win.Grid();
    grid->scrollToBottom();
    QCoreApplication::sendPostedEvents();
    grid->viewport()->repaint();
    QStringList inView;
    for (int row = 0; row < win.w.listModel()->rowCount(); ++row)
      if (grid->visualRect(win.w.listModel()->index(row, 0)).intersects(grid->viewport()->rect()))
        inView << Q(win.w.listModel()->rows()[size_t(row)].Name);
    QVERIFY(!inView.isEmpty());
    QVERIFY(!inView.contains(gate.Drawn().front()));
    gate.Open();
    QVERIFY(win.Filled());
    const QStringList drawn = gate.Drawn();
    QCOMPARE(drawn.size(), 40);
    for (qsizetype i = 1; i <= inView.size(); ++i)
      QVERIFY2(inView.contains(drawn[i]), qPrintable(drawn[i]));
  }

  // A folder left behind keeps no worker busy: its requests go, and what was under way
  // is not shown in the next folder.
  void RequestsOfAFolderLeftAreDropped() {
    test::TempDir dir;
    CacheHome cache(dir.path() / "cache");
    CopyCorpus(dir.path() / "a", 12);
    CopyCorpus(dir.path() / "b", 2);
    Window win(dir.path() / "app");
    win.Loader()->setWorkers(1);
    RenderGate gate(win.Loader());
    win.ShowGrid(dir.path() / "a");
    QTRY_COMPARE(gate.Drawn().size(), 1);
    const QString held = gate.Drawn().front();
    win.w.openSourceFolder(QPath(dir.path() / "b"));
    gate.Open();
    QVERIFY(win.Filled());
    QCOMPARE(win.Loader()->rendered(), 3);  // the one under way and b's two
    QCOMPARE(win.w.listModel()->rowCount(), 2);
    QCOMPARE(cache.Entries().size(), size_t(3));
  }

  // Opened again, in the same window or after a restart, a folder comes from the disk
  // cache: nothing is drawn. A file changed since (a new time) is drawn again, and only it.
  void TheSecondOpeningComesFromTheCache() {
    test::TempDir dir;
    CacheHome cache(dir.path() / "cache");
    const QStringList names = CopyCorpus(dir.path() / "src", 6);
    fs::create_directories(dir.path() / "other");
    {
      Window win(dir.path() / "app");
      win.ShowGrid(dir.path() / "src");
      QVERIFY(win.Filled());
      QCOMPARE(win.Loader()->rendered(), 6);
      win.w.openSourceFolder(QPath(dir.path() / "other"));
      win.w.openSourceFolder(QPath(dir.path() / "src"));
      QVERIFY(win.Filled());
      QCOMPARE(win.Loader()->rendered(), 6);
      QCOMPARE(win.Loader()->fromCache(), 6);
    }
    Window again(dir.path() / "app");
    again.ShowGrid(dir.path() / "src");
    QVERIFY(again.Filled());
    QCOMPARE(again.Loader()->rendered(), 0);
    QCOMPARE(again.Loader()->fromCache(), 6);
    for (const QString& name : names)
      QCOMPARE(again.Grid()->showsAt(again.Row(name)), Shows::Picture);

    SetTime(dir.path() / "src" / PathOf(names[2]), std::chrono::seconds(30));
    QTest::keyClick(&again.w, Qt::Key_F5);
    QVERIFY(again.Filled());
    QCOMPARE(again.Loader()->rendered(), 1);
    QCOMPARE(again.Loader()->fromCache(), 11);
    QCOMPARE(cache.Entries().size(), size_t(7));  // the old one stays until it is the oldest
  }

  // A file that cannot be shown has a placeholder with the reason as its tool tip; one
  // whose bytes are the reason is kept so in the cache, and shown so again without being
  // read. The DOS program's files and other files have placeholders of their own.
  void FilesThatCannotBeShownSayWhy() {
    test::TempDir dir;
    CacheHome cache(dir.path() / "cache");
    const fs::path src = dir.path() / "src";
    CopyCorpus(src, 1);
    {
      std::ifstream in(CorpusFiles(1).front(), std::ios::binary);
      std::string head(3000, '\0');
      in.read(head.data(), std::streamsize(head.size()));
      std::ofstream(src / "cut.jww", std::ios::binary) << head;
      std::ofstream(src / "empty.jws", std::ios::binary);
      std::ofstream(src / "old.jwc", std::ios::binary) << std::string(600, 'x');
      std::ofstream(src / "notes.txt", std::ios::binary) << "notes";
    }
    struct Case {
      QString name;
      Shows shows;
      QString tip;  // after the name's line
    };
    const auto reason = [&](const char* name) {
      return Q(ThumbnailFaultText(PreviewFile(src / name).Result));
    };
    const std::vector<Case> cases = {
        {"cut.jww", Shows::Unreadable, reason("cut.jww")},
        {"empty.jws", Shows::Unreadable, reason("empty.jws")},
        {"old.jwc", Shows::Legacy, Q(kThumbnailLegacyTip)},
        {"notes.txt", Shows::Other, Q(kThumbnailOtherTip)},
    };
    QVERIFY(reason("cut.jww").contains(Q(ReasonWords(TReason::Damaged))));
    QVERIFY(reason("empty.jws").startsWith(Q(kThumbnailUnreadable)));
    for (int round = 0; round < 2; ++round) {
      Window win(dir.path() / "app");
      win.ShowGrid(src);
      QVERIFY(win.Filled());
      QCOMPARE(win.Loader()->rendered(), round == 0 ? 3 : 0);  // the drawing and the two
      for (const Case& c : cases) {
        const int row = win.Row(c.name);
        QCOMPARE(win.Grid()->showsAt(row), c.shows);
        QCOMPARE(win.Grid()->toolTipAt(row), c.name + u'\n' + c.tip);
      }
      // As the pointer rests on it.
      const QRect item = win.Grid()->visualRect(win.w.listModel()->index(win.Row("cut.jww"), 0));
      QHelpEvent help(QEvent::ToolTip, item.center(),
                      win.Grid()->viewport()->mapToGlobal(item.center()));
      QApplication::sendEvent(win.Grid()->viewport(), &help);
      QTRY_COMPARE(QToolTip::text(), "cut.jww\n" + reason("cut.jww"));
      QToolTip::hideText();
    }
    QCOMPARE(cache.Entries().size(), size_t(3));
  }

  // Where no cache can be made (a file stands where its folder would be), the grid still
  // fills, drawing everything each time.
  void WithoutACacheTheGridStillFills() {
    test::TempDir dir;
    std::ofstream(dir.path() / "cache", std::ios::binary) << "a file";
    CacheHome cache(dir.path() / "cache");
    const QStringList names = CopyCorpus(dir.path() / "src", 4);
    for (int round = 0; round < 2; ++round) {
      Window win(dir.path() / "app");
      win.ShowGrid(dir.path() / "src");
      QVERIFY(win.Filled());
      QCOMPARE(win.Loader()->rendered(), 4);
      QVERIFY(!win.Loader()->cache().usable());
      for (const QString& name : names)
        QCOMPARE(win.Grid()->showsAt(win.Row(name)), Shows::Picture);
    }
    QCOMPARE(test::ReadText(dir.path() / "cache"), std::string("a file"));
  }

  // The pictures held in memory stay within their limit, those in view kept; one let go
  // comes back from the cache when it is shown again.
  void PicturesLetGoComeBackFromTheCache() {
    test::TempDir dir;
    CacheHome cache(dir.path() / "cache");
    CopyCorpus(dir.path() / "src", 30);
    Window win(dir.path() / "app");
    const qint64 picture = qint64(kThumbnailSide) * kThumbnailSide * 4;  // at most
    win.Grid()->setMemoryLimit(2 * picture);  // fewer than there are in view
    win.ShowGrid(dir.path() / "src");
    QVERIFY(win.Filled());
    QCOMPARE(win.Loader()->rendered(), 30);
    QCOMPARE(win.Loader()->fromCache(), 0);
    const auto inView = [&] {
      int n = 0;
      for (int row = 0; row < 30; ++row)
        n += win.Grid()
                 ->visualRect(win.w.listModel()->index(row, 0))
                 .intersects(win.Grid()->viewport()->rect());
      return n;
    };
    QVERIFY(inView() > 2);
    QVERIFY(win.Grid()->memoryUsed() <= inView() * picture);
    QCOMPARE(win.Grid()->showsAt(0), Shows::Picture);
    QCOMPARE(win.Grid()->showsAt(29), Shows::Waiting);
    win.Grid()->scrollToBottom();
    QVERIFY(win.Filled());
    QCOMPARE(win.Grid()->showsAt(29), Shows::Picture);
    QCOMPARE(win.Grid()->showsAt(0), Shows::Waiting);
    const int back = win.Loader()->fromCache();
    QVERIFY(back >= inView());
    win.Grid()->scrollToTop();
    QVERIFY(win.Filled());
    QCOMPARE(win.Grid()->showsAt(0), Shows::Picture);
    QVERIFY(win.Loader()->fromCache() > back);
    QCOMPARE(win.Loader()->rendered(), 30);
  }

  // Clicks in the grid select the rows the details view and the commands see; a
  // double-click and Enter open the file as there.
  void SelectionAndOpenAreThoseOfTheDetails() {
    test::TempDir dir;
    CacheHome cache(dir.path() / "cache");
    const QStringList names = CopyCorpus(dir.path() / "src", 5);
    Window win(dir.path() / "app");
    win.ShowGrid(dir.path() / "src");
    QVERIFY(win.Filled());
    win.Click(names[1]);
    win.Click(names[3], Qt::ControlModifier);
    QCOMPARE(win.w.selectedNames(), (std::vector<std::u16string>{U(names[1]), U(names[3])}));
    auto* details = win.w.findChild<QTableView*>("ListView1");
    QCOMPARE(details->selectionModel()->selectedRows().size(), 2);
    QCOMPARE(win.w.findChild<QLabel*>("SelectionText")->text(), QStringLiteral("選択：2個"));

    win.Click(names[2]);
    const QRect item = win.Grid()->visualRect(win.w.listModel()->index(win.Row(names[2]), 0));
    QTest::mouseDClick(win.Grid()->viewport(), Qt::LeftButton, {}, item.center());
    const QString path = QPath(dir.path() / "src" / PathOf(names[2]));
    QTRY_COMPARE(win.dialogs.opened, QStringList{path});
    QTest::keyClick(win.Grid(), Qt::Key_Return);
    QTRY_COMPARE(win.dialogs.opened, (QStringList{path, path}));

    // The other view shows the same selection, and the keys go back and forth.
    QTest::keyClick(&win.w, Qt::Key_2, Qt::ControlModifier);
    QTRY_VERIFY(!win.w.thumbnailsShown());  // the button's click follows its animation
    QVERIFY(details->isVisible());
    QCOMPARE(details->selectionModel()->selectedRows().size(), 1);
    QCOMPARE(win.w.selectedNames(), std::vector<std::u16string>{U(names[2])});
    QTest::keyClick(&win.w, Qt::Key_1, Qt::ControlModifier);
    QTRY_VERIFY(win.w.thumbnailsShown());
    QVERIFY(win.Grid()->isVisible());
  }

  // The view chosen is kept in the window-state file, and the window starts in it.
  void TheViewChosenIsKeptAcrossARestart() {
    test::TempDir dir;
    CacheHome cache(dir.path() / "cache");
    CopyCorpus(dir.path() / "src", 2);
    const fs::path stateFile = dir.path() / "app" / "zumelto-window.ini";
    for (const bool thumbnails : {true, false, true}) {
      {
        Window win(dir.path() / "app");
        win.Show();
        QCOMPARE(win.w.thumbnailsShown(), !thumbnails);
        QTest::mouseClick(
            win.w.findChild<QToolButton*>(thumbnails ? "ThumbnailViewButton" : "DetailsViewButton"),
            Qt::LeftButton);
        QCOMPARE(win.w.thumbnailsShown(), thumbnails);
        QVERIFY(win.w.close());
      }
      QCOMPARE(LoadWindowState(stateFile).Thumbnails, thumbnails);
      Window again(dir.path() / "app");
      again.Show();
      QCOMPARE(again.w.thumbnailsShown(), thumbnails);
      QCOMPARE(again.w.findChild<QToolButton*>("ThumbnailViewButton")->isChecked(), thumbnails);
      QCOMPARE(again.w.findChild<QToolButton*>("DetailsViewButton")->isChecked(), !thumbnails);
      QVERIFY(again.w.close());
    }
    QVERIFY(test::ReadText(stateFile).find("View=thumbnails") != std::string::npos);
  }

  // The cache's key follows the file's whole path, size and time and the thumbnail's size.
  void TheKeyChangesWithTheFile() {
    const fs::path file = PathOf(QStringLiteral("/data/平面図.jww"));
    const TFileStamp stamp{218906, 1700000000123456789};
    const QString key = ThumbnailCache::Key(file, stamp, 256);
    QVERIFY(ThumbnailCache::IsOwnFile(key + ".png"));
    QCOMPARE(ThumbnailCache::Key(file, stamp, 256), key);
    QVERIFY(ThumbnailCache::Key(PathOf(QStringLiteral("/data/平面図2.jww")), stamp, 256) != key);
    QVERIFY(ThumbnailCache::Key(file, {stamp.Size + 1, stamp.Time}, 256) != key);
    QVERIFY(ThumbnailCache::Key(file, {stamp.Size, stamp.Time + 1}, 256) != key);
    QVERIFY(ThumbnailCache::Key(file, stamp, 384) != key);
  }

  // Pruning removes the oldest of the cache's own entries beyond its limit and temporary
  // files a dead writer left, and no other file; a damaged entry goes when it is read.
  void TheCacheTouchesOnlyItsOwnFiles() {
    test::TempDir dir;
    const fs::path folder = dir.path() / "thumbnails";
    QImage noise(kThumbnailSide, 180, QImage::Format_RGB32);
    for (int y = 0; y < noise.height(); ++y)
      for (int x = 0; x < noise.width(); ++x)
        noise.setPixel(x, y, qRgb(x * 7 % 256, y * 13 % 256, (x ^ y) % 256));
    Thumbnail t;
    t.Image = noise;
    ThumbnailCache probe(folder);
    const QString first = ThumbnailCache::Key(dir.path() / "0.jww", {1, 1}, kThumbnailSide);
    QVERIFY(probe.store(first, t));
    const uint64_t entry = fs::file_size(folder / PathOf(first + ".png"));
    fs::remove(folder / PathOf(first + ".png"));

    ThumbnailCache cache(folder, entry * 4 + entry / 2);  // room for four and a half
    std::vector<QString> keys;
    const auto now = fs::file_time_type::clock::now();
    for (int i = 0; i < 6; ++i) {
      keys.push_back(
          ThumbnailCache::Key(dir.path() / (std::to_string(i) + ".jww"), {1, 1}, kThumbnailSide));
      QVERIFY(cache.store(keys.back(), t));
      fs::last_write_time(folder / PathOf(keys.back() + ".png"), now - std::chrono::hours(10 - i));
    }
    const std::string hex(64, 'a');
    const std::vector<std::string> foreign = {"notes.png", std::string(64, 'A') + ".png",
                                              hex + ".png.bak", hex + ".tmp-abc",
                                              "x" + hex.substr(1) + ".tmp-abcdef"};
    for (const std::string& name : foreign)
      std::ofstream(folder / name, std::ios::binary) << std::string(size_t(entry), 'x');
    const fs::path oldTemp = folder / (hex + ".tmp-Ab12cd"),
                   newTemp = folder / (hex + ".tmp-Ef34gh");
    std::ofstream(oldTemp, std::ios::binary) << "cut";
    std::ofstream(newTemp, std::ios::binary) << "writing";
    fs::last_write_time(oldTemp, now - std::chrono::hours(2));
    fs::create_directory(folder / (std::string(64, 'b') + ".png"));

    QCOMPARE(cache.prune(), size_t(4));  // the three oldest entries, the old temporary file
    for (int i = 0; i < 6; ++i)
      QCOMPARE(fs::exists(folder / PathOf(keys[size_t(i)] + ".png")), i >= 3);
    for (const std::string& name : foreign) QVERIFY2(fs::exists(folder / name), name.c_str());
    QVERIFY(!fs::exists(oldTemp));
    QVERIFY(fs::exists(newTemp));
    QVERIFY(fs::is_directory(folder / (std::string(64, 'b') + ".png")));

    const std::optional<Thumbnail> kept = cache.load(keys[5]);
    QVERIFY(kept && kept->Ok());
    QCOMPARE(kept->Image, noise);
    // A failure kept as such.
    Thumbnail failed;
    failed.Reason =
        QStringLiteral("表示できません：ファイルが壊れています（見出しの途中で終わっています）");
    failed.Lasting = true;
    QVERIFY(cache.store(keys[0], failed));
    const std::optional<Thumbnail> reason = cache.load(keys[0]);
    QVERIFY(reason && !reason->Ok() && reason->Lasting);
    QCOMPARE(reason->Reason, failed.Reason);
    // One that does not last (the file could not be read) is not kept.
    failed.Lasting = false;
    QVERIFY(!cache.store(keys[1], failed));
    QVERIFY(!fs::exists(folder / PathOf(keys[1] + ".png")));
    // A damaged entry, or a picture that is none of the cache's, goes when read.
    std::ofstream(folder / PathOf(keys[4] + ".png"), std::ios::binary | std::ios::trunc)
        << "\x89PNG";
    QVERIFY(!cache.load(keys[4]));
    QVERIFY(!fs::exists(folder / PathOf(keys[4] + ".png")));
    QVERIFY(noise.save(QPath(folder / PathOf(keys[3] + ".png")), "png"));
    QVERIFY(!cache.load(keys[3]));
    QVERIFY(!fs::exists(folder / PathOf(keys[3] + ".png")));
  }
};

QTEST_MAIN(TestThumbnails)
#include "test_thumbnails.moc"
