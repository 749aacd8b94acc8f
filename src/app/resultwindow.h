// "変換結果": the result of each file of a run in a table (name, state, reason) that fits the
// screen whatever the number of files: sortable by each column, filtered by state, copied
// or saved as CSV; and the files not converted handed back to the main window's list, to be
// converted again. It shows any list of per-file results, whatever made them.
#pragma once

#include <QAbstractTableModel>
#include <QDialog>
#include <QString>
#include <QStringList>
#include <vector>

#include "convert/result.h"

class QComboBox;
class QLabel;
class QPushButton;
class QSortFilterProxyModel;
class QTableView;

namespace zumelto {

class AppDialogs;

// One file's result.
struct ResultRow {
  QString Source;  // the file's path, in the platform's form
  TFileState State = TFileState::Pending;
  QString Reason;  // why it was not converted, or its warnings; empty for a plain success
  QString Detail;  // the facts behind the reason; may be empty
  // The state column's words where they are not the state's own (what a restore did);
  // the state still sorts and filters the row.
  QString StateText;
};

// The rows as a table of three columns: the file name (its path as tool tip), the state and
// the reason with its facts. The state column sorts by the state, not by its words.
class ResultModel : public QAbstractTableModel {
  Q_OBJECT

 public:
  using QAbstractTableModel::QAbstractTableModel;

  static constexpr int kStateOrderRole = Qt::UserRole;  // the state's number
  static constexpr int kColumns = 3;

  void setRows(std::vector<ResultRow> rows);
  const std::vector<ResultRow>& rows() const { return rows_; }

  // The reason column's text: the reason, with its facts in brackets.
  static QString reasonText(const ResultRow& row);
  // The state column's text.
  static QString stateText(const ResultRow& row);

  int rowCount(const QModelIndex& parent = QModelIndex()) const override;
  int columnCount(const QModelIndex& parent = QModelIndex()) const override;
  QVariant data(const QModelIndex& index, int role) const override;
  QVariant headerData(int section, Qt::Orientation orientation, int role) const override;

 private:
  std::vector<ResultRow> rows_;
};

class ResultWindow : public QDialog {
  Q_OBJECT

 public:
  // Which rows the table shows, in the order of the filter box's entries.
  enum class Filter { All, NotConverted, Failed, Skipped, Warnings, Converted };

  explicit ResultWindow(AppDialogs& dialogs, QWidget* parent = nullptr);

  // Replaces the rows and shows the window, sized to them but never larger than the
  // screen's free area, on the screen of its parent. summary is the line above the table;
  // the rows not converted are shown first (Filter::NotConverted) when there are any.
  // reselect says whether the rows to convert again can be handed back.
  void showResults(const QString& summary, std::vector<ResultRow> rows, bool reselect);
  // Where "CSVで保存" offers to save, first.
  void setSuggestedCsvFile(const QString& path) { suggestedCsv_ = path; }

  void setFilter(Filter filter);
  Filter filter() const;
  ResultModel* model() const { return model_; }
  QTableView* table() const { return table_; }
  // The rows shown, in the order shown.
  std::vector<ResultRow> shownRows() const;
  // The rows shown as text: a line of captions, then a line a row, the cells separated by
  // tabs. Only the selected rows when some are.
  QString copyText() const;
  // Writes the rows shown into path as CSV (UTF-8 with a byte order mark, CR LF, each cell
  // quoted). The system's reason when it could not, else empty.
  QString saveCsv(const QString& path) const;

  // The buttons, for tests.
  QPushButton* reselectButton() const { return reselectButton_; }
  QPushButton* copyButton() const { return copyButton_; }
  QPushButton* saveButton() const { return saveButton_; }
  QPushButton* closeButton() const { return closeButton_; }

 signals:
  // "失敗したファイルを選択": the paths of the files not converted (failed or skipped), in
  // the order of the rows. The window has closed.
  void reselectRequested(const QStringList& sources);

 protected:
  void showEvent(QShowEvent* event) override;

 private:
  void onCopy();
  void onSave();
  void updateFilterCounts();
  void fitToScreen();

  AppDialogs& dialogs_;
  ResultModel* model_;
  QSortFilterProxyModel* proxy_;
  QLabel* summary_;
  QComboBox* filterBox_;
  QTableView* table_;
  QPushButton* reselectButton_;
  QPushButton* copyButton_;
  QPushButton* saveButton_;
  QPushButton* closeButton_;
  QString suggestedCsv_;
  bool fitPending_ = false;
};

}  // namespace zumelto
