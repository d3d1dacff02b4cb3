/*
 * Checks the rule that decides whether a typed text matches a file name, and the small value types
 * around it. The default reading ignores case and accents and treats * and ? as wildcards; the
 * literal reading counts accents, takes those signs as they are and follows a locale for case.
 * Most tests walk a table of inputs and expected answers, so a new rule is best pinned down by
 * adding a row. The rest cover when a text is long enough to search, what makes two hits equal and
 * how scopes turn into stored text and back.
 */
#include "core/search/NameMatcher.hpp"
#include "core/search/SearchHit.hpp"

#include <gtest/gtest.h>

#include <QSet>

using qv::NameMatcher;
namespace SearchText = qv::SearchText;

namespace {

// Both strings are UTF-8 and must be converted with fromUtf8 before use.
struct MatchCase {
    const char* query;
    const char* name;
    bool matches;
};

} // namespace

TEST(NameMatcher, IgnoresCaseAndDiacriticsAndHonoursWildcards)
{
    // A query may match anywhere in the name, but its parts must come in order: "caf*menu" fails
    // on a name where menu comes first. A question mark takes exactly one character. In
    // "Rport.txt" it would take the p, leaving "ort" where "port" is needed, so that row is false.
    const MatchCase cases[] = {
        {"cafe", "Café Menu.pdf", true},
        {"CAFÉ", "cafe-notes.txt", true},
        {"cafe", "Cafe\u0301 decomposed.txt", true},   // decomposed spelling
        {"café", "CAFE\u0301", true},
        {"naïve", "NAIVE plan", true},
        {"ÅNG", "angstrom.dat", true},
        {"report", "Annual REPORT 2024.docx", true},
        {"report", "repo.txt", false},
        {"caf*menu", "Café – weekly menu.pdf", true},
        {"caf*menu", "menu of a café", false},
        {"r?port", "Report.txt", true},
        {"r?port", "Rport.txt", false},
        {"a.b", "axb", false},                           // "." is literal, not a pattern
        {"a.b", "xa.bx", true},
        {"[ab]", "file[ab].txt", true},
        {"[ab]", "a", false},
        {"-rf", "notes -rf.txt", true},
        {"日本", "日本語.txt", true},
        {"ß", "Straße", true},
    };
    for (const MatchCase& c : cases) {
        const NameMatcher matcher(QString::fromUtf8(c.query));
        const QString name = QString::fromUtf8(c.name);
        EXPECT_EQ(matcher.matches(name), c.matches) << c.query << " vs " << c.name;
        const QByteArray utf8 = name.toUtf8();
        // The same name as raw UTF-8 with an explicit length must give the same answer as the
        // QString, so the two entry points can't drift apart.
        EXPECT_EQ(matcher.matchesUtf8(utf8.constData(), utf8.size()), c.matches) << c.query << " vs " << c.name;
    }
}

// The charts' reading of the same rule: the text as typed, case ignored as the
// locale has it, composed and decomposed spellings alike, accents counted.
TEST(NameMatcher, LiteralReadingKeepsAccentsAndReadsNoWildcards)
{
    const QLocale english(QLocale::English, QLocale::UnitedStates);
    const QLocale turkish(QLocale::Turkish, QLocale::Turkey);
    // A lone low surrogate, which is not a valid character by itself. The rows below need it to
    // match itself but not U+FFFD, the usual replacement sign, so a conversion that swaps one for
    // the other would break them.
    const QString escaped = QStringLiteral("proj-") + QChar(0xDCFF);
    // A match may not split a letter from its accent. "q" fails on q followed by a combining
    // accent, although the code unit is there, and succeeds once a second, bare q follows. The
    // Turkish rows show why the locale is part of a case: "ISPARTA" finds the dotless spelling in
    // Turkish and the dotted one in English.
    const struct {
        QString query;
        QString name;
        QLocale locale;
        bool matches;
    } cases[] = {
        {QStringLiteral("caf\u00e9"), QStringLiteral("Cafe\u0301 menu.pdf"), english, true}, // decomposed name
        {QStringLiteral("cafe\u0301"), QStringLiteral("CAF\u00c9"), english, true},         // decomposed query
        {QStringLiteral("CAF\u00c9"), QStringLiteral("caf\u00e9"), english, true},
        {QStringLiteral("cafe"), QStringLiteral("Caf\u00e9"), english, false},               // accent differs
        {QStringLiteral("cafe"), QStringLiteral("Cafe\u0301"), english, false},
        {QStringLiteral("caf\u00e9"), QStringLiteral("cafe"), english, false},
        {QStringLiteral("q"), QStringLiteral("q\u0301"), english, false},                    // no composed form
        {QStringLiteral("q"), QStringLiteral("q\u0301q"), english, true},
        {QStringLiteral("PHOTO"), QStringLiteral("my photo.jpg"), english, true},
        {QStringLiteral("photo "), QStringLiteral("photo.jpg"), english, false},              // nothing trimmed
        {QStringLiteral(" "), QStringLiteral("a b"), english, true},
        {QStringLiteral(" "), QStringLiteral("ab"), english, false},
        {QStringLiteral("*"), QStringLiteral("a*b"), english, true},                          // no wildcard
        {QStringLiteral("a*b"), QStringLiteral("axb"), english, false},
        {QStringLiteral("r?port"), QStringLiteral("report"), english, false},
        {QString(), QStringLiteral("anything"), english, true},
        {QStringLiteral("proj-"), escaped, english, true},                                   // a byte not UTF-8
        {escaped, escaped + QStringLiteral("/x"), english, true},
        {QStringLiteral("proj-\ufffd"), escaped, english, false},
        {QStringLiteral("\u03a3\u039f\u03a6"), QStringLiteral("\u03c3\u03bf\u03c6\u03af\u03b1"), english, true},
        // Turkish: "I" is the capital of dotless "ı", "İ" of "i".
        {QStringLiteral("ISPARTA"), QStringLiteral("\u0131sparta"), turkish, true},
        {QStringLiteral("ISPARTA"), QStringLiteral("isparta"), turkish, false},
        {QStringLiteral("istanbul"), QStringLiteral("\u0130STANBUL"), turkish, true},
        {QStringLiteral("ISPARTA"), QStringLiteral("isparta"), english, true},
    };
    for (const auto& c : cases) {
        const NameMatcher matcher(c.query, NameMatcher::Reading::literal, c.locale);
        EXPECT_EQ(matcher.matches(c.name), c.matches) << c.query.toStdString() << " vs " << c.name.toStdString()
                                                      << " in " << c.locale.name().toStdString();
    }
    // The empty text lets every name through. A single space doesn't, because the literal reading
    // trims nothing and looks for that space.
    EXPECT_TRUE(NameMatcher(QString(), NameMatcher::Reading::literal).matchesEverything());
    EXPECT_FALSE(NameMatcher(QStringLiteral(" "), NameMatcher::Reading::literal).matchesEverything());
}

TEST(SearchText, CountsWhatTheUserSeesAfterTrimming)
{
    struct Case {
        QString text;
        int characters;
        bool searchable;
    };
    // Characters are counted as a reader sees them, not as QChar units: the emoji row has four
    // units but counts as 1. Two characters are enough to search, and " a b " counts 3 because the
    // inner space stays.
    const Case cases[] = {
        {QString(), 0, false},
        {QStringLiteral("a"), 1, false},
        {QStringLiteral("  a\t"), 1, false},
        {QStringLiteral("\na\n"), 1, false},
        {QStringLiteral("  "), 0, false},
        {QStringLiteral("e\u0301"), 1, false},                       // one accented letter, two code points
        {QString::fromUtf8("\xF0\x9F\x91\x8D\xF0\x9F\x8F\xBD"), 1, false}, // one emoji with a skin tone
        {QStringLiteral("ab"), 2, true},
        {QStringLiteral(" a b "), 3, true},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(SearchText::characterCount(SearchText::trimmed(c.text)), c.characters) << c.text.toStdString();
        // The text is passed untrimmed here, so isSearchable has to ignore the outer spaces
        // itself: "  a\t" is four units long and still too short.
        EXPECT_EQ(SearchText::isSearchable(c.text), c.searchable) << c.text.toStdString();
    }
}

TEST(SearchHit, IdentityIsThePathWhileEqualityComparesEveryField)
{
    qv::SearchHit a;
    a.path = QStringLiteral("/home/u/a.txt");
    a.name = QStringLiteral("a.txt");
    a.size = 10;
    qv::SearchHit b = a;
    EXPECT_EQ(a, b);
    // Equal hits must have equal hashes, or a QSet could hold the same hit twice.
    EXPECT_EQ(qHash(a), qHash(b));
    b.modified = QDateTime::fromSecsSinceEpoch(0, Qt::UTC);
    EXPECT_NE(a, b);
    // A changed date makes the hits unequal, yet the id stays the same because the path did not
    // change.
    EXPECT_EQ(a.id(), b.id());
    // The copy is reset first, so the folder flag is the one difference tested next.
    b = a;
    b.isDirectory = true;
    EXPECT_NE(a, b);
    QSet<qv::SearchHit> set{a, a};
    EXPECT_EQ(set.size(), 1);
}

TEST(SearchScopes, RoundTripRawValuesInPickerOrder)
{
    // The size is asserted before indexing, since reading past the end would be undefined.
    ASSERT_EQ(qv::SearchScopes::all().size(), 2u);
    EXPECT_EQ(qv::SearchScopes::all()[0], qv::SearchScope::home);
    EXPECT_EQ(qv::SearchScopes::rawValue(qv::SearchScope::home), QStringLiteral("Home"));
    EXPECT_EQ(qv::SearchScopes::rawValue(qv::SearchScope::everywhere), QStringLiteral("This Computer"));
    for (qv::SearchScope scope : qv::SearchScopes::all()) {
        EXPECT_EQ(qv::SearchScopes::fromRawValue(qv::SearchScopes::rawValue(scope)), scope);
    }
    // Reading a raw value is exact: a different case or an empty string gives no scope instead of
    // falling back to a default.
    EXPECT_FALSE(qv::SearchScopes::fromRawValue(QStringLiteral("home")).has_value());
    EXPECT_FALSE(qv::SearchScopes::fromRawValue(QString()).has_value());
}
