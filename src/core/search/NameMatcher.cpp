/*
 * Compares names with a typed text by folding both into UTF-32 strings in which the differences to
 * be ignored are gone. The constructor folds the text once, and each match folds the name by the
 * same rules, so the two foldings must stay in step. The search reading then walks a wildcard
 * pattern, while the literal reading looks for a substring and checks the character after it.
 * Plain ASCII names take shorter paths that skip the Unicode conversions.
 */
#include "core/search/NameMatcher.hpp"

#include <QChar>
#include <QList>
#include <QTextBoundaryFinder>

#include <algorithm>

namespace qv {

namespace SearchText {

QString trimmed(const QString& text)
{
    return text.trimmed();
}

int characterCount(const QString& text)
{
    if (text.isEmpty()) {
        return 0;
    }
    QTextBoundaryFinder finder(QTextBoundaryFinder::Grapheme, text);
    int count = 0;
    // The finder starts at position 0, so each step lands on the end of one character: "e",
    // U+0301, "x" has boundaries at 2 and 3 and counts as 2.
    while (finder.toNextBoundary() != -1) {
        ++count;
    }
    return count;
}

bool isSearchable(const QString& text)
{
    // Wildcards count like other characters, so "a*" is long enough, while "a " is trimmed to one
    // character and is not.
    return characterCount(trimmed(text)) >= kMinimumCharacters;
}

} // namespace SearchText

namespace {

bool globMatch(const std::u32string& pattern, const std::u32string& text)
{
    const size_t m = pattern.size();
    const size_t n = text.size();
    size_t p = 0;
    size_t s = 0;
    size_t star = std::u32string::npos;
    size_t mark = 0;
    while (s < n) {
        if (p < m && (pattern[p] == U'?' || pattern[p] == text[s])) {
            ++p;
            ++s;
        } else if (p < m && pattern[p] == U'*') {
            star = p++;
            mark = s;
        } else if (star != std::u32string::npos) {
            // On a mismatch the last star takes one more character and the pattern resumes right
            // after it. For "*ab*" on "aab", the first try fails at the second "a"; mark moves
            // from 0 to 1 and "ab" then matches from there. Going back to the last star is enough,
            // since a longer run for an earlier one would only leave less text for the rest.
            p = star + 1;
            s = ++mark;
        } else {
            return false;
        }
    }
    // A star may stand for nothing, so those left over when the text ends do not prevent a match.
    while (p < m && pattern[p] == U'*') {
        ++p;
    }
    return p == m;
}

} // namespace

NameMatcher::NameMatcher(const QString& text, Reading reading, const QLocale& locale)
    : reading_(reading), locale_(locale)
{
    if (reading_ == Reading::search) {
        // The outer stars turn a match of the whole name into "contains": "a?c" becomes "*a?c*".
        pattern_ = U"*" + fold(text) + U"*";
        return;
    }
    // literalFold() uses locale_, which the initialiser list has already set.
    needle_ = literalFold(text);
    asciiNeedle_ = std::all_of(needle_.begin(), needle_.end(), [](char32_t c) { return c < 0x80; });
    // Where "I" lower-cases to "ı", as in Turkish, the two strings differ and the shortcut stays
    // off, because lowering A to Z by arithmetic would give the wrong letter.
    asciiShortcut_ = locale_.toLower(QStringLiteral("ABCDEFGHIJKLMNOPQRSTUVWXYZ")) ==
                     QLatin1String("abcdefghijklmnopqrstuvwxyz");
}

std::u32string NameMatcher::fold(const QString& text)
{
    // Decomposing splits an accent from its letter so that the loop can drop it: "É" becomes "é",
    // then "e" and U+0301, then "e".
    const QString decomposed = text.toCaseFolded().normalized(QString::NormalizationForm_D);
    std::u32string out;
    out.reserve(size_t(decomposed.size()));
    for (char32_t c : decomposed.toUcs4()) {
        if (QChar::category(c) == QChar::Mark_NonSpacing) {
            continue;
        }
        out.push_back(c);
    }
    return out;
}

bool NameMatcher::matches(const QString& name) const
{
    if (reading_ == Reading::search) {
        return matchesFolded(fold(name));
    }
    // Must come before the comparisons: an empty literal text matches every name, in agreement
    // with matchesEverything().
    if (needle_.empty()) {
        return true;
    }
    if (asciiShortcut_) {
        const QChar* chars = name.constData();
        const qsizetype n = name.size();
        if (std::all_of(chars, chars + n, [](QChar c) { return c.unicode() < 0x80; })) {
            if (!asciiNeedle_) {
                return false; // a plain ASCII name folds to plain ASCII
            }
            const auto m = qsizetype(needle_.size());
            // The needle is already folded, so only the name's letters are lowered here. A needle
            // longer than the name never enters the loop. No check for a following accent is
            // needed, as ASCII has no combining marks.
            for (qsizetype start = 0; start + m <= n; ++start) {
                qsizetype k = 0;
                while (k < m) {
                    char16_t c = chars[start + k].unicode();
                    if (c >= u'A' && c <= u'Z') {
                        c = char16_t(c - u'A' + u'a');
                    }
                    if (char32_t(c) != needle_[size_t(k)]) {
                        break;
                    }
                    ++k;
                }
                if (k == m) {
                    return true;
                }
            }
            return false;
        }
    }
    return literalMatches(literalFold(name));
}

bool NameMatcher::matchesUtf8(const char* data, qsizetype size) const
{
    if (reading_ == Reading::literal) {
        return matches(QString::fromUtf8(data, size));
    }
    bool ascii = true;
    for (qsizetype i = 0; i < size; ++i) {
        // Where char is signed, a byte such as 0xC3 is negative and would pass for ASCII without
        // the cast.
        if (static_cast<unsigned char>(data[i]) >= 0x80) {
            ascii = false;
            break;
        }
    }
    if (!ascii) {
        return matches(QString::fromUtf8(data, size));
    }
    // In ASCII one byte is one character and nothing decomposes, so lowering A to Z gives the same
    // result as fold().
    std::u32string folded(size_t(size), U'\0');
    for (qsizetype i = 0; i < size; ++i) {
        const char c = data[i];
        folded[size_t(i)] = (c >= 'A' && c <= 'Z') ? char32_t(c - 'A' + 'a') : char32_t(c);
    }
    return matchesFolded(folded);
}

bool NameMatcher::matchesFolded(const std::u32string& name) const
{
    return globMatch(pattern_, name);
}

std::u32string NameMatcher::literalFold(QStringView text) const
{
    std::u32string out;
    out.reserve(size_t(text.size()));
    const qsizetype n = text.size();
    qsizetype i = 0;
    while (i < n) {
        // A run of text, up to the next escaped byte (a lone surrogate),
        // which Qt's conversions would turn into U+FFFD.
        qsizetype j = i;
        while (j < n) {
            const char16_t c = text[j].unicode();
            // A valid surrogate pair is one character and stays in the run; only an unpaired half
            // ends it.
            if (QChar::isHighSurrogate(c) && j + 1 < n && QChar::isLowSurrogate(text[j + 1].unicode())) {
                j += 2;
            } else if (QChar::isSurrogate(c)) {
                break;
            } else {
                ++j;
            }
        }
        if (j > i) {
            // Both spellings of "é" meet here: decomposing gives "e" and U+0301 for either, and
            // composing at the end gives U+00E9. Unlike fold(), this keeps the accents.
            const QString run = text.sliced(i, j - i).toString().normalized(QString::NormalizationForm_D);
            const QString folded = locale_.toLower(run).toCaseFolded().normalized(QString::NormalizationForm_C);
            for (char32_t c : folded.toUcs4()) {
                out.push_back(c);
            }
        }
        if (j < n) {
            // The unpaired half goes in with its own value. Stepping over it also ensures progress
            // when the run before it was empty.
            out.push_back(char32_t(text[j].unicode()));
            ++j;
        }
        i = j;
    }
    return out;
}

bool NameMatcher::literalMatches(const std::u32string& name) const
{
    // A match that ends inside a letter (a combining accent follows) is
    // another letter: "e" is not found in "e\u0323".
    for (size_t at = name.find(needle_); at != std::u32string::npos; at = name.find(needle_, at + 1)) {
        const size_t end = at + needle_.size();
        if (end == name.size()) {
            return true;
        }
        const auto category = QChar::category(name[end]);
        if (category != QChar::Mark_NonSpacing && category != QChar::Mark_SpacingCombining &&
            category != QChar::Mark_Enclosing) {
            return true;
        }
    }
    return false;
}

} // namespace qv
