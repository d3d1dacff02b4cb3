#include "core/scan/RuntimePaths.hpp"

#include <QApplication>
#include <QMainWindow>

int main(int argc, char** argv)
{
    QApplication app(argc, argv);
    QApplication::setOrganizationName("Quorvane");
    QApplication::setApplicationName("Quorvane");
    app.setProperty("bundleIdentifier", QString::fromLatin1(qv::RuntimePaths::kBundleIdentifier));
    qv::RuntimePaths::preferenceMigration();

    QMainWindow window;
    window.setWindowTitle("Quorvane");
    window.setMinimumSize(1024, 640);
    window.resize(1280, 800);
    window.show();
    return app.exec();
}
