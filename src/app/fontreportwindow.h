// TForm2, "使用フォント確認": shows the rows of the font usage report in a six-column grid.
#pragma once

#include <QDialog>
#include <vector>

#include "convert/fontreport.h"

class QStatusBar;
class QTableWidget;

namespace zumelto {

class TForm2 : public QDialog {
  Q_OBJECT

 public:
  explicit TForm2(QWidget* parent = nullptr);

  // Replaces the grid's rows by these.
  void ShowRows(const std::vector<TFontReportRow>& rows);
  QTableWidget* Grid() const { return StringGrid1; }

 protected:
  void done(int result) override;  // FormClose: the grid is emptied

 private:
  QTableWidget* StringGrid1;
  QStatusBar* StatusBar1;
};

}  // namespace zumelto
