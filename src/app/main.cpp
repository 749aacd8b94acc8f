// zumelto: the desktop program.
#include <QApplication>

#include "app/appdialogs.h"
#include "app/mainwindow.h"
#include "app/qtstr.h"
#include "convert/locations.h"

int main(int argc, char** argv) {
  QApplication app(argc, argv);
  QApplication::setApplicationName(QStringLiteral("zumelto"));
  const zumelto::TAppPaths paths =
      zumelto::DecideAppPaths(zumelto::PathOf(QApplication::applicationFilePath()));
  zumelto::AppDialogs dialogs;
  zumelto::TForm1 window(paths, dialogs);
  window.Start();
  window.show();
  return QApplication::exec();
}
