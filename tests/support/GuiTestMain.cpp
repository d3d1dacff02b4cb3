/*
 * Runs the GoogleTest cases under a QApplication, so they can create widgets, inside a sandbox
 * environment removed afterwards.
 */
#include "support/TestSupport.hpp"

#include "core/foundation/SQLiteProcess.hpp"

#include <QApplication>
#include <QDir>
#include <QLocale>

#include <cstdlib>
#include <gtest/gtest.h>

int main(int argc, char** argv)
{
    qv::configureSQLiteForProcess(); // before the first connection
    const QString root = qvtest::installSandboxEnvironment();
    // QApplication picks its platform plugin when constructed, so this comes first; a platform the
    // caller set is kept.
    if (!std::getenv("QT_QPA_PLATFORM")) {
        ::setenv("QT_QPA_PLATFORM", "offscreen", 1);
    }
    QLocale::setDefault(QLocale::c());
    QApplication app(argc, argv);
    ::testing::InitGoogleTest(&argc, argv);
    qvtest::giveEachTestItsOwnHome();
    const int rc = RUN_ALL_TESTS();
    qvtest::removeSandboxEnvironment(root);
    return rc;
}
