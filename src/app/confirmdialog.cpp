// The conversion's confirmation dialog.
#include "app/confirmdialog.h"

#include <QDialogButtonBox>
#include <QDir>
#include <QFontMetrics>
#include <QLabel>
#include <QListWidget>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QVBoxLayout>

#include "app/appdialogs.h"
#include "app/previewpane.h"
#include "app/qtstr.h"
#include "app/wording.h"
#include "convert/convertcmd.h"

namespace zumelto {

ConfirmConvertDialog::ConfirmConvertDialog(const QString& summary, QWidget* parent)
    : QDialog(parent) {
  setObjectName("ConfirmConvert");
  setWindowTitle(QString::fromLatin1(kAppTitle));
  auto* layout = new QVBoxLayout(this);
  auto* question = new QLabel(QStringLiteral("次の内容で変換します。よろしいですか？"), this);
  question->setObjectName("Question");
  layout->addWidget(question);

  // The warnings, the summary's first lines that begin with "※", stand apart above it.
  QStringList lines = QString(summary).split(QStringLiteral("\r\n"));
  QStringList warnings;
  while (!lines.isEmpty() && lines.front().startsWith(QChar(0x203B))) warnings << lines.takeFirst();
  warnings_ = new QLabel(warnings.join(u'\n'), this);
  warnings_->setObjectName("Warnings");
  warnings_->setWordWrap(true);
  QPalette red = warnings_->palette();
  red.setColor(QPalette::WindowText, QColor(200, 0, 0));
  warnings_->setPalette(red);
  warnings_->setVisible(!warnings.isEmpty());
  layout->addWidget(warnings_);

  summary_ = new QPlainTextEdit(this);
  summary_->setObjectName("Summary");
  summary_->setReadOnly(true);
  summary_->setLineWrapMode(QPlainTextEdit::NoWrap);
  summary_->setPlainText(lines.join(u'\n'));
  // Big enough for the usual summary without scrolling, never bigger than a screenful.
  const QFontMetrics fm(summary_->font());
  int widest = 0;
  for (const QString& line : lines) widest = std::max(widest, fm.horizontalAdvance(line));
  summary_->setMinimumSize(std::clamp(widest + 40, 360, 760),
                           std::clamp(int(lines.size() + 1) * fm.lineSpacing() + 12, 120, 420));
  layout->addWidget(summary_, 1);

  filesLabel_ = new QLabel(Q(kConfirmFilesLabel), this);
  filesLabel_->setObjectName("FilesLabel");
  layout->addWidget(filesLabel_);
  fileList_ = new QListWidget(this);
  fileList_->setObjectName("Files");
  fileList_->setTextElideMode(Qt::ElideMiddle);
  fileList_->setMaximumHeight(5 * fm.lineSpacing() + 12);
  layout->addWidget(fileList_);
  connect(fileList_, &QListWidget::itemDoubleClicked, this,
          [this](QListWidgetItem* item) { openPreview(fileList_->row(item)); });

  auto* buttons = new QDialogButtonBox(this);
  previewButton_ = buttons->addButton(Q(kPreviewOpenButton), QDialogButtonBox::ActionRole);
  previewButton_->setObjectName("PreviewButton");
  previewButton_->setToolTip(Q(kPreviewOpenTip));
  previewButton_->setAutoDefault(false);
  connect(previewButton_, &QPushButton::clicked, this, [this] { openPreview(); });
  for (QWidget* w : std::initializer_list<QWidget*>{filesLabel_, fileList_, previewButton_})
    w->hide();
  convertButton_ = buttons->addButton(QStringLiteral("変換"), QDialogButtonBox::AcceptRole);
  convertButton_->setObjectName("ConvertButton");
  cancelButton_ = buttons->addButton(QStringLiteral("キャンセル"), QDialogButtonBox::RejectRole);
  cancelButton_->setObjectName("CancelButton");
  convertButton_->setDefault(true);
  connect(buttons, &QDialogButtonBox::accepted, this, &QDialog::accept);
  connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
  layout->addWidget(buttons);
  convertButton_->setFocus();
}

void ConfirmConvertDialog::setPreviewFiles(const TConvertPreview& preview) {
  rules_ = preview.Rules;
  files_ = preview.Sources;
  for (const TBatchItem& item : preview.Failed) files_.push_back(item.Source);
  fileList_->clear();
  for (const std::filesystem::path& file : files_) {
    auto* item = new QListWidgetItem(QPath(file.filename()), fileList_);
    item->setToolTip(QDir::toNativeSeparators(QPath(file)));
  }
  if (!files_.empty()) fileList_->setCurrentRow(0);
  for (QWidget* w : std::initializer_list<QWidget*>{filesLabel_, fileList_, previewButton_})
    w->setVisible(!files_.empty());
}

void ConfirmConvertDialog::openPreview(int row) {
  if (row < 0) row = fileList_->currentRow();
  if (row < 0 || size_t(row) >= files_.size()) return;
  fileList_->setCurrentRow(row);
  // One window, beside the confirmation, showing the file chosen last.
  if (!previewWindow_) {
    previewWindow_ = new PreviewWindow(rules_, this);
    previewWindow_->setAttribute(Qt::WA_DeleteOnClose);
  }
  previewWindow_->showFile(QPath(files_[size_t(row)]));
  previewWindow_->show();
  previewWindow_->raise();
}

}  // namespace zumelto
