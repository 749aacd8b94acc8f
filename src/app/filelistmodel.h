// The rows of the file list as a Qt table model: six columns, sorted on header clicks by
// the list's own rule. The rows themselves come from the core's folder listing.
#pragma once

#include <QAbstractTableModel>
#include <vector>

#include "convert/filelist.h"

namespace zumelto {

class FileListModel : public QAbstractTableModel {
  Q_OBJECT

 public:
  using QAbstractTableModel::QAbstractTableModel;

  // Replaces the rows, sorted as the last header click asked.
  void setRows(std::vector<TFileRow> rows);
  const std::vector<TFileRow>& rows() const { return rows_; }

  // A click on the header of column: sorts the rows by the list's rule (each click
  // reverses the previous direction). Selections follow their rows.
  void columnClicked(int column);
  // The column sorted by, -1 before the first click, and its direction.
  int sortColumn() const { return sortColumn_; }
  bool descending() const { return sort_.Sort2 == 1; }

  int rowCount(const QModelIndex& parent = QModelIndex()) const override;
  int columnCount(const QModelIndex& parent = QModelIndex()) const override;
  QVariant data(const QModelIndex& index, int role) const override;
  QVariant headerData(int section, Qt::Orientation orientation, int role) const override;

 private:
  void sortRows();

  std::vector<TFileRow> rows_;
  TListSort sort_;
  int sortColumn_ = -1;
};

}  // namespace zumelto
