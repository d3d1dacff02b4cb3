#pragma once
// The one name-match rule of every search engine: the name contains the
// typed text, ignoring letter case and diacritics. A "*" in the text stands
// for any run of characters and a "?" for one character, as in a file
// pattern.
//
//   NameMatcher m(SearchText::trimmed(typed));
//   m.matches("Café Menu.pdf");   // true for "cafe", "CAFÉ", "caf*menu"
//
// Folding: canonical decomposition, combining marks dropped, then Unicode
// case folding; names whose composed and decomposed spellings differ match
// alike. Immutable after construction, so one matcher may be used from any
// number of threads.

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
    // text: the trimmed query, wildcards included.
    explicit NameMatcher(const QString& text);

    bool matches(const QString& name) const;
    // The same for a UTF-8 name (avoids a QString for plain ASCII names).
    bool matchesUtf8(const char* data, qsizetype size) const;

    // The folded form of a text: decomposed, marks dropped, case folded.
    static std::u32string fold(const QString& text);

private:
    bool matchesFolded(const std::u32string& name) const;

    std::u32string pattern_;  // "*" + folded text + "*"
};

} // namespace qv
