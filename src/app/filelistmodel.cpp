// File list model.
#include "app/filelistmodel.h"

#include <algorithm>
#include <unordered_map>

#include "app/qtstr.h"
#include "app/wording.h"

namespace zumelto {

namespace {

constexpr int kSizeColumn = 4;

const std::u16string& CellText(const TFileRow& r, int column) {
  switch (column) {
    case 0:
      return r.Name;
    case 1:
      return r.Type;
    case 2:
      return r.Memo;
    case 3:
      return r.Time;
    case 4:
      return r.SizeText;
    default:
      return r.Version;
  }
}

}  // namespace

void FileListModel::setRows(std::vector<TFileRow> rows) {
  beginResetModel();
  rows_ = std::move(rows);
  sort_.Sort(rows_);
  endResetModel();
}

void FileListModel::columnClicked(int column) {
  if (column < 0 || column >= kFileListColumns) return;
  resort([&] { sort_.ColumnClick(column, rows_); });
}

void FileListModel::setSort(int column, bool descending) {
  if (column < 0 || column >= kFileListColumns) return;
  resort([&] {
    sort_ = {column, descending};
    sort_.Sort(rows_);
  });
}

void FileListModel::resort(const std::function<void()>& sort) {
  emit layoutAboutToBeChanged({}, QAbstractItemModel::VerticalSortHint);
  std::vector<std::u16string> oldNames;
  oldNames.reserve(rows_.size());
  for (const TFileRow& r : rows_) oldNames.push_back(r.Name);
  sort();
  // Names are unique within a folder, so they carry the selection to the new rows.
  std::unordered_map<std::u16string, int> newRow;
  for (size_t i = 0; i < rows_.size(); ++i) newRow.emplace(rows_[i].Name, int(i));
  const QModelIndexList old = persistentIndexList();
  QModelIndexList moved;
  moved.reserve(old.size());
  for (const QModelIndex& i : old) {
    const auto it =
        i.row() < int(oldNames.size()) ? newRow.find(oldNames[size_t(i.row())]) : newRow.end();
    moved.push_back(it == newRow.end() ? QModelIndex() : index(it->second, i.column()));
  }
  changePersistentIndexList(old, moved);
  emit layoutChanged({}, QAbstractItemModel::VerticalSortHint);
}

int FileListModel::rowCount(const QModelIndex& parent) const {
  return parent.isValid() ? 0 : int(rows_.size());
}

int FileListModel::columnCount(const QModelIndex& parent) const {
  return parent.isValid() ? 0 : kFileListColumns;
}

QVariant FileListModel::data(const QModelIndex& index, int role) const {
  if (!index.isValid() || index.row() >= int(rows_.size())) return {};
  if (role == Qt::DisplayRole) return Q(CellText(rows_[size_t(index.row())], index.column()));
  // A name or memo too long for its column is shown whole here.
  if (role == Qt::ToolTipRole && (index.column() == 0 || index.column() == 2))
    return Q(CellText(rows_[size_t(index.row())], index.column()));
  if (role == Qt::TextAlignmentRole)
    return int((index.column() == kSizeColumn ? Qt::AlignRight : Qt::AlignLeft) | Qt::AlignVCenter);
  return {};
}

QVariant FileListModel::headerData(int section, Qt::Orientation orientation, int role) const {
  if (orientation != Qt::Horizontal || section < 0 || section >= kFileListColumns) return {};
  if (role == Qt::DisplayRole) return Q(FileListCaptions()[size_t(section)]);
  if (role == Qt::TextAlignmentRole)
    return int((section == kSizeColumn ? Qt::AlignRight : Qt::AlignLeft) | Qt::AlignVCenter);
  return {};
}

}  // namespace zumelto
