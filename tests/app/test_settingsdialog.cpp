// The conversion settings dialog: OK stores and Cancel discards, stored rules shown as the
// substitution applies them, registration into each grid, only the chosen mode's grid
// taking input, the pair list with blank names, sources it could not store and duplicates
// refused and its order, Enter and Tab in the font boxes, the offered fonts, and profiles
// loaded, imported and saved.
#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QDir>
#include <QLabel>
#include <QListWidget>
#include <QPushButton>
#include <QRadioButton>
#include <QScreen>
#include <QStandardPaths>
#include <QTableWidget>
#include <QtTest>

#include "app/qtstr.h"
#include "app/settingsdialog.h"
#include "convert/profile.h"
#include "convert/settings.h"
#include "fakedialogs.h"
#include "support/files.h"
#include "support/storedrules.h"
#include "support/tempdir.h"

using namespace zumelto;

namespace {

// A label, radio button or check box: a line of text as high as the font makes it, which may
// reach into the next row of the design by a pixel or two.
bool IsTextLine(const QWidget* w) {
  return w->inherits("QLabel") || w->inherits("QRadioButton") || w->inherits("QCheckBox");
}

// Works the conversion settings dialog through its controls, found by object name, and checks both
// what they show and what reaches the settings. The object passed to load is the one OK writes
// into, so the tests declare it before the dialog and read it again after the click on OK. Dialog
// ties the window to fake dialogs whose beep counter shows when an input was refused. The tests
// that look at keyboard focus first wait until the window is active, because Qt reports no focus
// widget otherwise.
struct Dialog {
  Dialog() : d(dialogs) {}
  template <class T>
  T* Child(const char* name) {
    // A wrong name or a wrong widget type both give null. Stopping the run here lets callers use
    // the result unchecked.
    T* c = d.findChild<T*>(QString::fromLatin1(name));
    if (!c) qFatal("no child %s", name);
    return c;
  }
  void Click(const char* button) { QTest::mouseClick(Child<QPushButton>(button), Qt::LeftButton); }
  void SetText(const char* combo, const QString& text) {
    // This sets the typed text and not a list entry, so names that are not offered can be used
    // too.
    Child<QComboBox>(combo)->setEditText(text);
  }
  QString Text(const char* combo) { return Child<QComboBox>(combo)->currentText(); }
  QStringList Pairs() {
    QStringList items;
    auto* list = Child<QListWidget>("ListBox1");
    for (int i = 0; i < list->count(); ++i) items << list->item(i)->text();
    return items;
  }

  // Must stay above d: members are built in this order, and d's constructor is handed this object.
  test::FakeDialogs dialogs;
  ConvertSettingsDialog d;
};

}  // namespace

class TestSettingsDialog : public QObject {
  Q_OBJECT

 private slots:
  void OkStoresCancelDiscards() {
    TConvSettings s;
    s.Mode = TRuleMode::Layer;
    s.Dimensions = true;
    s.FontOther = u"Other";
    s.FontPairs = {{u"A", u"B"}};
    s.FontGLay[3] = u"G3";
    s.FontLay[255] = u"L255";
    s.FontCol[9] = u"sxf1 font";
    const TConvSettings before = s;

    Dialog dlg;
    dlg.d.load(s);
    QVERIFY(dlg.Child<QRadioButton>("RadioButton3")->isChecked());
    QVERIFY(dlg.Child<QCheckBox>("CheckBox1")->isChecked());
    QVERIFY(!dlg.Child<QCheckBox>("CheckBox2")->isChecked());
    QCOMPARE(dlg.Text("ComboBox1"), QStringLiteral("Other"));
    QCOMPARE(dlg.Pairs(), QStringList{"A　→　B"});
    QCOMPARE(dlg.Child<QTableWidget>("StringGrid1")->item(3, 1)->text(), QStringLiteral("G3"));
    QCOMPARE(dlg.Child<QTableWidget>("StringGrid2")->item(255, 2)->text(), QStringLiteral("L255"));
    auto* colours = dlg.Child<QTableWidget>("StringGrid3");
    QCOMPARE(colours->rowCount(), 265);
    QCOMPARE(colours->item(9, 0)->text(), QStringLiteral("sxf1"));
    QCOMPARE(colours->item(9, 1)->text(), QStringLiteral("sxf1 font"));

    // Edits, then Cancel: nothing reaches the settings, and the next showing shows them.
    dlg.Child<QRadioButton>("RadioButton4")->setChecked(true);
    dlg.Child<QCheckBox>("CheckBox2")->setChecked(true);
    dlg.SetText("ComboBox1", "Changed");
    dlg.Child<QListWidget>("ListBox1")->clear();
    dlg.Click("Button4");
    QVERIFY(!dlg.d.confirmed());
    QVERIFY(s == before);
    dlg.d.load(s);
    QCOMPARE(dlg.Pairs(), QStringList{"A　→　B"});
    QCOMPARE(dlg.Text("ComboBox1"), QStringLiteral("Other"));

    // The same edits, then OK.
    dlg.Child<QRadioButton>("RadioButton4")->setChecked(true);
    dlg.Child<QCheckBox>("CheckBox2")->setChecked(true);
    dlg.SetText("ComboBox1", "　");
    dlg.Click("Button3");
    QVERIFY(dlg.d.confirmed());
    QCOMPARE(s.Mode, TRuleMode::Colour);
    QVERIFY(s.Dimensions);
    QVERIFY(s.Blocks);
    QCOMPARE(s.FontOther, u"　");
    QVERIFY(s.FontPairs == before.FontPairs);
    QCOMPARE(s.FontLay, before.FontLay);
  }

  // What a settings file stores, numbers out of range and lines that are no number
  // included, shows as the rule the substitution applies: the button of the mode applied,
  // the two switches, and a pair exactly when one applies. OK then stores that rule.
  void StoredRulesShowAsTheSubstitutionAppliesThem() {
    const std::pair<const char*, TRuleMode> radios[] = {{"RadioButton1", TRuleMode::Pairs},
                                                        {"RadioButton2", TRuleMode::Group},
                                                        {"RadioButton3", TRuleMode::Layer},
                                                        {"RadioButton4", TRuleMode::Colour}};
    QCOMPARE(std::size(radios), kRuleModes.size());
    test::TempDir dir;
    const std::filesystem::path file = dir.path() / "stored.dat";
    Dialog dlg;  // shown again and again, as the main window shows its one
    for (const test::StoredRules& r : test::kStoredRules) {
      const std::string what = "stored " + r.mode + " / " + r.dimensions + " / " + r.blocks +
                               " with " + std::to_string(r.pairs.size()) + " pair lines";
      test::WriteStoredRules(file, r);
      TSettingsFile settings;
      LoadSettings(file, settings);  // as the main window reads its file
      TConvSettings& s = settings.Conv;
      const test::RulesApplied applied = test::ApplyRules(s);
      std::optional<TRuleMode> mode;
      if (applied.text == u"pair") mode = TRuleMode::Pairs;
      for (const TRuleModeRow& row : kRuleModes)
        if (applied.text == FromUtf8(row.CliName)) mode = row.Mode;
      QVERIFY2(mode, what.c_str());

      dlg.d.load(s);
      for (const auto& [radio, itsMode] : radios)
        QVERIFY2(dlg.Child<QRadioButton>(radio)->isChecked() == (itsMode == *mode),
                 (what + ": " + radio).c_str());
      QVERIFY2(dlg.Child<QCheckBox>("CheckBox1")->isChecked() == applied.dimensions, what.c_str());
      QVERIFY2(dlg.Child<QCheckBox>("CheckBox2")->isChecked() == applied.blocks, what.c_str());
      if (*mode == TRuleMode::Pairs)
        QVERIFY2(dlg.Pairs().isEmpty() == (applied.text != u"pair"), what.c_str());

      dlg.Click("Button3");
      const test::RulesApplied stored = test::ApplyRules(s);
      QVERIFY2(stored.text == applied.text && stored.dimensions == applied.dimensions &&
                   stored.blocks == applied.blocks,
               what.c_str());
    }
  }

  void RegistersIntoTheSelectedGrid_data() {
    QTest::addColumn<QString>("grid");
    QTest::addColumn<int>("row");
    QTest::addColumn<int>("mode");
    QTest::newRow("layer group F") << "StringGrid1" << 15 << 1;
    QTest::newRow("group A, layer 4") << "StringGrid2" << 164 << 2;
    QTest::newRow("sxf colour 256") << "StringGrid3" << 264 << 3;
  }
  void RegistersIntoTheSelectedGrid() {
    QFETCH(QString, grid);
    QFETCH(int, row);
    QFETCH(int, mode);
    TConvSettings s;
    std::vector<std::u16string>* lists[] = {&s.FontGLay, &s.FontLay, &s.FontCol};
    std::vector<std::u16string>& list = *lists[mode - 1];
    list[size_t(row)] = u"old";
    Dialog dlg;
    dlg.d.load(s);
    QVERIFY(dlg.Child<QRadioButton>("RadioButton1")->isChecked());
    // "登録" with the pair mode chosen changes no grid.
    dlg.SetText("ComboBox4", "ignored");
    dlg.Click("Button5");

    auto* g = dlg.d.findChild<QTableWidget*>(grid);
    g->setCurrentCell(row, g->columnCount() - 1);
    QCOMPARE(dlg.Text("ComboBox4"), QStringLiteral("old"));
    dlg.SetText("ComboBox4", "ＭＳ ゴシック");
    dlg.Click("Button5");
    QCOMPARE(g->item(row, g->columnCount() - 1)->text(), QStringLiteral("ＭＳ ゴシック"));
    dlg.Click("Button3");
    QCOMPARE(int(s.Mode), mode);
    QCOMPARE(list[size_t(row)], u"ＭＳ ゴシック");
    QCOMPARE(std::count(list.begin(), list.end(), u""), qsizetype(list.size() - 1));
    for (auto* other : lists)
      if (other != &list)
        QCOMPARE(std::count(other->begin(), other->end(), u""), qsizetype(other->size()));
  }

  // Only the grid of the mode chosen takes input, and the font box and "登録" only for a
  // grid. Each grid shows a dozen rows, and more in a larger dialog, maximized too: the list
  // and the grids take the room, the other controls keep their place beside them.
  void OnlyTheChosenModesGridTakesInput() {
    const char* grids[] = {"StringGrid1", "StringGrid2", "StringGrid3"};
    const char* radios[] = {"RadioButton1", "RadioButton2", "RadioButton3", "RadioButton4"};
    Dialog dlg;
    TConvSettings s;
    dlg.d.load(s);
    dlg.d.show();
    QVERIFY(QTest::qWaitForWindowExposed(&dlg.d));
    for (int mode = 0; mode < 4; ++mode) {
      QTest::mouseClick(dlg.Child<QRadioButton>(radios[mode]), Qt::LeftButton);
      QVERIFY(dlg.Child<QRadioButton>(radios[mode])->isChecked());
      for (int g = 0; g < 3; ++g)
        QVERIFY2(dlg.Child<QTableWidget>(grids[g])->isEnabled() == (g + 1 == mode), grids[g]);
      for (const char* name : {"Label2", "ComboBox4", "Button5"})
        QVERIFY2(dlg.Child<QWidget>(name)->isEnabled() == (mode > 0), name);
      QVERIFY(dlg.Child<QListWidget>("ListBox1")->isEnabled());  // a click chooses the pairs
    }
    // A stored mode shows its grid ready.
    s.Mode = TRuleMode::Layer;
    dlg.d.load(s);
    QVERIFY(dlg.Child<QTableWidget>("StringGrid2")->isEnabled());
    QVERIFY(!dlg.Child<QTableWidget>("StringGrid1")->isEnabled());

    // Whole and apart, at the least size and larger.
    auto laidOut = [&](int leastRows) {
      QStringList wrong;
      for (const char* name : grids) {
        auto* g = dlg.Child<QTableWidget>(name);
        g->scrollToTop();
        const int last = g->rowAt(g->viewport()->height() - 1);  // -1: every row is seen
        if (last != -1 && last < leastRows) wrong << name;
      }
      const QRect client = dlg.d.rect();
      QList<QWidget*> controls;
      for (QWidget* c : dlg.d.findChildren<QWidget*>(Qt::FindDirectChildrenOnly))
        if (c->isVisible() && !c->inherits("QSizeGrip")) controls << c;
      for (QWidget* c : controls) {
        if (!client.contains(c->geometry())) wrong << c->objectName() + " outside";
        for (QWidget* other : controls)
          if (c < other && c->geometry().intersects(other->geometry()) && !IsTextLine(c) &&
              !IsTextLine(other))
            wrong << c->objectName() + " on " + other->objectName();
      }
      // OK and Cancel stay in the corner, the "other fonts" box at the top right.
      if (client.right() - dlg.Child<QWidget>("Button4")->geometry().right() != 9 ||
          client.bottom() - dlg.Child<QWidget>("Button4")->geometry().bottom() != 7 ||
          client.right() - dlg.Child<QWidget>("ComboBox1")->geometry().right() != 9)
        wrong << "corners";
      return wrong;
    };
    QCOMPARE(dlg.d.size(), dlg.d.minimumSize());
    QCOMPARE(laidOut(8), QStringList{});  // (rows are as tall as the style's font needs)
    dlg.d.resize(1100, 740);
    QTRY_COMPARE(dlg.d.size(), QSize(1100, 740));
    QCOMPARE(laidOut(16), QStringList{});
    auto* colours = dlg.Child<QTableWidget>("StringGrid3");
    QVERIFY(colours->columnWidth(1) > 134 + 100);  // the font column takes the width
    dlg.d.showMaximized();
    QTRY_VERIFY(dlg.d.isMaximized());
    QTRY_COMPARE(dlg.d.frameGeometry().size(), dlg.d.screen()->availableGeometry().size());
    QCOMPARE(laidOut(8), QStringList{});
    QVERIFY(dlg.d.windowFlags() & Qt::WindowMaximizeButtonHint);
    dlg.d.reject();
  }

  void PairListAddsDeletesAndRefusesBlanks() {
    TConvSettings s;
    s.Mode = TRuleMode::Group;
    Dialog dlg;
    dlg.d.load(s);
    dlg.d.show();
    QVERIFY(QTest::qWaitForWindowActive(&dlg.d));

    // Blank names, and sources whose pair would read back as another.
    const struct {
      const char* source;
      const char* dest;
      const char* focus;
    } refused[] = {{"", "B", "ComboBox2"},
                   {"\u3000 \t", "B", "ComboBox2"},
                   {"A", "\u3000", "ComboBox3"},
                   {"A\u3000\u2192\u3000B", "C", "ComboBox2"},
                   {"A\u3000\u2192", "C", "ComboBox2"}};
    for (const auto& b : refused) {
      dlg.SetText("ComboBox2", QString::fromUtf8(b.source));
      dlg.SetText("ComboBox3", QString::fromUtf8(b.dest));
      const int beeps = dlg.dialogs.beeps;
      dlg.Click("Button1");
      QCOMPARE(dlg.dialogs.beeps, beeps + 1);
      QCOMPARE(QApplication::focusWidget(), dlg.Child<QComboBox>(b.focus));
    }
    QCOMPARE(dlg.Pairs(), QStringList{});

    // Names are kept as typed; the same pair again is refused and shown.
    dlg.SetText("ComboBox2", " Tahoma");
    dlg.SetText("ComboBox3", "ＭＳ ゴシック");
    dlg.Click("Button1");
    dlg.SetText("ComboBox2", "Arial");
    dlg.Click("Button1");
    QCOMPARE(dlg.Pairs(), (QStringList{" Tahoma　→　ＭＳ ゴシック", "Arial　→　ＭＳ ゴシック"}));
    dlg.SetText("ComboBox2", " Tahoma");
    dlg.Click("Button1");
    QCOMPARE(dlg.Pairs().size(), 2);
    QCOMPARE(
        dlg.dialogs.warnings,
        QStringList{QStringLiteral("「 Tahoma　→　ＭＳ ゴシック」はすでに1番目にあります。\r\n"
                                   "同じ組を二つ登録しても、二つ目が使われることはありません。")});
    QCOMPARE(dlg.Child<QListWidget>("ListBox1")->currentRow(), 0);

    // The order decides which pair wins: ↓ and ↑ move the chosen pair.
    QVERIFY(!dlg.Child<QPushButton>("ButtonUp")->isEnabled());
    dlg.Click("ButtonDown");
    QCOMPARE(dlg.Pairs(), (QStringList{"Arial　→　ＭＳ ゴシック", " Tahoma　→　ＭＳ ゴシック"}));
    QCOMPARE(dlg.Child<QListWidget>("ListBox1")->currentRow(), 1);
    QVERIFY(!dlg.Child<QPushButton>("ButtonDown")->isEnabled());
    dlg.Click("ButtonUp");
    QCOMPARE(dlg.Pairs(), (QStringList{" Tahoma　→　ＭＳ ゴシック", "Arial　→　ＭＳ ゴシック"}));
    dlg.Click("ButtonDown");

    // Choosing an entry splits it back into the two boxes and chooses the pair mode.
    dlg.SetText("ComboBox2", "");
    dlg.SetText("ComboBox3", "");
    auto* list = dlg.Child<QListWidget>("ListBox1");
    QTest::mouseClick(list->viewport(), Qt::LeftButton, {},
                      list->visualItemRect(list->item(1)).center());
    QVERIFY(dlg.Child<QRadioButton>("RadioButton1")->isChecked());
    QCOMPARE(dlg.Text("ComboBox2"), QStringLiteral(" Tahoma"));
    QCOMPARE(dlg.Text("ComboBox3"), QStringLiteral("ＭＳ ゴシック"));

    const int beeps = dlg.dialogs.beeps;
    dlg.Click("Button2");
    QCOMPARE(dlg.Pairs().size(), 1);
    list->clearSelection();
    list->setCurrentRow(-1);
    dlg.Click("Button2");
    QCOMPARE(dlg.Pairs().size(), 1);
    QCOMPARE(dlg.dialogs.beeps, beeps + 1);
    dlg.Click("Button3");
    QCOMPARE(s.Mode, TRuleMode::Pairs);
    QVERIFY((s.FontPairs == std::vector<TFontPair>{{u"Arial", u"ＭＳ ゴシック"}}));
  }

  void EnterFinishesAFontBoxAndTabMovesOn() {
    TConvSettings s;
    Dialog dlg;
    dlg.d.load(s);
    dlg.d.show();
    QVERIFY(QTest::qWaitForWindowActive(&dlg.d));
    // Enter in the pair's boxes adds the pair; the dialog stays open.
    dlg.SetText("ComboBox2", "Tahoma");
    dlg.SetText("ComboBox3", "ＭＳ 明朝");
    dlg.Child<QComboBox>("ComboBox3")->setFocus();
    // A QDialog treats an unhandled Enter as a click on its default button, so the box has to use
    // up the key for the dialog to stay open.
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Return);
    QVERIFY(dlg.d.isVisible());
    QCOMPARE(dlg.Pairs(), QStringList{"Tahoma　→　ＭＳ 明朝"});
    dlg.Child<QComboBox>("ComboBox1")->setFocus();
    // Key_Enter is the key of the number pad, while Key_Return is the main one; both must be
    // handled.
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Enter);
    QVERIFY(dlg.d.isVisible());
    // Enter in the grid's box registers into the chosen row.
    auto* grid = dlg.Child<QTableWidget>("StringGrid1");
    // Comes before the text is set, because choosing a cell overwrites ComboBox4 with that cell's
    // font.
    grid->setCurrentCell(2, 1);
    dlg.SetText("ComboBox4", "メイリオ");
    dlg.Child<QComboBox>("ComboBox4")->setFocus();
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Return);
    QVERIFY(dlg.d.isVisible());
    QCOMPARE(grid->item(2, 1)->text(), QStringLiteral("メイリオ"));
    QVERIFY(!dlg.d.confirmed());
    // Tab leaves a grid for the next control instead of walking its cells.
    grid->setFocus();
    // By default a Qt table uses Tab to move between its cells, which would trap keyboard users in
    // the grid.
    QTest::keyClick(grid, Qt::Key_Tab);
    QVERIFY(QApplication::focusWidget() != grid);
    QCOMPARE(grid->currentRow(), 2);
    dlg.d.reject();
  }

  void OffersDrawingAndStandardFontsFirst() {
    TConvSettings s;
    Dialog dlg;
    dlg.d.setDrawingFonts({"Tahoma", "ＭＳ 明朝", ""});
    dlg.d.load(s);
    const QStringList installed = ConvertSettingsDialog::installedJapaneseFonts();
    QVERIFY2(!installed.isEmpty(), "no Japanese font installed (fonts-noto-cjk)");
    QStringList sorted = installed;
    sorted.sort();
    QCOMPARE(installed, sorted);
    for (const QString& f : installed) QVERIFY(!f.startsWith('@') && !f.startsWith('$'));
    // The drawing's fonts, then the standard names of Japanese Windows not yet offered,
    // then the installed fonts; each once, blanks never.
    const QStringList standard = ConvertSettingsDialog::standardFontNames();
    QVERIFY(standard.contains(QStringLiteral("ＭＳ ゴシック")));
    QVERIFY(standard.contains(QStringLiteral("ＭＳ Ｐ明朝")));
    QVERIFY(standard.contains(QStringLiteral("メイリオ")));
    QStringList expected = {"Tahoma", "ＭＳ 明朝"};
    for (const QString& f : standard + installed)
      if (!expected.contains(f)) expected << f;
    for (const char* name : {"ComboBox1", "ComboBox2", "ComboBox3", "ComboBox4"}) {
      auto* box = dlg.Child<QComboBox>(name);
      QVERIFY(box->isEditable());
      QStringList items;
      for (int i = 0; i < box->count(); ++i) items << box->itemText(i);
      QCOMPARE(items, expected);
    }
    QCOMPARE(dlg.Text("ComboBox1"), Q(s.FontOther));
    QCOMPARE(dlg.Text("ComboBox2"), QString());
  }
  // "読み込み…" shows a profile's rules (or a settings file's, or a mapping list's pairs)
  // without putting them in force: only OK does, and only OK keeps the profile named; a bad
  // one is refused with where and why, and nothing of it is shown. "保存…" writes the rules
  // shown, and the line says whether they are still the profile's.
  void ProfilesAreShownBeforeTheyAreUsed() {
    test::TempDir tmp;
    TProfile office;
    office.Name = u"○○市 公共工事";
    office.Rules.Mode = TRuleMode::Group;
    office.Rules.FontGLay[2] = u"ＭＳ 明朝";
    office.Rules.Blocks = true;
    office.WriteVersion = 600;
    office.Standard.AllowedFonts = {u"ＭＳ 明朝"};
    const std::filesystem::path officeFile = tmp.path() / "office.json";
    QVERIFY(SaveProfile(officeFile, office));

    TConvSettings s;
    s.FontPairs = {{u"A", u"B"}};
    const TConvSettings before = s;
    Dialog dlg;
    auto* label = dlg.Child<QLabel>("LabelProfile");
    const auto load = [&](const std::filesystem::path& file) {
      dlg.dialogs.nextOpenFile = QPath(file);
      dlg.Click("ButtonLoadProfile");
    };

    // Cancelled: nothing in force, no profile named.
    dlg.d.load(s);
    QCOMPARE(label->text(), QStringLiteral("プロファイル：なし"));
    load(officeFile);
    QVERIFY(dlg.Child<QRadioButton>("RadioButton2")->isChecked());
    QCOMPARE(dlg.Child<QTableWidget>("StringGrid1")->item(2, 1)->text(),
             QStringLiteral("ＭＳ 明朝"));
    QCOMPARE(label->text(), QStringLiteral("プロファイル：○○市 公共工事"));
    dlg.Click("Button4");
    QCOMPARE(s, before);
    QVERIFY(!dlg.d.profile());

    // OK: the profile's rules and version in force, the profile kept with its standard.
    dlg.d.load(s);
    load(officeFile);
    dlg.Click("Button3");
    QCOMPARE(s, office.Rules);
    QCOMPARE(dlg.d.writeVersion(), 600);
    QVERIFY(dlg.d.profile());
    QCOMPARE(*dlg.d.profile(), office);
    QCOMPARE(dlg.d.profilePath(), QPath(officeFile));

    // An edit shows; so does undoing it.
    dlg.d.load(s);
    QCOMPARE(label->text(), QStringLiteral("プロファイル：○○市 公共工事"));
    dlg.Child<QCheckBox>("CheckBox2")->setChecked(false);
    QCOMPARE(label->text(), QStringLiteral("プロファイル：○○市 公共工事（変更あり）"));
    dlg.Child<QCheckBox>("CheckBox2")->setChecked(true);
    QCOMPARE(label->text(), QStringLiteral("プロファイル：○○市 公共工事"));

    // Refused: the reason with the key, and the rules shown stay.
    const std::string bad = "{\"zumelto_profile\": 1,\n \"rules\": {\"mode\": \"fonts\"}}";
    load(tmp.Write("bad.json", {bad.begin(), bad.end()}));
    QCOMPARE(dlg.dialogs.warnings.size(), 1);
    QVERIFY2(dlg.dialogs.warnings[0].contains(QStringLiteral("2行目、/rules/mode")),
             qPrintable(dlg.dialogs.warnings[0]));
    QVERIFY(dlg.Child<QRadioButton>("RadioButton2")->isChecked());

    // A mapping list gives the pairs; a settings file all its rules.
    const std::string mapping = "ＭＳ 明朝;ＭＳ ゴシック\nArial;Tahoma\n";
    load(tmp.Write("fonts.txt", {mapping.begin(), mapping.end()}));
    QVERIFY(dlg.Child<QRadioButton>("RadioButton1")->isChecked());
    QCOMPARE(dlg.Pairs(), (QStringList{"ＭＳ 明朝　→　ＭＳ ゴシック", "Arial　→　Tahoma"}));
    QCOMPARE(label->text(), QStringLiteral("プロファイル：○○市 公共工事（変更あり）"));
    TSettingsFile other;
    other.Conv.Mode = TRuleMode::Colour;
    other.Conv.FontCol[0] = u"メイリオ";
    const std::filesystem::path dat = tmp.path() / "other.dat";
    QVERIFY(SaveSettings(dat, other).Ok());
    load(dat);
    QVERIFY(dlg.Child<QRadioButton>("RadioButton4")->isChecked());
    QCOMPARE(dlg.Child<QTableWidget>("StringGrid3")->item(0, 1)->text(),
             QStringLiteral("メイリオ"));
    QCOMPARE(label->text(), QStringLiteral("プロファイル：other.dat"));

    // Saved: the rules shown, read back the same.
    dlg.dialogs.nextSaveFile = QPath(tmp.path() / "mine");
    dlg.Click("ButtonSaveProfile");
    // A new one is offered in the documents folder, never where the program started.
    QCOMPARE(dlg.dialogs.suggestedFile,
             QDir(QStandardPaths::writableLocation(QStandardPaths::DocumentsLocation))
                 .filePath(QStringLiteral("other.json")));
    TProfile saved;
    TProfileFault fault;
    QVERIFY(LoadProfile(tmp.path() / "mine.json", saved, fault));
    QCOMPARE(saved.Rules, other.Conv);
    QCOMPARE(saved.Name, u"other.dat");
    dlg.Click("Button3");
    QCOMPARE(dlg.d.profilePath(), QPath(tmp.path() / "mine.json"));
    QCOMPARE(s, other.Conv);
  }
};

QTEST_MAIN(TestSettingsDialog)
#include "test_settingsdialog.moc"
