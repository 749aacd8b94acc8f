// The font usage report window.
#include "app/fontreportwindow.h"

#include <QHeaderView>
#include <QStatusBar>
#include <QTableWidget>
#include <QVBoxLayout>

#include "app/qtstr.h"

namespace zumelto {

TForm2::TForm2(QWidget* parent) : QDialog(parent) {
  setObjectName("TForm2");
  setWindowTitle(Q(kFontReportCaption));
  setSizeGripEnabled(false);
  QFont f = font();
  f.setPixelSize(12);
  setFont(f);

  StringGrid1 = new QTableWidget(0, 6, this);
  StringGrid1->setObjectName("StringGrid1");
  QStringList headers;
  for (const auto& h : kFontReportHeaders) headers.push_back(Q(h));
  StringGrid1->setHorizontalHeaderLabels(headers);
  StringGrid1->verticalHeader()->hide();
  StringGrid1->verticalHeader()->setDefaultSectionSize(18);
  StringGrid1->horizontalHeader()->setSectionResizeMode(QHeaderView::Interactive);
  StringGrid1->horizontalHeader()->setDefaultSectionSize(80);
  StringGrid1->horizontalHeader()->setStretchLastSection(false);
  StringGrid1->setEditTriggers(QAbstractItemView::NoEditTriggers);
  StringGrid1->setSelectionMode(QAbstractItemView::SingleSelection);
  StringGrid1->setShowGrid(true);
  StatusBar1 = new QStatusBar(this);
  StatusBar1->setObjectName("StatusBar1");
  StatusBar1->setSizeGripEnabled(true);

  auto* layout = new QVBoxLayout(this);
  layout->setContentsMargins(0, 0, 0, 0);
  layout->setSpacing(0);
  layout->addWidget(StringGrid1);
  layout->addWidget(StatusBar1);
}

void TForm2::ShowRows(const std::vector<TFontReportRow>& rows) {
  StringGrid1->clearContents();
  StringGrid1->setRowCount(int(rows.size()));
  for (int r = 0; r < int(rows.size()); ++r) {
    const TFontReportRow& row = rows[size_t(r)];
    const std::u16string* cells[6] = {&row.FileName, &row.FontName, &row.Cells[0],
                                      &row.Cells[1], &row.Cells[2], &row.Cells[3]};
    for (int c = 0; c < 6; ++c) {
      StringGrid1->setItem(r, c, new QTableWidgetItem(Q(*cells[c])));
    }
  }
}

void TForm2::done(int result) {
  QDialog::done(result);
  StringGrid1->clearContents();
  StringGrid1->setRowCount(0);
}

}  // namespace zumelto
