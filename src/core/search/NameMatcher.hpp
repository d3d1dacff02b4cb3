#pragma once
// The one name-match rule: the name contains the typed text, ignoring letter
// case, where the composed and decomposed spellings of a name are the same
// text. Two readings of the text share it:
//
// - search (the name search): a "*" stands for any run of characters and a
//   "?" for one character, as in a file pattern, and accents are ignored;
// - literal (the charts' name filter): the text is used exactly as typed (no
//   wildcard, nothing trimmed), letters that differ only by an accent are
//   different letters, and case follows the user's locale (a Turkish "I"
//   is the capital of "ı").
//
//   NameMatcher m(SearchText::trimmed(typed));
//   m.matches("Café Menu.pdf");   // true for "cafe", "CAFÉ", "caf*menu"
//   NameMatcher f(typed, NameMatcher::Reading::literal);
//   f.matches("Café Menu.pdf");   // true for "CAFÉ" and "cafe\u0301", not "cafe"
//
// Folding: Unicode case folding (after the locale's lower case, literal
// reading) with canonical decomposition, combining marks dropped (search) or
// composed again (literal). Bytes of a file name that are not UTF-8 (held as
// U+DC80..U+DCFF) stay themselves. Immutable after construction, so one
// matcher may be used from any number of threads.

#include <QLocale>
#include <QString>

#include <string>

namespace qv {

namespace SearchText {
// The text with white space and line breaks removed at both ends.
QString trimmed(const QString& text);
// Characters as the user sees them (grapheme clusters).
int characterCount(const QString& text);
// The shortest trimmed text that starts a search.
inline constexpr int kMinimumCharacters = 2;
// True when the trimmed text is long enough to search for.
bool isSearchable(const QString& text);
} // namespace SearchText

class NameMatcher {
public:
    enum class Reading { search, literal };

    // text: the trimmed query, wildcards included (search), or the text as
    // typed (literal). locale: whose case rules the literal reading follows.
    explicit NameMatcher(const QString& text, Reading reading = Reading::search, const QLocale& locale = QLocale());

    bool matches(const QString& name) const;
    // The same for a UTF-8 name (avoids a QString for plain ASCII names).
    bool matchesUtf8(const char* data, qsizetype size) const;
    // True when every name matches: an empty literal text.
    bool matchesEverything() const { return reading_ == Reading::literal && needle_.empty(); }

    // The folded form of a text for the search reading: decomposed, marks
    // dropped, case folded.
    static std::u32string fold(const QString& text);

private:
    bool matchesFolded(const std::u32string& name) const;
    std::u32string literalFold(QStringView text) const;
    bool literalMatches(const std::u32string& name) const;

    Reading reading_;
    QLocale locale_;
    std::u32string pattern_;  // search: "*" + folded text + "*"
    std::u32string needle_;   // literal: the folded text
    // Literal: a plain ASCII name is compared without folding it, as its
    // letters lower-case to plain ASCII in this locale.
    bool asciiShortcut_ = false;
    bool asciiNeedle_ = false;
};

} // namespace qv
