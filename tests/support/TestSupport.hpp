#pragma once
// Helpers shared by every test executable.
//
// Each test runs with HOME, the XDG folders (so the Trash and the data
// folder), the temporary folder ($TMPDIR, where QTemporaryDir makes its
// folders) and the user settings pointed at a fresh folder of its own,
// removed by its bytes when it ends: nothing a test does reaches the real
// user's files, no test sees what another left behind, in any order, and
// nothing stays in the system's temporary folder, whatever its names.

#include <QByteArray>
#include <QObject>
#include <QString>
#include <QStringList>
#include <QTemporaryDir>

#include <functional>
#include <optional>
#include <ostream>
#include <string>
#include <utility>
#include <vector>

// How GoogleTest prints a QString in a failure: as its text, quoted.
inline void PrintTo(const QString& text, std::ostream* os)
{
    *os << '"' << text.toStdString() << '"';
}

namespace qvtest {

// Points HOME, XDG_DATA_HOME, XDG_CONFIG_HOME, XDG_STATE_HOME, XDG_CACHE_HOME,
// XDG_RUNTIME_DIR and TMPDIR at folders below a new folder in the system's
// temporary folder, for what runs outside any test. Called once by the test
// mains before Qt starts; returns that folder, which the main removes with
// removeSandboxEnvironment when the tests are over.
QString installSandboxEnvironment();
void removeSandboxEnvironment(const QString& root);

// Removes a file or a folder and all it holds, by their exact bytes (names
// that are not UTF-8 included), also what a test left unreadable.
void removeTree(const QString& path);

// Makes every test start in a fresh sandbox of its own (as above) and removes
// it when the test ends. Called by the test mains after InitGoogleTest.
void giveEachTestItsOwnHome();

// The sandbox root of the running test (the fake HOME's parent).
QString sandboxRoot();

// Writes bytes to path, creating parent folders, by the path's exact bytes (a
// name decoded by FileNameCodec that is not UTF-8 included). Returns false on
// failure.
bool writeFile(const QString& path, const QByteArray& bytes);

// Creates a file of the given logical size without allocating it.
bool makeSparseFile(const QString& path, qint64 size);

// Waits (spinning the Qt event loop) until pred is true or timeoutMs passes.
bool waitUntil(const std::function<bool()>& pred, int timeoutMs = 10000);

// Waits (spinning the event loop) until every result that background work
// hands to owner through whenFinished has arrived and been applied or
// dropped, the results of work those results started included; false when
// work still runs after timeoutMs. It shows that a late result changed
// nothing: by the time this returns, the result has come back.
bool settled(const QObject& owner, int timeoutMs = 30000);

// A table case's name as a test's name: each run of characters other than
// ASCII letters and digits becomes "_".
std::string caseName(const char* name);

// Writes an executable shell script (a fake outside tool) and returns its path.
QString writeScript(const QString& path, const QString& body);

// While it lives, every open of the given paths through QuietOpen fails with
// EACCES, as for folders this user may not list (the tests run as root, who
// may read anything). One at a time.
class RefusedOpens {
public:
    explicit RefusedOpens(const QStringList& paths);
    ~RefusedOpens();
    RefusedOpens(const RefusedOpens&) = delete;
    RefusedOpens& operator=(const RefusedOpens&) = delete;
};

// A home of the test's own: while it lives, HOME and the XDG data, config,
// state and cache folders point below a new temporary folder (so the Trash
// and the data folder are its own too); the old values come back after.
class ScopedHome {
public:
    ScopedHome();
    ~ScopedHome();
    ScopedHome(const ScopedHome&) = delete;
    ScopedHome& operator=(const ScopedHome&) = delete;

    bool isValid() const { return dir_.isValid(); }
    QString home() const { return dir_.path() + "/home"; }
    QString dataHome() const { return home() + "/.local/share"; }
    QString configHome() const { return home() + "/.config"; }

private:
    QTemporaryDir dir_;
    std::vector<std::pair<QByteArray, std::optional<QByteArray>>> saved_;
};

} // namespace qvtest
