// TForm3, "変換設定": edits the conversion rules. Showing it loads the rules into its
// controls; only OK writes the controls back, Cancel and the close box drop every edit.
#pragma once

#include <QDialog>
#include <QStringList>

#include "convert/settings.h"

class QCheckBox;
class QComboBox;
class QLabel;
class QListWidget;
class QPushButton;
class QRadioButton;
class QTableWidget;

namespace zumelto {

class AppDialogs;

class TForm3 : public QDialog {
  Q_OBJECT

 public:
  explicit TForm3(AppDialogs& dialogs, QWidget* parent = nullptr);

  // Loads target into the controls; OK later stores the controls into target, which must
  // outlive the showing.
  void FormShow(TConvSettings& target);
  // FormShow, then the dialog modally. True when closed with OK.
  bool Execute(TConvSettings& target);

  bool OKflag = false;

  // The Japanese font families offered in the four combo boxes: scalable ones only, none
  // starting with "@" or "$", sorted.
  static QStringList JapaneseFontFamilies();

 private:
  void Button1Click();  // add a pair
  void Button2Click();  // delete the selected pair
  void Button3Click();  // OK
  void Button5Click();  // register into the current grid row
  void ListBox1Click();
  void GridSelectCell(int grid, int row);
  QRadioButton* GridRadio(int grid) const;

  AppDialogs& dialogs_;
  TConvSettings* target_ = nullptr;
  bool loading_ = false;

  QRadioButton* RadioButton1;
  QRadioButton* RadioButton2;
  QRadioButton* RadioButton3;
  QRadioButton* RadioButton4;
  QComboBox* ComboBox1;
  QComboBox* ComboBox2;
  QComboBox* ComboBox3;
  QComboBox* ComboBox4;
  QListWidget* ListBox1;
  QPushButton* Button1;
  QPushButton* Button2;
  QPushButton* Button3;
  QPushButton* Button4;
  QPushButton* Button5;
  QTableWidget* StringGrid1;
  QTableWidget* StringGrid2;
  QTableWidget* StringGrid3;
  QCheckBox* CheckBox1;
  QCheckBox* CheckBox2;
};

}  // namespace zumelto
