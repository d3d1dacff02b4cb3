#include "core/search/NameMatcher.hpp"

#include <QChar>
#include <QList>
#include <QTextBoundaryFinder>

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
    while (finder.toNextBoundary() != -1) {
        ++count;
    }
    return count;
}

bool isSearchable(const QString& text)
{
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
            p = star + 1;
            s = ++mark;
        } else {
            return false;
        }
    }
    while (p < m && pattern[p] == U'*') {
        ++p;
    }
    return p == m;
}

} // namespace

NameMatcher::NameMatcher(const QString& text)
{
    pattern_ = U"*" + fold(text) + U"*";
}

std::u32string NameMatcher::fold(const QString& text)
{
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
    return matchesFolded(fold(name));
}

bool NameMatcher::matchesUtf8(const char* data, qsizetype size) const
{
    bool ascii = true;
    for (qsizetype i = 0; i < size; ++i) {
        if (static_cast<unsigned char>(data[i]) >= 0x80) {
            ascii = false;
            break;
        }
    }
    if (!ascii) {
        return matches(QString::fromUtf8(data, size));
    }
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

} // namespace qv
