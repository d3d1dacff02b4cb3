#include "core/foundation/RuntimePaths.hpp"
#include "core/foundation/SQLiteProcess.hpp"
#include "ui/shell/QuorvaneApp.hpp"

#include <QApplication>

int main(int argc, char** argv)
{
    qv::configureSQLiteForProcess(); // before the first connection
    QApplication app(argc, argv);
    qv::RuntimePaths::setApplicationIdentity();
    // One widget style everywhere, so the themes' palettes draw the same on
    // every desktop.
    QApplication::setStyle(QStringLiteral("Fusion"));
    // The tray icon keeps the application alive; quitting goes through the
    // quit guard (File ▸ Quit, or closing the main window).
    QApplication::setQuitOnLastWindowClosed(false);

    qv::QuorvaneApp quorvane;
    quorvane.start();
    return app.exec();
}
