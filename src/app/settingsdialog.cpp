// The conversion settings dialog.
#include "app/settingsdialog.h"

#include <QButtonGroup>
#include <QCheckBox>
#include <QComboBox>
#include <QFontDatabase>
#include <QHeaderView>
#include <QLabel>
#include <QListWidget>
#include <QPushButton>
#include <QRadioButton>
#include <QTableWidget>

#include "app/appdialogs.h"
#include "app/qtstr.h"
#include "util/strutil.h"

namespace zumelto {

namespace {

constexpr char16_t kHexDigits[] = u"0123456789ABCDEF";

QString HexLabel(int i) { return QString(QChar(kHexDigits[i & 15])); }

QString ColourLabel(int i) {
  return i < 9 ? QString::number(i + 1) : QStringLiteral("sxf") + QString::number(i - 8);
}

bool Blank(const QString& s) { return DelSpaces(U(s)).empty(); }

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
  g->setShowGrid(true);
  g->setSelectionMode(QAbstractItemView::SingleSelection);
  g->setEditTriggers(QAbstractItemView::DoubleClicked | QAbstractItemView::EditKeyPressed |
                     QAbstractItemView::AnyKeyPressed);
  for (int c = 0; c < widths.size(); ++c) g->setColumnWidth(c, widths[c]);
  const int fontColumn = int(headers.size()) - 1;
  for (int r = 0; r < rows; ++r) {
    const QStringList l = labels(r);
    for (int c = 0; c < fontColumn; ++c)
      g->setItem(r, c, LabelItem(l[c], c < fixedColumns, g->palette()));
    g->setItem(r, fontColumn, new QTableWidgetItem);
  }
  g->setCurrentCell(0, fontColumn);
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
  box->clear();
  box->addItems(items);
  box->setCurrentIndex(-1);
  box->setEditText(text);
}

}  // namespace

TForm3::TForm3(AppDialogs& dialogs, QWidget* parent) : QDialog(parent), dialogs_(dialogs) {
  setObjectName("TForm3");
  setWindowTitle(QStringLiteral("変換設定"));
  QFont f = font();
  f.setPixelSize(12);
  setFont(f);
  setFixedSize(706, 416);

  auto place = [this](QWidget* w, const char* name, int x, int y, int width = -1, int height = -1) {
    w->setObjectName(name);
    if (width < 0) {
      w->adjustSize();
      w->move(x, y);
    } else {
      w->setGeometry(x, y, width, height);
    }
  };
  auto combo = [this] {
    auto* c = new QComboBox(this);
    c->setEditable(true);
    c->setInsertPolicy(QComboBox::NoInsert);
    c->setMaxVisibleItems(20);
    return c;
  };

  RadioButton1 =
      new QRadioButton(QStringLiteral("フォントを個別に変換指定（上のものが優先）"), this);
  place(RadioButton1, "RadioButton1", 8, 8);
  auto* label4 = new QLabel(QStringLiteral("下記以外："), this);
  place(label4, "Label4", 368, 12);
  ComboBox1 = combo();
  place(ComboBox1, "ComboBox1", 448, 8, 249, 24);
  ListBox1 = new QListWidget(this);
  place(ListBox1, "ListBox1", 24, 32, 673, 97);
  auto* label1 = new QLabel(QStringLiteral("変換元フォント：") + QString(10, QChar(0x3000)) +
                                QStringLiteral("→") + QString(2, QChar(0x3000)) +
                                QStringLiteral("変換先フォント："),
                            this);
  place(label1, "Label1", 24, 136);
  ComboBox2 = combo();
  place(ComboBox2, "ComboBox2", 24, 152, 185, 24);
  ComboBox3 = combo();
  place(ComboBox3, "ComboBox3", 248, 152, 185, 24);
  Button1 = new QPushButton(QStringLiteral("↑追加"), this);
  place(Button1, "Button1", 448, 136, 89, 41);
  Button2 = new QPushButton(QStringLiteral("↓削除"), this);
  place(Button2, "Button2", 608, 136, 89, 41);

  RadioButton2 = new QRadioButton(QStringLiteral("レイヤグループ毎に変換指定"), this);
  place(RadioButton2, "RadioButton2", 8, 184);
  StringGrid1 = MakeGrid(this, "StringGrid1", {QStringLiteral("G"), QStringLiteral("フォント名")},
                         {20, 174}, kFontGLayN, 0, [](int r) { return QStringList{HexLabel(r)}; });
  StringGrid1->setGeometry(25, 207, 217, 120);
  RadioButton3 = new QRadioButton(QStringLiteral("レイヤ毎に変換指定"), this);
  place(RadioButton3, "RadioButton3", 248, 184);
  StringGrid2 = MakeGrid(this, "StringGrid2",
                         {QStringLiteral("G"), QStringLiteral("L"), QStringLiteral("フォント名")},
                         {20, 20, 162}, kFontLayN, 2, [](int r) {
                           return QStringList{HexLabel(r / 16), HexLabel(r % 16)};
                         });
  StringGrid2->setGeometry(248, 208, 225, 120);
  RadioButton4 = new QRadioButton(QStringLiteral("線色番号毎に変換指定"), this);
  place(RadioButton4, "RadioButton4", 480, 184);
  StringGrid3 =
      MakeGrid(this, "StringGrid3", {QStringLiteral("線色"), QStringLiteral("フォント名")},
               {60, 134}, kFontColN, 0, [](int r) { return QStringList{ColourLabel(r)}; });
  StringGrid3->setGeometry(480, 208, 217, 120);
  RadioButton1->setChecked(true);

  auto* label2 = new QLabel(QStringLiteral("フォント："), this);
  place(label2, "Label2", 24, 340);
  ComboBox4 = combo();
  place(ComboBox4, "ComboBox4", 112, 336, 185, 24);
  Button5 = new QPushButton(QStringLiteral("登録"), this);
  place(Button5, "Button5", 304, 336, 65, 25);
  auto* label3 = new QLabel(QStringLiteral("※空白文字指定は無変換とします"), this);
  place(label3, "Label3", 440, 336);
  CheckBox1 = new QCheckBox(QStringLiteral("寸法図形の寸法値のフォントを変更する"), this);
  place(CheckBox1, "CheckBox1", 8, 368);
  CheckBox2 = new QCheckBox(QStringLiteral("ブロック図形内のフォントを変更する"), this);
  place(CheckBox2, "CheckBox2", 8, 392);
  Button3 = new QPushButton(QStringLiteral("ＯＫ (&Y)"), this);
  place(Button3, "Button3", 440, 368, 105, 41);
  Button3->setDefault(true);
  Button4 = new QPushButton(QStringLiteral("キャンセル (&N)"), this);
  place(Button4, "Button4", 576, 368, 121, 41);

  setTabOrder(RadioButton1, ComboBox1);
  setTabOrder(ComboBox1, ListBox1);
  setTabOrder(ListBox1, ComboBox2);
  setTabOrder(ComboBox2, ComboBox3);
  setTabOrder(ComboBox3, Button1);
  setTabOrder(Button1, Button2);
  setTabOrder(Button2, RadioButton2);
  setTabOrder(RadioButton2, StringGrid1);
  setTabOrder(StringGrid1, RadioButton3);
  setTabOrder(RadioButton3, StringGrid2);
  setTabOrder(StringGrid2, RadioButton4);
  setTabOrder(RadioButton4, StringGrid3);
  setTabOrder(StringGrid3, ComboBox4);
  setTabOrder(ComboBox4, Button5);
  setTabOrder(Button5, CheckBox1);
  setTabOrder(CheckBox1, CheckBox2);
  setTabOrder(CheckBox2, Button3);
  setTabOrder(Button3, Button4);

  connect(Button1, &QPushButton::clicked, this, [this] { Button1Click(); });
  connect(Button2, &QPushButton::clicked, this, [this] { Button2Click(); });
  connect(Button3, &QPushButton::clicked, this, [this] { Button3Click(); });
  connect(Button4, &QPushButton::clicked, this, [this] {
    OKflag = false;
    reject();
  });
  connect(Button5, &QPushButton::clicked, this, [this] { Button5Click(); });
  connect(ListBox1, &QListWidget::itemClicked, this, [this] { ListBox1Click(); });
  connect(ListBox1, &QListWidget::currentRowChanged, this, [this] {
    if (!loading_) ListBox1Click();
  });
  const QTableWidget* grids[3] = {StringGrid1, StringGrid2, StringGrid3};
  for (int g = 0; g < 3; ++g) {
    connect(grids[g], &QTableWidget::cellClicked, this,
            [this, g] { GridRadio(g)->setChecked(true); });
    connect(grids[g], &QTableWidget::currentCellChanged, this, [this, g](int row) {
      if (!loading_) GridSelectCell(g, row);
    });
  }
}

QStringList TForm3::JapaneseFontFamilies() {
  QStringList fonts;
  for (const QString& family : QFontDatabase::families(QFontDatabase::Japanese)) {
    if (family.startsWith(u'@') || family.startsWith(u'$')) continue;
    if (!QFontDatabase::isSmoothlyScalable(family)) continue;
    fonts.push_back(family);
  }
  fonts.sort();
  fonts.removeDuplicates();
  return fonts;
}

void TForm3::FormShow(TConvSettings& target) {
  loading_ = true;
  target_ = &target;
  OKflag = false;
  CheckBox1->setChecked(false);
  CheckBox2->setChecked(false);
  ListBox1->clear();
  const QStringList fonts = JapaneseFontFamilies();
  FillCombo(ComboBox1, fonts, Q(target.FontOther));
  FillCombo(ComboBox2, fonts, {});
  FillCombo(ComboBox3, fonts, {});
  FillCombo(ComboBox4, fonts, {});

  switch (target.ConvMode) {
    case 0:
      RadioButton1->setChecked(true);
      break;
    case 1:
      RadioButton2->setChecked(true);
      break;
    case 2:
      RadioButton3->setChecked(true);
      break;
    case 3:
      RadioButton4->setChecked(true);
      break;
    default:
      break;  // an unknown mode keeps the radio buttons as they were
  }
  CheckBox1->setChecked(target.ConvSunpo != 0);
  CheckBox2->setChecked(target.ConvBlock != 0);
  for (const auto& pair : target.FontPairs) ListBox1->addItem(Q(pair));
  const std::vector<std::u16string>* lists[3] = {&target.FontGLay, &target.FontLay,
                                                 &target.FontCol};
  QTableWidget* grids[3] = {StringGrid1, StringGrid2, StringGrid3};
  for (int g = 0; g < 3; ++g)
    for (int r = 0; r < grids[g]->rowCount(); ++r)
      SetFontCell(grids[g], r,
                  size_t(r) < lists[g]->size() ? Q((*lists[g])[size_t(r)]) : QString());
  loading_ = false;
}

bool TForm3::Execute(TConvSettings& target) {
  FormShow(target);
  exec();
  target_ = nullptr;
  return OKflag;
}

void TForm3::Button1Click() {
  const QString source = ComboBox2->currentText();
  const QString dest = ComboBox3->currentText();
  if (Blank(source)) {
    dialogs_.Beep();
    ComboBox2->setFocus();
    return;
  }
  if (Blank(dest)) {
    dialogs_.Beep();
    ComboBox3->setFocus();
    return;
  }
  ListBox1->addItem(source + Q(FontPairSep) + dest);
}

void TForm3::Button2Click() {
  const int row = ListBox1->currentRow();
  if (ListBox1->count() == 0 || row < 0 || !ListBox1->currentItem()->isSelected()) {
    dialogs_.Beep();
    return;
  }
  delete ListBox1->takeItem(row);
}

void TForm3::ListBox1Click() {
  RadioButton1->setChecked(true);
  const QListWidgetItem* item = ListBox1->currentItem();
  if (!item) return;
  const std::u16string entry = U(item->text());
  const int at = StrPos0(FontPairSep, entry);
  if (at <= 0) return;
  ComboBox2->setEditText(Q(SubStr(entry, 0, at)));
  ComboBox3->setEditText(Q(SubStrFrom(entry, at + int(FontPairSep.size()))));
}

QRadioButton* TForm3::GridRadio(int grid) const {
  return grid == 0 ? RadioButton2 : grid == 1 ? RadioButton3 : RadioButton4;
}

void TForm3::GridSelectCell(int grid, int row) {
  GridRadio(grid)->setChecked(true);
  const QTableWidget* grids[3] = {StringGrid1, StringGrid2, StringGrid3};
  if (row >= 0) ComboBox4->setEditText(FontCell(grids[grid], row));
}

void TForm3::Button5Click() {
  const QString value = ComboBox4->currentText();
  QTableWidget* grid = RadioButton2->isChecked()   ? StringGrid1
                       : RadioButton3->isChecked() ? StringGrid2
                       : RadioButton4->isChecked() ? StringGrid3
                                                   : nullptr;
  if (grid && grid->currentRow() >= 0) SetFontCell(grid, grid->currentRow(), value);
}

void TForm3::Button3Click() {
  if (target_) {
    TConvSettings& s = *target_;
    s.ConvMode = RadioButton1->isChecked()   ? 0
                 : RadioButton2->isChecked() ? 1
                 : RadioButton3->isChecked() ? 2
                                             : 3;
    s.ConvSunpo = CheckBox1->isChecked() ? 1 : 0;
    s.ConvBlock = CheckBox2->isChecked() ? 1 : 0;
    s.FontOther = U(ComboBox1->currentText());
    s.FontPairs.clear();
    for (int i = 0; i < ListBox1->count(); ++i) s.FontPairs.push_back(U(ListBox1->item(i)->text()));
    std::vector<std::u16string>* lists[3] = {&s.FontGLay, &s.FontLay, &s.FontCol};
    const QTableWidget* grids[3] = {StringGrid1, StringGrid2, StringGrid3};
    for (int g = 0; g < 3; ++g)
      for (size_t i = 0; i < lists[g]->size() && int(i) < grids[g]->rowCount(); ++i)
        (*lists[g])[i] = U(FontCell(grids[g], int(i)));
  }
  OKflag = true;
  accept();
}

}  // namespace zumelto
