/*
 * Runs the file-name search against a small shell script in place of the real tool and checks what
 * comes back. A test builds a Tree of files on disk and a FakeLocate whose output it prepares,
 * then hands the script's path to a LocateNameSearch and searches. The script records its
 * arguments, so the command line can be checked as well as the hits. Printed paths count as
 * candidates: they are compared again with the name, the scope and the disk before they become
 * hits. The last test skips the script and runs the built expression through the POSIX regex
 * functions.
 */
#include "core/search/LocateNameSearch.hpp"

#include "core/foundation/Cancellation.hpp"
#include "support/TestSupport.hpp"

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <clocale>
#include <regex.h>

using qv::LocateNameSearch;
using qv::NameSearchRequest;
using qv::SearchScope;

namespace {

// A stand-in for plocate: records its arguments one per line, prints the
// prepared output file and exits with the prepared status and message.
struct FakeLocate {
    QTemporaryDir temp;
    QString tool;
    QString argsFile;
    QString outputFile;

    // The two file paths are written into the script's text, so they must be set before the body
    // is built. The script copies the output file when it runs, not when it is written, so
    // prints() may be called after construction.
    explicit FakeLocate(int status = 0, const QString& message = {})
    {
        argsFile = temp.filePath("args.txt");
        outputFile = temp.filePath("output.bin");
        // An empty file is put in place so that a test without prints() gets no output. If it were
        // absent, cat would write its own complaint to the error stream, and the no-match test
        // depends on that stream being silent.
        qvtest::writeFile(outputFile, {});
        QString body = QStringLiteral("for a in \"$@\"; do printf '%s\\n' \"$a\"; done > '%1'\ncat '%2'\n")
                           .arg(argsFile, outputFile);
        if (!message.isEmpty()) {
            // The message sits between single quotes in the script, so it must not contain one
            // itself.
            body += QStringLiteral("echo '%1' >&2\n").arg(message);
        }
        // The exit line comes last so that the prepared status, and not that of cat or echo, is
        // what the search sees.
        body += QStringLiteral("exit %1").arg(status);
        tool = qvtest::writeScript(temp.filePath("bin/plocate"), body);
    }

    // Ends each path with a zero byte, the separator that the --null option asks for. It returns
    // void because ASSERT_TRUE needs that, and a failure there leaves this helper but not the
    // calling test.
    void prints(const QStringList& paths)
    {
        QByteArray bytes;
        for (const QString& path : paths) {
            bytes += QFile::encodeName(path) + '\0';
        }
        ASSERT_TRUE(qvtest::writeFile(outputFile, bytes));
    }

    // Reads back what the script recorded. An empty list means the tool did not run or got no
    // arguments; an argument holding a line break would come back as several.
    QStringList arguments() const
    {
        QFile file(argsFile);
        if (!file.open(QIODevice::ReadOnly)) {
            return {};
        }
        return QString::fromUtf8(file.readAll()).split(QLatin1Char('\n'), Qt::SkipEmptyParts);
    }
};

QStringList paths(const std::vector<qv::SearchHit>& hits)
{
    QStringList out;
    for (const auto& hit : hits) {
        out << hit.path;
    }
    return out;
}

// Files whose sizes are far apart, so ranking by size has one right order: 500000 outside the home
// folder, then 300000 and 1000 inside it. The folder with the matching name holds 900000 bytes,
// which would put it first if its contents were counted.
struct Tree {
    QTemporaryDir temp;
    QString home;
    QString outside;

    Tree()
    {
        home = temp.filePath("home");
        outside = temp.filePath("elsewhere");
        qvtest::writeFile(home + "/Café big.mov", QByteArray(300000, 'v'));
        qvtest::writeFile(home + "/docs/cafe small.txt", QByteArray(1000, 't'));
        QDir().mkpath(home + "/CAFE folder");
        qvtest::writeFile(home + "/CAFE folder/inside.bin", QByteArray(900000, 'i'));
        qvtest::writeFile(home + "/unrelated.txt", "x");
        qvtest::writeFile(outside + "/cafe outside.bin", QByteArray(500000, 'o'));
    }
};

} // namespace

TEST(LocateNameSearch, ChecksEveryPrintedPathAndRanksBySize)
{
    Tree tree;
    FakeLocate locate;
    // The small file is printed before the big one, so the expected order can't come from the
    // tool's own order.
    locate.prints({tree.home + "/docs/cafe small.txt", tree.home + "/Café big.mov", tree.home + "/CAFE folder",
                   tree.home + "/unrelated.txt",          // the tool's match is checked again
                   tree.home + "/cafe-deleted-since.txt", // gone since the database was built
                   tree.outside + "/cafe outside.bin", tree.home + "/docs"});
    LocateNameSearch engine(locate.tool);

    // Seven paths are printed and three remain. The unrelated file and docs fail the name check,
    // the deleted one is no longer on disk, and the one outside lies beyond the home folder.
    const auto home = engine.search({"cafe", SearchScope::home, tree.home, 300}, {});
    EXPECT_EQ(paths(home), (QStringList{tree.home + "/Café big.mov", tree.home + "/docs/cafe small.txt",
                                        tree.home + "/CAFE folder"}));
    ASSERT_EQ(home.size(), 3u);
    EXPECT_EQ(home[0].name, QStringLiteral("Café big.mov"));
    EXPECT_EQ(home[0].size, 300000);
    EXPECT_FALSE(home[0].isDirectory);
    EXPECT_TRUE(home[0].modified.has_value());
    EXPECT_FALSE(home[0].allocatedSize.has_value()) << "only a scan's measurement is carried";
    EXPECT_TRUE(home[2].isDirectory);
    EXPECT_EQ(home[2].size, 0) << "a folder's size is unknown to the locate database";

    // The limit of 2 has to be applied after ranking. Four paths match, and the two largest,
    // 500000 and 300000 bytes, are kept although the 1000-byte file was printed first.
    const auto everywhere = engine.search({"cafe", SearchScope::everywhere, tree.home, 2}, {});
    EXPECT_EQ(paths(everywhere), (QStringList{tree.outside + "/cafe outside.bin", tree.home + "/Café big.mov"}));
}

TEST(LocateNameSearch, QueryIsOneArgumentAfterTheOptions)
{
    Tree tree;
    FakeLocate locate;
    LocateNameSearch engine(locate.tool);
    // The text begins with a dash and holds shell syntax. It has to reach the tool as plain data,
    // neither read as an option nor run by a shell.
    const QString hostile = QStringLiteral("-e $(touch pwned); rm -rf ~");
    EXPECT_TRUE(engine.search({hostile, SearchScope::everywhere, tree.home, 300}, {}).empty());
    const QStringList args = locate.arguments();
    ASSERT_EQ(args.size(), 7);
    // The closing "--" ends the options, so whatever follows it is taken as the pattern even when
    // it starts with a dash.
    EXPECT_EQ(args.mid(0, 6), (QStringList{"--null", "--ignore-case", "--limit", "20000", "--regex", "--"}));
    EXPECT_EQ(args[6], LocateNameSearch::regularExpression(hostile, {}));
    // The touch command names a relative path, so a shell started by the search would have left
    // the file in the current folder.
    EXPECT_FALSE(QFile::exists(QDir::current().filePath("pwned")));
    EXPECT_TRUE(QDir(tree.home).exists());
}

TEST(LocateNameSearch, ExitStatusSeparatesNoMatchFromFailure)
{
    Tree tree;
    const NameSearchRequest request{"cafe", SearchScope::home, tree.home, 300};
    {
        // Status 1 has two meanings, told apart by the error stream: silent means that nothing
        // matched, while a message means that the tool failed.
        FakeLocate noMatch(1);
        EXPECT_TRUE(LocateNameSearch(noMatch.tool).search(request, {}).empty());
    }
    {
        FakeLocate broken(1, "plocate: /var/lib/plocate/plocate.db: No such file or directory");
        try {
            LocateNameSearch(broken.tool).search(request, {});
            FAIL() << "expected a failure";
        } catch (const qv::NameSearchError& error) {
            // The script's echo adds a line break to the message, and the expected text has none,
            // so the end must be trimmed.
            EXPECT_EQ(error.message(), QStringLiteral("The file-name search tool failed: plocate: "
                                                      "/var/lib/plocate/plocate.db: No such file or directory"));
        }
    }
    {
        // Status 2 is a failure even without a message.
        FakeLocate crashed(2);
        EXPECT_THROW(LocateNameSearch(crashed.tool).search(request, {}), qv::NameSearchError);
    }
    // A bare name has to fail even where a plocate is installed on the PATH, so the tool must be
    // given by its full path.
    EXPECT_THROW(LocateNameSearch(QStringLiteral("plocate")).search(request, {}), qv::NameSearchError);
    EXPECT_THROW(LocateNameSearch(tree.temp.filePath("no-such-tool")).search(request, {}), qv::NameSearchError);
}

TEST(LocateNameSearch, OutputBeyondTheCandidateBoundIsNotRead)
{
    Tree tree;
    FakeLocate locate;
    QStringList printed;
    // Fifty copies of one path fill the bound of 10 candidates, which leaves the big file as
    // record 51.
    for (int i = 0; i < 50; ++i) {
        printed << tree.home + "/docs/cafe small.txt";
    }
    printed << tree.home + "/Café big.mov";
    locate.prints(printed);
    LocateNameSearch engine(locate.tool, {10, 1 << 20, 30000});
    const auto hits = engine.search({"cafe", SearchScope::home, tree.home, 300}, {});
    // The script ignores --limit and prints all 51 records, so the search itself has to stop
    // reading. Had record 51 been read, it would be in the result, since it matches and lies in
    // the home folder.
    EXPECT_FALSE(paths(hits).contains(tree.home + "/Café big.mov"));
    EXPECT_EQ(locate.arguments().value(3), QStringLiteral("10"));
}

TEST(LocateNameSearch, StopKillsTheTool)
{
    Tree tree;
    QTemporaryDir temp;
    // With exec the shell becomes the sleep process, so killing the tool leaves no child behind
    // that keeps its output open.
    const QString tool = qvtest::writeScript(temp.filePath("plocate"), "exec sleep 600");
    std::stop_source stop;
    // The stop is requested before the search begins. A search that ignored it would wait ten
    // minutes for the tool.
    stop.request_stop();
    EXPECT_THROW(LocateNameSearch(tool).search({"cafe", SearchScope::home, tree.home, 300}, stop.get_token()),
                 qv::CancellationError);
}

TEST(LocateNameSearch, FindsTheFirstInstalledTool)
{
    QTemporaryDir temp;
    const QString notExecutable = temp.filePath("plocate");
    qvtest::writeFile(notExecutable, "#!/bin/sh\n");
    const QString locate = qvtest::writeScript(temp.filePath("locate"), "exit 0");
    // The first three candidates are passed over in turn: a bare name, a path with nothing there
    // and a file that can't be executed. The fourth is the first usable one.
    EXPECT_EQ(LocateNameSearch::findExecutable({"plocate", temp.filePath("missing"), notExecutable, locate}), locate);
    EXPECT_FALSE(LocateNameSearch::findExecutable({"locate", temp.filePath("missing")}).has_value());
    EXPECT_EQ(LocateNameSearch::defaultCandidates().first(), QStringLiteral("/usr/bin/plocate"));
}

// The expression handed to the tool must find every name the model's own
// rule accepts (accents, case, decomposed spellings) and only in scope.
TEST(LocateNameSearch, RegularExpressionFindsWhatTheNameRuleAccepts)
{
    const char* previous = std::setlocale(LC_ALL, nullptr);
    // The string returned by setlocale may be overwritten by the next call, so it is copied before
    // the locale changes.
    const std::string saved = previous ? previous : "C";
    // The regex functions read bytes by the current locale. Without UTF-8 here, an accented letter
    // would count as several characters.
    ASSERT_NE(std::setlocale(LC_ALL, "C.UTF-8"), nullptr);

    // One expression tried on one full path. Empty roots mean that no folder limits the match.
    struct Case {
        QString text;
        QStringList roots;
        QString path;
        bool matches;
    };
    const QStringList home{"/home/u"};
    // The scope cases fix where a root begins and ends: /home/u must not accept /home/user2, nor a
    // path that merely contains /home/u further in. The dot in /data/u.home is literal, so
    // /data/uxhome fails. A star stays within one path component, so "caf*menu" doesn't match
    // /x/caf/menu.
    const Case cases[] = {
        {"cafe", {}, "/srv/Café.txt", true},
        {"cafe", {}, "/srv/CAFE\u0301-x", true},
        {"CAFÉ", {}, "/srv/cafe", true},
        {"cafe", {}, "/srv/cafe-dir/other.txt", false},  // only the last component counts
        {"caf*menu", {}, "/x/Café weekly Menu.pdf", true},
        {"caf*menu", {}, "/x/caf/menu", false},
        {"r?port", {}, "/x/Report", true},
        {"a.b", {}, "/x/axb", false},
        {"a.b", {}, "/x/a.b", true},
        {"(x)|[y]", {}, "/x/(x)|[y].txt", true},
        {"-rf", {}, "/x/-rf notes", true},
        {"cafe", home, "/home/u/docs/cafe.txt", true},
        {"cafe", home, "/home/u/cafe", true},
        {"cafe", home, "/home/user2/cafe", false},
        {"cafe", home, "/srv/home/u/cafe", false},
        {"cafe", {"/home/u", "/data/u.home"}, "/data/u.home/cafe", true},
        {"cafe", {"/home/u", "/data/u.home"}, "/data/uxhome/cafe", false},
    };
    for (const Case& c : cases) {
        const QByteArray expression = LocateNameSearch::regularExpression(c.text, c.roots).toUtf8();
        regex_t compiled;
        // Extended syntax and ignored case correspond to the --regex and --ignore-case options
        // passed to the tool.
        ASSERT_EQ(regcomp(&compiled, expression.constData(), REG_EXTENDED | REG_NOSUB | REG_ICASE), 0)
            << expression.constData();
        const QByteArray subject = c.path.toUtf8();
        EXPECT_EQ(regexec(&compiled, subject.constData(), 0, nullptr, 0) == 0, c.matches)
            << c.text.toStdString() << " on " << c.path.toStdString() << " with " << expression.constData();
        regfree(&compiled);
    }
    std::setlocale(LC_ALL, saved.c_str());
}
