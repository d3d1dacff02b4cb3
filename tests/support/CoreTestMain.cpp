/*
 * Runs the GoogleTest cases under a QCoreApplication, without a GUI, inside a sandbox environment
 * that is removed afterwards.
 */
#include "support/TestSupport.hpp"

#include "core/foundation/SQLiteProcess.hpp"

#include <QCoreApplication>
#include <QDir>
#include <QLocale>

#include <gtest/gtest.h>

int main(int argc, char** argv)
{
    qv::configureSQLiteForProcess(); // before the first connection
    const QString root = qvtest::installSandboxEnvironment();
    QLocale::setDefault(QLocale::c());
    QCoreApplication app(argc, argv);
    ::testing::InitGoogleTest(&argc, argv);
    qvtest::giveEachTestItsOwnHome();
    // Kept in rc so the sandbox is removed after failed tests too.
    const int rc = RUN_ALL_TESTS();
    qvtest::removeSandboxEnvironment(root);
    return rc;
}
