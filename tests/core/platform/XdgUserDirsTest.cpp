// The user folders as user-dirs.dirs names them, with the English defaults
// for every folder it leaves out or names in a form that is not a path.

#include "core/foundation/FileNameCodec.hpp"
#include "core/platform/XdgUserDirs.hpp"

#include "support/TestSupport.hpp"

#include <gtest/gtest.h>

using namespace qv;

namespace {
const QString kHome = "/home/ana";

// Gives the eight default folders with some replaced by their position, 6 being Pictures. An empty
// path takes a folder out. The removal runs after all changes, as it would shift later positions:
// with 2 and 3 emptied, six folders remain.
QStringList defaultsWith(std::initializer_list<std::pair<int, QString>> changes)
{
    QStringList out = {kHome + "/Desktop", kHome + "/Downloads", kHome + "/Templates", kHome + "/Public",
                       kHome + "/Documents", kHome + "/Music", kHome + "/Pictures", kHome + "/Videos"};
    for (const auto& [index, path] : changes) {
        out[index] = path;
    }
    out.removeAll(QString());
    return out;
}
} // namespace

TEST(XdgUserDirs, ParsesTheFileAndKeepsDefaultsForTheRest)
{
    // Two kinds of odd value end differently. A folder that is the home folder itself counts as
    // turned off and leaves the list, while an unquoted or relative value is ignored and its
    // default stays.
    const struct {
        const char* name;
        QByteArray contents;
        QStringList expected;
    } cases[] = {
        {"no file", "", defaultsWith({})},
        {"a localized folder", "XDG_PICTURES_DIR=\"$HOME/Bilder\"\n", defaultsWith({{6, kHome + "/Bilder"}})},
        {"comments, spaces and a trailing slash",
         "# xdg-user-dirs\n  XDG_DESKTOP_DIR = \"$HOME/Schreibtisch/\"  \n", defaultsWith({{0, kHome + "/Schreibtisch"}})},
        {"an absolute folder", "XDG_DOWNLOAD_DIR=\"/data/dl\"\n", defaultsWith({{1, "/data/dl"}})},
        {"escaped characters", "XDG_MUSIC_DIR=\"$HOME/My \\\"Tunes\\\" \\$x\"\n",
         defaultsWith({{5, kHome + "/My \"Tunes\" $x"}})},
        {"turned off", "XDG_TEMPLATES_DIR=\"$HOME/\"\nXDG_PUBLICSHARE_DIR=\"$HOME\"\n",
         defaultsWith({{2, QString()}, {3, QString()}})},
        {"not a path keeps the default", "XDG_VIDEOS_DIR=Videos2\nXDG_MUSIC_DIR=\"relative/x\"\n", defaultsWith({})},
        {"the last line wins", "XDG_PICTURES_DIR=\"$HOME/A\"\nXDG_PICTURES_DIR=\"$HOME/B\"\n",
         defaultsWith({{6, kHome + "/B"}})},
        {"bytes that are not UTF-8", "XDG_PICTURES_DIR=\"$HOME/Fotos-\xff\"\n",
         defaultsWith({{6, kHome + "/" + FileNameCodec::decode(QByteArray("Fotos-\xff"))}})},
        {"an unknown key", "XDG_OTHER_DIR=\"$HOME/x\"\n", defaultsWith({})},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(XdgUserDirs::parse(c.contents, kHome), c.expected) << c.name;
    }
}

TEST(XdgUserDirs, ReadsTheFileInTheConfigFolder)
{
    qvtest::ScopedHome scoped;
    ASSERT_TRUE(scoped.isValid());
    // Position 6 is Pictures only as long as no earlier folder is turned off, which drops it from
    // the list. value() gives an empty string for a position out of range, so a short list fails
    // the check and does not crash.
    EXPECT_EQ(XdgUserDirs::folders(scoped.home(), scoped.configHome()).value(6), scoped.home() + "/Pictures");
    // The file is written between two reads of the same folder, so the second call has to read it
    // anew; a result kept from the first would fail.
    ASSERT_TRUE(qvtest::writeFile(scoped.configHome() + "/user-dirs.dirs", "XDG_PICTURES_DIR=\"$HOME/Bilder\"\n"));
    EXPECT_EQ(XdgUserDirs::folders(scoped.home(), scoped.configHome()).value(6), scoped.home() + "/Bilder");
    // This works because the test's config folder is the .config folder below its home, so the
    // file written above is found again.
    EXPECT_EQ(XdgUserDirs::folders(scoped.home(), QString()).value(6), scoped.home() + "/Bilder")
        << "an empty config folder means ~/.config";
}

TEST(XdgUserDirs, TheDocumentsFolderAsTheFileNamesIt)
{
    // A documents folder that is turned off gives the home folder itself and not an empty path, so
    // a caller always has a folder to use.
    const struct {
        const char* name;
        QByteArray contents; // empty: no file
        QString relative;    // below home; empty: home itself
    } cases[] = {
        {"no file", "", "Documents"},
        {"renamed", "XDG_DOCUMENTS_DIR=\"$HOME/Dokumente\"\n", "Dokumente"},
        {"turned off", "XDG_DOCUMENTS_DIR=\"$HOME\"\n", ""},
        {"another folder named only", "XDG_MUSIC_DIR=\"$HOME/Musik\"\n", "Documents"},
    };
    for (const auto& c : cases) {
        // Each case gets a home of its own, so the file of one case cannot change the next.
        qvtest::ScopedHome scoped;
        ASSERT_TRUE(scoped.isValid());
        if (!c.contents.isEmpty()) {
            ASSERT_TRUE(qvtest::writeFile(scoped.configHome() + "/user-dirs.dirs", c.contents));
        }
        const QString expected = c.relative.isEmpty() ? scoped.home() : scoped.home() + "/" + c.relative;
        EXPECT_EQ(XdgUserDirs::documents(scoped.home(), scoped.configHome()), expected) << c.name;
    }
}
