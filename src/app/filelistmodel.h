// The rows of the file list as a Qt table model: six columns, sorted by the list's own rule
// (by name at first, then as the header clicks ask). The rows themselves come from the core's
// folder listing.
#pragma once

#include <QAbstractTableModel>
#include <functional>
#include <vector>

#include "convert/filelist.h"

namespace zumelto {

class FileListModel : public QAbstractTableModel {
  Q_OBJECT

 public:
  using QAbstractTableModel::QAbstractTableModel;

  // Replaces the rows, sorted by the column and direction in force.
  void setRows(std::vector<TFileRow> rows);
  const std::vector<TFileRow>& rows() const { return rows_; }

  // A click on the header of column: sorts the rows by it, ascending, or reversed when it
  // is the column sorted by. Selections follow their rows.
  void columnClicked(int column);
  // Sorts by column (0..5; another number changes nothing) in that direction, as a click
  // would have left it.
  void setSort(int column, bool descending);
  // The column sorted by and its direction.
  int sortColumn() const { return sort_.Column; }
  bool descending() const { return sort_.Descending; }

  int rowCount(const QModelIndex& parent = QModelIndex()) const override;
  int columnCount(const QModelIndex& parent = QModelIndex()) const override;
  QVariant data(const QModelIndex& index, int role) const override;
  QVariant headerData(int section, Qt::Orientation orientation, int role) const override;

 private:
  // Sorts the rows again with sort, moving selections along with their rows.
  void resort(const std::function<void()>& sort);

  std::vector<TFileRow> rows_;
  TListSort sort_;
};

}  // namespace zumelto
