// The conversion's confirmation dialog.
#include "app/confirmdialog.h"

#include <QDialogButtonBox>
#include <QFontMetrics>
#include <QLabel>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QVBoxLayout>

#include "app/appdialogs.h"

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

  auto* buttons = new QDialogButtonBox(this);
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

}  // namespace zumelto
