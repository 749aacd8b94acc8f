// The program's contact with the user outside its own windows: message boxes, questions,
// the conversion's confirmation, the beep, the folder and file dialogs and the shell open. The
// windows call only this, so tests replace it.
#pragma once

#include <QString>

class QWidget;

namespace zumelto {

struct TConvertPreview;

inline constexpr char kAppTitle[] = "Zumelto";

class AppDialogs {
 public:
  virtual ~AppDialogs() = default;
  // Modal box titled "Zumelto" with one OK button.
  virtual void Message(QWidget* parent, const QString& text);
  // A modal box with the warning icon and one OK button, for a refusal: what the program
  // will not do as asked, and why.
  virtual void Warning(QWidget* parent, const QString& text);
  // A modal error box with one OK button.
  virtual void ErrorMessage(QWidget* parent, const QString& text);
  // A modal question with "はい" and "いいえ"; true for "はい".
  virtual bool Question(QWidget* parent, const QString& text);
  // The confirmation before a conversion: the summary of what it will do, the files of
  // preview (each can be previewed with its rules), "変換" and "キャンセル". True when the
  // user chose to convert.
  virtual bool ConfirmConvert(QWidget* parent, const QString& summary,
                              const TConvertPreview& preview);
  // The box that tells which program and version this is.
  virtual void About(QWidget* parent, const QString& text);
  virtual void Beep();
  // The platform's folder dialog; empty when the user cancels.
  virtual QString ChooseFolder(QWidget* parent, const QString& title, const QString& start);
  // The platform's dialog that names a file to save, starting at the path suggested and
  // offering the file types of filter; empty when the user cancels.
  virtual QString ChooseSaveFile(QWidget* parent, const QString& title, const QString& suggested,
                                 const QString& filter);
  // The platform's dialog that picks an existing file, starting in folder start and
  // offering the file types of filter; empty when the user cancels.
  virtual QString ChooseOpenFile(QWidget* parent, const QString& title, const QString& start,
                                 const QString& filter);
  // Hands a document to the program the desktop associates with it; false when that failed.
  virtual bool OpenDocument(const QString& path);
};

}  // namespace zumelto
