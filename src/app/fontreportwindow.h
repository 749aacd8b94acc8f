// "使用フォント確認": the font usage report of the selected files in a six-column grid.
// Columns fit their contents until the user sizes one; counts are right-aligned, and a
// file that could not be read says so and why (FontReportFaultText).
#pragma once

#include <QDialog>
#include <array>
#include <vector>

#include "convert/fontreport.h"

class QStatusBar;
class QTableWidget;

namespace zumelto {

class FontReportWindow : public QDialog {
  Q_OBJECT

 public:
  explicit FontReportWindow(QWidget* parent = nullptr);

  // Replaces the grid's rows by the report of these files.
  void showReport(const std::vector<TFileFonts>& files);
  QTableWidget* grid() const { return grid_; }

  // The widths kept in the settings. Widths other than the defaults are the user's and
  // are kept; with the defaults, the columns fit their contents when rows are shown.
  void setColumnWidths(const std::array<int, 6>& widths);
  // The widths to keep: the user's, or the defaults while the columns fit their contents.
  std::array<int, 6> columnWidths() const;

 protected:
  void done(int result) override;  // the grid is emptied

 private:
  // The rows that say why a file could not be read as high as their wrapped text.
  void fitReasonRows();

  QTableWidget* grid_;
  QStatusBar* statusBar_;
  bool userWidths_ = false;
  bool fitting_ = false;
};

}  // namespace zumelto
