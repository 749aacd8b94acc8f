// zumelto: the desktop program.
#include <QApplication>
#include <QIcon>
#include <QLibraryInfo>
#include <QLocale>
#include <QTranslator>

#include "app/appdialogs.h"
#include "app/mainwindow.h"
#include "app/qtstr.h"
#include "convert/locations.h"
#include "util/memory.h"
#include "util/system.h"

int main(int argc, char** argv) {
  zumelto::KeepFreedMemory();
  zumelto::IgnoreFileSizeSignal();
  QApplication app(argc, argv);
  QApplication::setApplicationName(QStringLiteral("zumelto"));
  QApplication::setApplicationVersion(QStringLiteral(ZUMELTO_VERSION));
  // Lets the desktop match the window to the installed entry and icon.
  QGuiApplication::setDesktopFileName(QStringLiteral("zumelto"));
  QApplication::setWindowIcon(QIcon::fromTheme(QStringLiteral("zumelto")));
  // Qt's own dialogs and buttons in the user's language, where Qt has a translation.
  QTranslator qtTranslator;
  if (qtTranslator.load(QLocale::system(), QStringLiteral("qtbase"), QStringLiteral("_"),
                        QLibraryInfo::path(QLibraryInfo::TranslationsPath)))
    QApplication::installTranslator(&qtTranslator);
  const zumelto::TAppPaths paths =
      zumelto::DecideAppPaths(zumelto::PathOf(QApplication::applicationFilePath()));
  zumelto::AppDialogs dialogs;
  zumelto::MainWindow window(paths, dialogs);
  window.start();
  window.show();
  return QApplication::exec();
}
