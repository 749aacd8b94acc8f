// The conversion settings dialog.
#include "app/settingsdialog.h"

#include <QButtonGroup>
#include <QCheckBox>
#include <QComboBox>
#include <QDir>
#include <QFileInfo>
#include <QFontDatabase>
#include <QHeaderView>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QRadioButton>
#include <QResizeEvent>
#include <QStandardPaths>
#include <QTableWidget>
#include <algorithm>

#include "app/appdialogs.h"
#include "app/qtstr.h"
#include "app/wording.h"
#include "convert/settings.h"
#include "util/filebuf.h"
#include "util/fileutil.h"
#include "util/strutil.h"

namespace zumelto {

namespace {

// Lets the user edit the conversion rules, the version to save in and the profile they came from,
// and writes them back only on OK. execute calls load, which copies the target into the controls
// through fillControls, runs the dialog and returns whether it was confirmed; shownRules and
// shownVersion read the controls back. The members whose names begin with shown are the dialog's
// working state, and onOkClicked copies them to the lasting ones. While loading_ is set, handlers
// that react to the user's changes hold still. pages_ ties each rule mode to its radio button and,
// except for pairs, its grid.
constexpr char16_t kHexDigits[] = u"0123456789ABCDEF";
// The grids are this much taller than the design's 120 pixels, so that they show ten rows
// instead of five; the controls below them move down as much, and those below the row of
// the profile further.
constexpr int kGridGrowth = 78;
constexpr int kGridHeight = 120 + kGridGrowth;
constexpr int kProfileRow = 30;
// Both the minimum size and the size the anchors are measured from: 706 by 416 + 78 + 30 = 524. A
// control moved in buildControls must still fit in it.
const QSize kDesignSize(706, 416 + kGridGrowth + kProfileRow);

// The mask keeps the index inside the 16 digits: 10 gives A, and 16 would give 0 again.
QString HexLabel(int i) { return QString(QChar(kHexDigits[i & 15])); }

// Rows count from 0 and labels from 1, with a second series after the ninth row: row 0 is 1, row 8
// is 9 and row 9 is sxf1.
QString ColourLabel(int i) {
  return i < 9 ? QString::number(i + 1) : QStringLiteral("sxf") + QString::number(i - 8);
}

bool Blank(const QString& s) { return DelSpaces(U(s)).empty(); }

// The pair list's entries show a pair's text and keep its two fonts.
constexpr int kSourceRole = Qt::UserRole;
constexpr int kDestRole = Qt::UserRole + 1;

// The two fonts travel with the item, so PairOf gets them back exactly without taking the
// displayed text apart. The item has no owner until it is added to a list.
QListWidgetItem* PairItem(const TFontPair& pair) {
  auto* item = new QListWidgetItem(Q(pair.Text()));
  item->setData(kSourceRole, Q(pair.Source));
  item->setData(kDestRole, Q(pair.Dest));
  return item;
}

TFontPair PairOf(const QListWidgetItem* item) {
  return {U(item->data(kSourceRole).toString()), U(item->data(kDestRole).toString())};
}

// No label cell can be edited, since neither set of flags has ItemIsEditable. A fixed cell cannot
// be selected either and is painted like a button, to look like a row header.
QTableWidgetItem* LabelItem(const QString& text, bool fixed, const QPalette& pal) {
  auto* item = new QTableWidgetItem(text);
  item->setFlags(fixed ? Qt::ItemIsEnabled : Qt::ItemIsEnabled | Qt::ItemIsSelectable);
  if (fixed) item->setBackground(pal.button());
  return item;
}

// A grid with one header row, its label columns filled once, and an editable font column.
QTableWidget* MakeGrid(QWidget* parent, const char* name, const QStringList& headers,
                       const QList<int>& widths, int rows, int fixedColumns,
                       const std::function<QStringList(int)>& labels) {
  auto* g = new QTableWidget(rows, int(headers.size()), parent);
  g->setObjectName(name);
  g->setHorizontalHeaderLabels(headers);
  g->verticalHeader()->hide();
  g->verticalHeader()->setDefaultSectionSize(18);
  g->horizontalHeader()->setMinimumSectionSize(16);
  g->horizontalHeader()->setSectionResizeMode(QHeaderView::Fixed);
  g->horizontalHeader()->setStretchLastSection(true);  // the font column takes a wider grid
  g->setShowGrid(true);
  g->setSelectionMode(QAbstractItemView::SingleSelection);
  // Typing in a cell starts editing it, as do a double-click and the edit key; a single click only
  // moves to the cell.
  g->setEditTriggers(QAbstractItemView::DoubleClicked | QAbstractItemView::EditKeyPressed |
                     QAbstractItemView::AnyKeyPressed);
  for (int c = 0; c < widths.size(); ++c) g->setColumnWidth(c, widths[c]);
  const int fontColumn = int(headers.size()) - 1;
  for (int r = 0; r < rows; ++r) {
    const QStringList l = labels(r);
    for (int c = 0; c < fontColumn; ++c)
      g->setItem(r, c, LabelItem(l[c], c < fixedColumns, g->palette()));
    // Every font cell gets an item now, because SetFontCell writes only where an item exists and
    // would otherwise drop the text.
    g->setItem(r, fontColumn, new QTableWidgetItem);
  }
  // Gives the grid a current row from the start, so the register button has a cell to write to
  // before the user has picked one. No signals are connected yet, so no mode is chosen by this.
  g->setCurrentCell(0, fontColumn);
  // Tab moves on to the next control; the arrows move within the grid.
  g->setTabKeyNavigation(false);
  return g;
}

int FontColumn(const QTableWidget* g) { return g->columnCount() - 1; }

QString FontCell(const QTableWidget* g, int row) {
  const QTableWidgetItem* item = g->item(row, FontColumn(g));
  return item ? item->text() : QString();
}

void SetFontCell(QTableWidget* g, int row, const QString& text) {
  if (QTableWidgetItem* item = g->item(row, FontColumn(g))) item->setText(text);
}

// Puts the dialog's combo boxes back to their item list and text.
void FillCombo(QComboBox* box, const QStringList& items, const QString& text) {
  // The order matters: adding items to an empty box makes the first one current and puts it in the
  // edit field, so the index is cleared and the text set after that. The text need not be among
  // the items.
  box->clear();
  box->addItems(items);
  box->setCurrentIndex(-1);
  box->setEditText(text);
}

QComboBox* FontBox(QWidget* parent) {
  auto* c = new QComboBox(parent);
  c->setEditable(true);
  // A typed font name stays in the edit field and is not added to the list when Enter is pressed.
  c->setInsertPolicy(QComboBox::NoInsert);
  c->setMaxVisibleItems(20);
  return c;
}

// Places w by the design: at x, y in its natural size, or in the box given.
void Place(QWidget* w, const char* name, int x, int y, int width = -1, int height = -1) {
  // The name is more than a label: anchorControls finds the controls by it, so renaming one here
  // means renaming it there.
  w->setObjectName(name);
  if (width < 0) {
    w->adjustSize();
    w->move(x, y);
  } else {
    w->setGeometry(x, y, width, height);
  }
}

}  // namespace

// The order of the steps counts. buildControls creates the controls and pages_, anchorControls
// records their places while they still have the design's, and the signals are connected last so
// that building sets off no handler. The loop over kRuleModes stops the program at once if a mode
// was added without a page.
ConvertSettingsDialog::ConvertSettingsDialog(AppDialogs& dialogs, QWidget* parent)
    : QDialog(parent), dialogs_(dialogs) {
  setObjectName("TForm3");
  setWindowTitle(QStringLiteral("変換設定"));
  QFont f = font();
  f.setPixelSize(12);
  setFont(f);
  // Larger, the pair list and the grids show more; maximized too, so its button does what
  // it says (a window manager may offer it whatever the window's size hints say).
  setWindowFlag(Qt::WindowMaximizeButtonHint, true);
  setSizeGripEnabled(true);
  setMinimumSize(kDesignSize);
  resize(kDesignSize);
  buildControls();
  anchorControls();
  for (const TRuleModeRow& row : kRuleModes) page(row.Mode);  // every mode has its page
  setTabOrders();
  connectSignals();
  updateModeControls();
}

void ConvertSettingsDialog::buildControls() {
  pairModeRadio_ =
      new QRadioButton(QStringLiteral("フォントを個別に変換指定（上のものが優先）"), this);
  Place(pairModeRadio_, "RadioButton1", 8, 8);
  Place(new QLabel(QStringLiteral("下記以外："), this), "Label4", 368, 12);
  otherFontBox_ = FontBox(this);
  Place(otherFontBox_, "ComboBox1", 448, 8, 249, 24);
  // The pair list leaves room on its right for the buttons that reorder it: the first
  // pair that matches a text wins.
  pairList_ = new QListWidget(this);
  Place(pairList_, "ListBox1", 24, 32, 641, 97);
  // The two buttons share the list's height: 32 + 47 = 79, a gap of 3, then 82 + 47 = 129, which
  // is also where the list ends (32 + 97).
  moveUpButton_ = new QPushButton(QStringLiteral("↑"), this);
  Place(moveUpButton_, "ButtonUp", 669, 32, 28, 47);
  moveUpButton_->setToolTip(QStringLiteral("選択した組を上へ（優先）"));
  moveDownButton_ = new QPushButton(QStringLiteral("↓"), this);
  Place(moveDownButton_, "ButtonDown", 669, 82, 28, 47);
  moveDownButton_->setToolTip(QStringLiteral("選択した組を下へ"));
  Place(new QLabel(QStringLiteral("変換元フォント：") + QString(10, QChar(0x3000)) +
                       QStringLiteral("→") + QString(2, QChar(0x3000)) +
                       QStringLiteral("変換先フォント："),
                   this),
        "Label1", 24, 136);
  sourceFontBox_ = FontBox(this);
  Place(sourceFontBox_, "ComboBox2", 24, 152, 185, 24);
  destFontBox_ = FontBox(this);
  Place(destFontBox_, "ComboBox3", 248, 152, 185, 24);
  addPairButton_ = new QPushButton(QStringLiteral("↑追加"), this);
  Place(addPairButton_, "Button1", 448, 136, 89, 41);
  deletePairButton_ = new QPushButton(QStringLiteral("↓削除"), this);
  Place(deletePairButton_, "Button2", 608, 136, 89, 41);

  groupModeRadio_ = new QRadioButton(QStringLiteral("レイヤグループ毎に変換指定"), this);
  Place(groupModeRadio_, "RadioButton2", 8, 184);
  groupGrid_ = MakeGrid(this, "StringGrid1", {QStringLiteral("G"), QStringLiteral("フォント名")},
                        {20, 174}, kFontGLayN, 0, [](int r) { return QStringList{HexLabel(r)}; });
  groupGrid_->setGeometry(25, 207, 217, kGridHeight);
  layerModeRadio_ = new QRadioButton(QStringLiteral("レイヤ毎に変換指定"), this);
  Place(layerModeRadio_, "RadioButton3", 248, 184);
  layerGrid_ = MakeGrid(this, "StringGrid2",
                        {QStringLiteral("G"), QStringLiteral("L"), QStringLiteral("フォント名")},
                        {20, 20, 162}, kFontLayN, 2, [](int r) {
                          // One row for each layer of each group, the group changing every 16
                          // rows: row 18 is labelled 1 and 2, row 170 A and A.
                          return QStringList{HexLabel(r / 16), HexLabel(r % 16)};
                        });
  layerGrid_->setGeometry(248, 208, 225, kGridHeight);
  colourModeRadio_ = new QRadioButton(QStringLiteral("線色番号毎に変換指定"), this);
  Place(colourModeRadio_, "RadioButton4", 480, 184);
  colourGrid_ =
      MakeGrid(this, "StringGrid3", {QStringLiteral("線色"), QStringLiteral("フォント名")},
               {60, 134}, kFontColN, 0, [](int r) { return QStringList{ColourLabel(r)}; });
  colourGrid_->setGeometry(480, 208, 217, kGridHeight);
  // The radio buttons share a parent, so Qt keeps at most one of them checked; with this one set,
  // checkedPage finds a page from the start.
  pairModeRadio_->setChecked(true);
  // The pairs page has no grid. Code that walks pages_ has to test grid for null before using it.
  pages_ = {{TRuleMode::Pairs, pairModeRadio_, nullptr},
            {TRuleMode::Group, groupModeRadio_, groupGrid_},
            {TRuleMode::Layer, layerModeRadio_, layerGrid_},
            {TRuleMode::Colour, colourModeRadio_, colourGrid_}};

  const int below = kGridGrowth;  // the rows under the grids
  gridFontLabel_ = new QLabel(QStringLiteral("フォント："), this);
  Place(gridFontLabel_, "Label2", 24, 340 + below);
  gridFontBox_ = FontBox(this);
  Place(gridFontBox_, "ComboBox4", 112, 336 + below, 185, 24);
  registerButton_ = new QPushButton(QStringLiteral("登録"), this);
  Place(registerButton_, "Button5", 304, 336 + below, 65, 25);
  Place(new QLabel(QStringLiteral("※空白文字指定は無変換とします"), this), "Label3", 440,
        336 + below);
  profileLabel_ = new QLabel(Q(kNoProfileText), this);
  Place(profileLabel_, "LabelProfile", 24, 368 + below, 410, 25);
  // A profile's name comes from a file or from the user; as plain text, characters such as < in it
  // are shown and not read as markup.
  profileLabel_->setTextFormat(Qt::PlainText);
  loadProfileButton_ = new QPushButton(QStringLiteral("読み込み(&L)…"), this);
  Place(loadProfileButton_, "ButtonLoadProfile", 440, 368 + below, 105, 25);
  loadProfileButton_->setToolTip(
      QStringLiteral("プロファイル・設定ファイル・フォント対応表から変換設定を読み込みます"));
  saveProfileButton_ = new QPushButton(QStringLiteral("保存(&E)…"), this);
  Place(saveProfileButton_, "ButtonSaveProfile", 576, 368 + below, 121, 25);
  saveProfileButton_->setToolTip(QStringLiteral("この変換設定をプロファイルとして保存します"));

  const int lower = below + kProfileRow;  // the rows under the profile's
  dimensionsCheck_ = new QCheckBox(QStringLiteral("寸法図形の寸法値のフォントを変更する"), this);
  Place(dimensionsCheck_, "CheckBox1", 8, 368 + lower);
  blocksCheck_ = new QCheckBox(QStringLiteral("ブロック図形内のフォントを変更する"), this);
  Place(blocksCheck_, "CheckBox2", 8, 392 + lower);
  auto* versionLabel = new QLabel(QStringLiteral("保存するバージョン(&V)："), this);
  Place(versionLabel, "LabelVersion", 252, 370 + lower);
  writeVersionBox_ = new QComboBox(this);
  // The entries stand in the order of WriteVersionChoices, and fillControls and shownVersion turn
  // an index in one into an index in the other. Sorting or filtering the box would break that.
  for (int version : WriteVersionChoices()) writeVersionBox_->addItem(Q(WriteVersionText(version)));
  writeVersionBox_->setToolTip(
      QStringLiteral("古いバージョンの Jw_cad で開けるように、このバージョンで保存します"));
  Place(writeVersionBox_, "ComboBoxVersion", 252, 390 + lower, 180, 24);
  versionLabel->setBuddy(writeVersionBox_);
  okButton_ = new QPushButton(QStringLiteral("ＯＫ (&Y)"), this);
  Place(okButton_, "Button3", 440, 368 + lower, 105, 41);
  okButton_->setDefault(true);
  cancelButton_ = new QPushButton(QStringLiteral("キャンセル (&N)"), this);
  Place(cancelButton_, "Button4", 576, 368 + lower, 121, 41);

  // Enter in a font box finishes that box's entry instead of closing the dialog.
  for (QComboBox* box : {otherFontBox_, sourceFontBox_, destFontBox_, gridFontBox_}) {
    // The key may be delivered to the box or to the edit field inside it, so the filter watches
    // both.
    box->installEventFilter(this);
    box->lineEdit()->installEventFilter(this);
  }
}

void ConvertSettingsDialog::anchorControls() {
  // What the width gained moves or widens, in thirds (a grid each), and whether the height
  // gained moves the control down or makes it taller.
  const struct {
    const char* name;
    // Thirds of the width gained: moveThirds shifts the control to the right and growThirds widens
    // it. A control that has 3 in moveThirds keeps its distance to the right edge.
    int moveThirds, growThirds;
    bool down, taller;
  } anchors[] = {
      {"Label4", 3, 0, false, false},
      {"ComboBox1", 3, 0, false, false},
      {"ListBox1", 0, 3, false, false},
      {"ButtonUp", 3, 0, false, false},
      {"ButtonDown", 3, 0, false, false},
      {"Button2", 3, 0, false, false},
      {"StringGrid1", 0, 1, false, true},
      {"RadioButton3", 1, 0, false, false},
      {"StringGrid2", 1, 1, false, true},
      {"RadioButton4", 2, 0, false, false},
      {"StringGrid3", 2, 1, false, true},
      {"Label2", 0, 0, true, false},
      {"ComboBox4", 0, 0, true, false},
      {"Button5", 0, 0, true, false},
      {"Label3", 3, 0, true, false},
      {"CheckBox1", 0, 0, true, false},
      {"CheckBox2", 0, 0, true, false},
      {"Button3", 3, 0, true, false},
      {"Button4", 3, 0, true, false},
      {"LabelVersion", 0, 0, true, false},
      {"ComboBoxVersion", 0, 0, true, false},
      {"LabelProfile", 0, 3, true, false},
      {"ButtonLoadProfile", 3, 0, true, false},
      {"ButtonSaveProfile", 3, 0, true, false},
  };
  for (const auto& a : anchors) {
    // Controls are looked up by the names given in Place, so a misspelt or removed name ends the
    // program when the dialog is created, rather than leaving a control that does not follow the
    // window. A control missing from the table just keeps its design place.
    QWidget* w = findChild<QWidget*>(QString::fromLatin1(a.name), Qt::FindDirectChildrenOnly);
    if (!w) qFatal("the settings dialog has no control %s", a.name);
    anchors_.push_back({w, w->geometry(), a.moveThirds, a.growThirds, a.down, a.taller});
  }
}

void ConvertSettingsDialog::resizeEvent(QResizeEvent* event) {
  QDialog::resizeEvent(event);
  // Only the gain over the design size counts; the max keeps the controls from being squeezed
  // together should the dialog ever be smaller.
  const int dx = std::max(0, width() - kDesignSize.width());
  const int dy = std::max(0, height() - kDesignSize.height());
  for (const Anchor& a : anchors_) {
    // The grids share the width in thirds that meet without a gap.
    const int left = dx * a.moveThirds / 3;
    // Rounding the two edges and not the width is what closes the gaps. With 100 pixels gained the
    // grids' edges move by 0, 33, 66 and 100, so they grow by 33, 33 and 34.
    const int right = dx * (a.moveThirds + a.growThirds) / 3;
    // Worked out from the design's geometry each time, not from the present one, so rounding does
    // not add up over many resizes.
    a.widget->setGeometry(a.design.x() + left, a.design.y() + (a.down ? dy : 0),
                          a.design.width() + right - left, a.design.height() + (a.taller ? dy : 0));
  }
}

void ConvertSettingsDialog::setTabOrders() {
  const QList<QWidget*> order = {
      pairModeRadio_, otherFontBox_,    pairList_,          moveUpButton_,      moveDownButton_,
      sourceFontBox_, destFontBox_,     addPairButton_,     deletePairButton_,  groupModeRadio_,
      groupGrid_,     layerModeRadio_,  layerGrid_,         colourModeRadio_,   colourGrid_,
      gridFontBox_,   registerButton_,  loadProfileButton_, saveProfileButton_, dimensionsCheck_,
      blocksCheck_,   writeVersionBox_, okButton_,          cancelButton_};
  // Links each control to the one before it, so a new control is put in its place by one entry in
  // the list above.
  for (qsizetype i = 1; i < order.size(); ++i) setTabOrder(order[i - 1], order[i]);
}

void ConvertSettingsDialog::connectSignals() {
  connect(addPairButton_, &QPushButton::clicked, this, [this] { onAddPairClicked(); });
  connect(deletePairButton_, &QPushButton::clicked, this, [this] { onDeletePairClicked(); });
  connect(moveUpButton_, &QPushButton::clicked, this, [this] { onMovePairClicked(-1); });
  connect(moveDownButton_, &QPushButton::clicked, this, [this] { onMovePairClicked(1); });
  connect(okButton_, &QPushButton::clicked, this, [this] { onOkClicked(); });
  connect(cancelButton_, &QPushButton::clicked, this, [this] {
    // Escape or the window's close button do not come through here, but load has already cleared
    // the flag, so they count as cancelling too.
    confirmed_ = false;
    reject();
  });
  connect(registerButton_, &QPushButton::clicked, this, [this] { onRegisterClicked(); });
  connect(loadProfileButton_, &QPushButton::clicked, this, [this] { onLoadProfileClicked(); });
  connect(saveProfileButton_, &QPushButton::clicked, this, [this] { onSaveProfileClicked(); });
  // The profile's line says whether the rules shown are still the profile's.
  const auto changed = [this] {
    // fillControls changes many controls in a row and refreshes the line once at its end;
    // comparing half-filled controls with the profile would be wasted work and could show a
    // passing wrong state.
    if (!loading_) updateProfileLabel();
  };
  connect(pairList_->model(), &QAbstractItemModel::rowsInserted, this, changed);
  connect(pairList_->model(), &QAbstractItemModel::rowsRemoved, this, changed);
  connect(pairList_->model(), &QAbstractItemModel::rowsMoved, this, changed);
  connect(pairList_->model(), &QAbstractItemModel::dataChanged, this, changed);
  connect(otherFontBox_, &QComboBox::editTextChanged, this, changed);
  connect(dimensionsCheck_, &QCheckBox::toggled, this, changed);
  connect(blocksCheck_, &QCheckBox::toggled, this, changed);
  connect(writeVersionBox_, &QComboBox::currentIndexChanged, this, changed);
  for (const ModePage& p : pages_) {
    connect(p.radio, &QRadioButton::toggled, this, changed);
    if (p.grid) connect(p.grid, &QTableWidget::itemChanged, this, changed);
  }
  // Needed beside currentRowChanged, which stays silent when the row clicked is already the
  // current one. Such a click still brings the pair's fonts back into the boxes and chooses the
  // pairs mode.
  connect(pairList_, &QListWidget::itemClicked, this, [this] { onPairChosen(); });
  connect(pairList_, &QListWidget::currentRowChanged, this, [this] {
    // Runs even while loading_ is set, as the buttons depend only on the row and the count;
    // copying the pair into the font boxes waits for a real choice.
    updateMoveButtons();
    if (!loading_) onPairChosen();
  });
  for (const ModePage& p : pages_) {
    // Not held back by loading_, so checking a radio button in fillControls also enables the right
    // grid.
    connect(p.radio, &QRadioButton::toggled, this, [this] { updateModeControls(); });
    if (!p.grid) continue;
    connect(p.grid, &QTableWidget::cellClicked, this, [p] { p.radio->setChecked(true); });
    connect(p.grid, &QTableWidget::currentCellChanged, this, [this, p](int row) {
      if (!loading_) onGridCellSelected(p, row);
    });
  }
}

// Offered whether or not they are installed here, since a drawing can name a font this computer
// does not have.
QStringList ConvertSettingsDialog::standardFontNames() {
  return {QStringLiteral("ＭＳ ゴシック"),   QStringLiteral("ＭＳ 明朝"),
          QStringLiteral("ＭＳ Ｐゴシック"), QStringLiteral("ＭＳ Ｐ明朝"),
          QStringLiteral("MS UI Gothic"),    QStringLiteral("游ゴシック"),
          QStringLiteral("游明朝"),          QStringLiteral("メイリオ"),
          QStringLiteral("Meiryo UI"),       QStringLiteral("BIZ UDゴシック"),
          QStringLiteral("BIZ UD明朝"),      QStringLiteral("BIZ UDPゴシック"),
          QStringLiteral("BIZ UDP明朝")};
}

QStringList ConvertSettingsDialog::installedJapaneseFonts() {
  QStringList fonts;
  for (const QString& family : QFontDatabase::families(QFontDatabase::Japanese)) {
    // On Windows a name starting with @ is the variant of a font for vertical writing, not a font
    // of its own.
    if (family.startsWith(u'@') || family.startsWith(u'$')) continue;
    if (!QFontDatabase::isSmoothlyScalable(family)) continue;
    fonts.push_back(family);
  }
  fonts.sort();
  // Works for names anywhere in the list; the sort before it is for the reader.
  fonts.removeDuplicates();
  return fonts;
}

// The drawings' own fonts come first, then the standard ones, then the installed ones. A name
// found in several of the lists keeps its first place, and names must match exactly to count as
// the same.
QStringList ConvertSettingsDialog::offeredFonts() const {
  QStringList fonts;
  for (const QStringList& part : {drawingFonts_, standardFontNames(), installedJapaneseFonts()})
    for (const QString& font : part)
      if (!Blank(font) && !fonts.contains(font)) fonts.push_back(font);
  return fonts;
}

// Keeps a pointer to target, which must therefore live until the dialog is done; execute clears it
// after exec. The working profile starts from the lasting one, so whatever an earlier cancelled
// session loaded or saved is gone from the dialog.
void ConvertSettingsDialog::load(TConvSettings& target) {
  target_ = &target;
  confirmed_ = false;
  shownProfile_ = profile_;
  shownProfilePath_ = profilePath_;
  fillControls(target, writeVersion_);
}

// Fills the controls from any set of rules, not just the caller's: loading a profile comes through
// here as well. Nothing is written to the target.
void ConvertSettingsDialog::fillControls(const TConvSettings& target, int version) {
  loading_ = true;
  dimensionsCheck_->setChecked(false);
  blocksCheck_->setChecked(false);
  pairList_->clear();
  const QStringList fonts = offeredFonts();
  FillCombo(otherFontBox_, fonts, Q(target.FontOther));
  FillCombo(sourceFontBox_, fonts, {});
  FillCombo(destFontBox_, fonts, {});
  FillCombo(gridFontBox_, fonts, {});

  // page ends the program for a mode without a page, so Mode must be one of those listed in
  // kRuleModes.
  page(target.Mode).radio->setChecked(true);
  dimensionsCheck_->setChecked(target.Dimensions);
  blocksCheck_->setChecked(target.Blocks);
  const std::vector<int>& versions = WriteVersionChoices();
  const auto chosen = std::find(versions.begin(), versions.end(), version);
  // A version that is not among the choices falls back to the first entry, and OK would then store
  // that one.
  writeVersionBox_->setCurrentIndex(chosen == versions.end() ? 0 : int(chosen - versions.begin()));
  for (const TFontPair& pair : target.FontPairs) pairList_->addItem(PairItem(pair));
  for (const ModePage& p : pages_) {
    if (!p.grid) continue;
    // Each row of the rule modes names the member of TConvSettings that holds its fonts, so one
    // loop serves the three grids; shownRules reads them back the same way.
    const std::vector<std::u16string>& table = target.*RuleModeRow(p.mode).Table;
    // Goes through the grid's rows and not the table's, so a shorter table leaves the remaining
    // cells empty instead of keeping the fonts of the rules shown before.
    for (int r = 0; r < p.grid->rowCount(); ++r)
      SetFontCell(p.grid, r, size_t(r) < table.size() ? Q(table[size_t(r)]) : QString());
  }
  updateMoveButtons();
  loading_ = false;
  updateProfileLabel();
}

// Sets the lasting profile and the working one together, so the line is right even before load.
// Without a profile the path is dropped, as a path alone would mean nothing.
void ConvertSettingsDialog::setProfile(const std::optional<TProfile>& profile,
                                       const QString& path) {
  profile_ = shownProfile_ = profile;
  profilePath_ = shownProfilePath_ = profile ? path : QString();
  updateProfileLabel();
}

void ConvertSettingsDialog::updateProfileLabel() {
  if (!shownProfile_) {
    profileLabel_->setText(Q(kNoProfileText));
    profileLabel_->setToolTip({});
    return;
  }
  // Compared by value on every change, so undoing an edit by hand makes the profile count as
  // unchanged again.
  const bool changed =
      shownRules() != shownProfile_->Rules || shownVersion() != shownProfile_->WriteVersion;
  // A profile without a name goes by its file name.
  const QString name = shownProfile_->Name.empty() ? QFileInfo(shownProfilePath_).fileName()
                                                   : Q(shownProfile_->Name);
  const QString text = Q(ProfileInUseText(U(name), changed));
  profileLabel_->setText(
      profileLabel_->fontMetrics().elidedText(text, Qt::ElideMiddle, profileLabel_->width()));
  profileLabel_->setToolTip(shownProfilePath_.isEmpty() ? text : text + u'\n' + shownProfilePath_);
}

// The extension decides how the file is read: a settings file, a profile, or anything else as a
// mapping list. Each branch returns before touching the controls when the file is refused, and
// what it loads reaches the target only on OK.
void ConvertSettingsDialog::onLoadProfileClicked() {
  const QString start = shownProfilePath_.isEmpty()
                            ? QStandardPaths::writableLocation(QStandardPaths::DocumentsLocation)
                            : QFileInfo(shownProfilePath_).path();
  const QString chosen =
      dialogs_.ChooseOpenFile(this, Q(kLoadProfileTitle), start, Q(kLoadProfileFilter));
  if (chosen.isEmpty()) return;
  const std::filesystem::path file = ToPath(U(chosen));
  // In lower case, so that a file ending in .JSON or .DAT takes the same branch as .json or .dat.
  const std::u16string ext = GetLowerExt(U(chosen));
  TProfileFault fault;
  if (ext == u".dat") {
    // A settings file, as this program writes it: refused when it is not one whole.
    const TResult check = CheckSettingsFile(file);
    if (!check.Ok()) {
      dialogs_.Warning(this,
                       Q(u"設定ファイルを読み込めませんでした。変換設定は変わっていません。\n" +
                         FromPath(file.filename()) + u"\n" + DetailText(check.Detail)));
      return;
    }
    TSettingsFile settings;
    LoadSettings(file, settings);
    shownProfile_ = ProfileOfSettings(settings, FromPath(file.filename()));
    // The version chosen in the dialog is kept; the settings file replaces the rules alone.
    shownProfile_->WriteVersion = shownVersion();
    shownProfilePath_.clear();  // not saved as a profile yet
    fillControls(shownProfile_->Rules, shownProfile_->WriteVersion);
  } else if (ext == u".json") {
    TProfile p;
    // Read into a local profile, so that a refused file leaves the one in use and its path as they
    // were.
    if (!LoadProfile(file, p, fault)) {
      dialogs_.Warning(this, Q(ProfileRefusedMessage(file, fault)));
      return;
    }
    shownProfile_ = std::move(p);
    shownProfilePath_ = chosen;
    fillControls(shownProfile_->Rules, shownProfile_->WriteVersion);
  } else {
    // A mapping list: its pairs take the list's place; the rest stays as shown.
    std::vector<uint8_t> bytes;
    uint64_t size = 0;
    std::error_code error;
    if (!ReadFileBytes(file, bytes, size, kMaxProfileBytes + 1, &error)) {
      fault.Problem = TProfileFault::TProblem::Unreadable;
      fault.Error = error;
    }
    std::vector<TFontPair> pairs;
    if (fault.Error ||
        !ParseMappingList({reinterpret_cast<const char*>(bytes.data()), bytes.size()}, pairs,
                          fault)) {
      dialogs_.Warning(this, Q(ProfileRefusedMessage(file, fault)));
      return;
    }
    TConvSettings rules = shownRules();
    // The mode is switched along with the pairs, since in another mode the list just loaded would
    // not be the one in force.
    rules.Mode = TRuleMode::Pairs;
    rules.FontPairs = std::move(pairs);
    // shownProfile_ is left alone: the profile stays in use, and its line says that the rules
    // differ if the new pairs do.
    fillControls(rules, shownVersion());
  }
}

void ConvertSettingsDialog::onSaveProfileClicked() {
  // A new profile is offered in the user's documents folder, never where the program was
  // started from (on Windows, the program's own folder).
  const QString documents = QStandardPaths::writableLocation(QStandardPaths::DocumentsLocation);
  // First choice is the file the profile came from, then its name in the documents folder, then a
  // fixed name there. QFileInfo strips any folder part and the last extension from the name: a/b
  // gives b.json.
  const QString suggested =
      !shownProfilePath_.isEmpty() ? shownProfilePath_
      : shownProfile_ && !shownProfile_->Name.empty()
          ? QDir(documents).filePath(QFileInfo(Q(shownProfile_->Name)).completeBaseName() +
                                     QStringLiteral(".json"))
          : QDir(documents).filePath(QStringLiteral("profile.json"));
  QString chosen =
      dialogs_.ChooseSaveFile(this, Q(kSaveProfileTitle), suggested, Q(kSaveProfileFilter));
  if (chosen.isEmpty()) return;
  // Only a name without any extension gets one: rules becomes rules.json, but rules.v2 stays as
  // typed. Without it, loading the file again would take it for a mapping list.
  if (QFileInfo(chosen).suffix().isEmpty()) chosen += QStringLiteral(".json");
  // Starts from the profile in use, so the parts of it that the dialog does not edit are carried
  // over. Its name stays too, even when it is saved under another file name.
  TProfile p = shownProfile_.value_or(TProfile{});
  if (p.Name.empty()) p.Name = U(QFileInfo(chosen).completeBaseName());
  p.Rules = shownRules();
  p.WriteVersion = shownVersion();
  std::error_code error;
  const std::filesystem::path file = ToPath(U(chosen));
  if (!SaveProfile(file, p, &error)) {
    dialogs_.Warning(this, Q(ProfileNotSavedMessage(file, error)));
    return;
  }
  // Taken over only after the file is written, so a failed save does not make the line claim a
  // profile that is not on disk. The lasting profile_ changes on OK, even though the file already
  // exists.
  shownProfile_ = std::move(p);
  shownProfilePath_ = chosen;
  updateProfileLabel();
}

// Blocks until the dialog closes. The target is changed only when this returns true.
bool ConvertSettingsDialog::execute(TConvSettings& target) {
  load(target);
  exec();
  target_ = nullptr;
  return confirmed_;
}

bool ConvertSettingsDialog::eventFilter(QObject* watched, QEvent* event) {
  if (event->type() == QEvent::KeyPress) {
    const int key = static_cast<QKeyEvent*>(event)->key();
    if (key == Qt::Key_Return || key == Qt::Key_Enter) {
      auto in = [watched](QComboBox* box) { return watched == box || watched == box->lineEdit(); };
      if (in(sourceFontBox_) || in(destFontBox_)) {
        onAddPairClicked();
        // Returning true ends the key press here. Passed on, it would reach the dialog and press
        // its default button, OK, closing the window in the middle of an entry.
        return true;
      }
      if (in(gridFontBox_)) {
        onRegisterClicked();
        return true;
      }
      // Nothing to add for this box, as its text is read when the rules are collected; the key is
      // merely kept from closing the dialog.
      if (in(otherFontBox_)) return true;
    }
  }
  return QDialog::eventFilter(watched, event);
}

void ConvertSettingsDialog::onAddPairClicked() {
  const TFontPair pair{U(sourceFontBox_->currentText()), U(destFontBox_->currentText())};
  // Refused too: a source whose pair would not come back from its text (one holding the
  // separator), which the next start would read as another pair.
  if (DelSpaces(pair.Source).empty() || !TFontPair::CanBeSource(pair.Source)) {
    dialogs_.Beep();
    sourceFontBox_->setFocus();
    return;
  }
  // A pair without a target font is refused, in contrast to the grids, where an empty cell is a
  // valid entry that means no conversion.
  if (DelSpaces(pair.Dest).empty()) {
    dialogs_.Beep();
    destFontBox_->setFocus();
    return;
  }
  // The same pair twice would never be used a second time: show the one there is, and why
  // no other is added.
  for (int i = 0; i < pairList_->count(); ++i) {
    if (PairOf(pairList_->item(i)) == pair) {
      // Selecting the row also goes through onPairChosen, which switches to the pairs mode.
      pairList_->setCurrentRow(i);
      dialogs_.Warning(this, QStringLiteral("「%1」はすでに%2番目にあります。\r\n同じ組を"
                                            "二つ登録しても、二つ目が使われることはありません。")
                                 .arg(Q(pair.Text()))
                                 .arg(i + 1));
      return;
    }
  }
  // A new pair goes to the end and so has the lowest priority; the buttons beside the list move it
  // up.
  pairList_->addItem(PairItem(pair));
  // Adding a row does not change the current one, so no signal refreshes the buttons. If the last
  // row was current, it can now move down.
  updateMoveButtons();
}

void ConvertSettingsDialog::onDeletePairClicked() {
  const int row = pairList_->currentRow();
  // A row can be current without being highlighted, and deleting one the user does not see as
  // chosen would be a surprise. The row is tested before currentItem is used, which would be null
  // for -1.
  if (pairList_->count() == 0 || row < 0 || !pairList_->currentItem()->isSelected()) {
    dialogs_.Beep();
    return;
  }
  // takeItem removes the item from the list and hands it to the caller, so it must be deleted
  // here.
  delete pairList_->takeItem(row);
  updateMoveButtons();
}

void ConvertSettingsDialog::onMovePairClicked(int step) {
  const int row = pairList_->currentRow();
  const int to = row + step;
  // Also catches a step off either end: row 0 with step -1 gives -1, and the last of 3 rows with
  // step 1 gives 3.
  if (row < 0 || to < 0 || to >= pairList_->count()) {
    dialogs_.Beep();
    return;
  }
  loading_ = true;  // moving is no choice of another pair
  QListWidgetItem* item = pairList_->takeItem(row);
  // The very item taken out is put back, so its two fonts move with it and the list owns it again.
  pairList_->insertItem(to, item);
  pairList_->setCurrentRow(to);
  loading_ = false;
  updateMoveButtons();
}

void ConvertSettingsDialog::updateModeControls() {
  const ModePage* checked = checkedPage();
  for (const ModePage& p : pages_)
    if (p.grid) p.grid->setEnabled(checked && checked->mode == p.mode);
  // False for the pairs page, which has no grid; the font box and its register button serve the
  // grids alone.
  const bool grid = checked && checked->grid;
  for (QWidget* w : std::initializer_list<QWidget*>{gridFontLabel_, gridFontBox_, registerButton_})
    w->setEnabled(grid);
}

// Without a current row (-1) both buttons are off. In a list of 3, row 0 can only go down, row 1
// both ways and row 2 only up.
void ConvertSettingsDialog::updateMoveButtons() {
  const int row = pairList_->currentRow();
  moveUpButton_->setEnabled(row > 0);
  moveDownButton_->setEnabled(row >= 0 && row + 1 < pairList_->count());
}

void ConvertSettingsDialog::onPairChosen() {
  pairModeRadio_->setChecked(true);
  const QListWidgetItem* item = pairList_->currentItem();
  // There may be no current item, for instance after the last pair was deleted; the font boxes
  // then keep their texts, ready to be added again.
  if (!item) return;
  const TFontPair pair = PairOf(item);
  sourceFontBox_->setEditText(Q(pair.Source));
  destFontBox_->setEditText(Q(pair.Dest));
}

// The reference points into pages_. qFatal does not return, so a missing page cannot lead to a
// null or dangling result.
const ConvertSettingsDialog::ModePage& ConvertSettingsDialog::page(TRuleMode mode) const {
  for (const ModePage& p : pages_)
    if (p.mode == mode) return p;
  qFatal("the settings dialog has no page for rule mode %d", int(mode));
}

// Null when no radio button is checked; callers test for it before they use the page.
const ConvertSettingsDialog::ModePage* ConvertSettingsDialog::checkedPage() const {
  for (const ModePage& p : pages_)
    if (p.radio->isChecked()) return &p;
  return nullptr;
}

void ConvertSettingsDialog::onGridCellSelected(const ModePage& p, int row) {
  p.radio->setChecked(true);
  // The row is -1 when the grid has lost its current cell, and the box then keeps what it shows.
  if (row >= 0) gridFontBox_->setEditText(FontCell(p.grid, row));
}

void ConvertSettingsDialog::onRegisterClicked() {
  const QString value = gridFontBox_->currentText();
  const ModePage* p = checkedPage();
  QTableWidget* grid = p ? p->grid : nullptr;
  // Writes to the current row of the checked mode's grid and does nothing in the pairs mode. A
  // blank text is accepted, since it stands for no conversion.
  if (grid && grid->currentRow() >= 0) SetFontCell(grid, grid->currentRow(), value);
}

TConvSettings ConvertSettingsDialog::shownRules() const {
  // Starts from the target so that settings no control shows are carried through; outside of
  // execute it starts from the defaults.
  TConvSettings s = target_ ? *target_ : TConvSettings{};
  const ModePage* checked = checkedPage();
  s.Mode = checked ? checked->mode : kModeOfUnknownNumber;
  s.Dimensions = dimensionsCheck_->isChecked();
  s.Blocks = blocksCheck_->isChecked();
  s.FontOther = U(otherFontBox_->currentText());
  s.FontPairs.clear();
  for (int i = 0; i < pairList_->count(); ++i) s.FontPairs.push_back(PairOf(pairList_->item(i)));
  for (const ModePage& p : pages_) {
    if (!p.grid) continue;
    std::vector<std::u16string>& table = s.*RuleModeRow(p.mode).Table;
    // The table keeps its own length: entries beyond the grid's rows stay as the target had them,
    // and grid rows beyond the table are not stored.
    for (size_t i = 0; i < table.size() && int(i) < p.grid->rowCount(); ++i)
      table[i] = U(FontCell(p.grid, int(i)));
  }
  return s;
}

// Falls back to the lasting version when the box has no valid entry, so its index is not used
// unchecked.
int ConvertSettingsDialog::shownVersion() const {
  const int chosen = writeVersionBox_->currentIndex();
  return chosen >= 0 && size_t(chosen) < WriteVersionChoices().size()
             ? WriteVersionChoices()[size_t(chosen)]
             : writeVersion_;
}

void ConvertSettingsDialog::onOkClicked() {
  if (target_) {
    *target_ = shownRules();
    // From here on the working version and profile are the lasting ones, and the next load starts
    // from them.
    writeVersion_ = shownVersion();
    profile_ = shownProfile_;
    profilePath_ = shownProfilePath_;
  }
  // Set before accept, because execute reads the flag as soon as exec returns and does not look at
  // the dialog's result code.
  confirmed_ = true;
  accept();
}

}  // namespace zumelto
