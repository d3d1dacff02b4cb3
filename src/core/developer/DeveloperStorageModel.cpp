/*
 * Turns review opportunities into the rows, filter choices and texts of the list. The main path is
 * findings(): inCategory picks the opportunities, itemsOf breaks each into items, the minimum size
 * drops the small ones, and the rows are sorted by size, name or owner. A row carries a
 * precomputed key while it is sorted, and the result leaves the key out. The remaining functions
 * map enum values to text and back, or build a line of text, and keep nothing between calls.
 */
#include "core/developer/DeveloperStorageModel.hpp"
#include "core/foundation/FileNameCodec.hpp"

#include "core/foundation/Formatters.hpp"

#include <QHash>
#include <QLocale>

#include <algorithm>

namespace qv::DeveloperStorageModel {

// Tests for equality and does not round: 1073741824 gives gb1, 1000000000 gives none, so a caller
// with an arbitrary number needs its own fallback.
std::optional<MinimumSize> minimumSize(qint64 bytes)
{
    for (MinimumSize minimum : kMinimumSizes) {
        if (qint64(minimum) == bytes) {
            return minimum;
        }
    }
    return std::nullopt;
}

QString label(MinimumSize minimum)
{
    switch (minimum) {
    case MinimumSize::any:
        return QStringLiteral("Any size");
    case MinimumSize::mb100:
        return QStringLiteral("≥ 100 MB");
    case MinimumSize::gb1:
        return QStringLiteral("≥ 1 GB");
    case MinimumSize::gb10:
        return QStringLiteral("≥ 10 GB");
    }
    // Reached only by a value cast from outside the enumerators. As the switch has no default, a
    // compiler can warn when a new enumerator lacks a case.
    return {};
}

QString rawValue(Sort sort)
{
    switch (sort) {
    case Sort::size:
        return QStringLiteral("Size");
    case Sort::name:
        return QStringLiteral("Name");
    case Sort::owner:
        return QStringLiteral("Owner");
    }
    return {};
}

// Inverts rawValue by trying each entry of kSorts, so the texts are written down once. The match
// is case-sensitive: "Size" is found, "size" is not. An enumerator left out of kSorts would not be
// found.
std::optional<Sort> sort(const QString& raw)
{
    for (Sort s : kSorts) {
        if (rawValue(s) == raw) {
            return s;
        }
    }
    return std::nullopt;
}

bool isDeveloperCategory(DeveloperCategory category)
{
    return category != DeveloperCategory::personal && category != DeveloperCategory::media;
}

namespace {

// The developer test comes first, so asking for personal or media by name still matches nothing.
bool inCategory(const QuickWin& win, const std::optional<DeveloperCategory>& category)
{
    return isDeveloperCategory(win.category) && (!category || win.category == *category);
}

// Items already present are used as they are; otherwise each path becomes an item named after its
// last segment. A lone path takes the whole of win.size, while for several paths the total cannot
// be split and each gets 0.
std::vector<QuickWinItem> itemsOf(const QuickWin& win)
{
    if (!win.items.empty()) {
        return win.items;
    }
    std::vector<QuickWinItem> items;
    const bool single = win.paths.size() == 1;
    for (const QString& path : win.paths) {
        items.push_back(QuickWinItem{path, path.section(QLatin1Char('/'), -1), single ? win.size : 0, 0, !single, 0,
                                     std::nullopt});
    }
    return items;
}

// Names as a file browser orders them: case-insensitive, locale-aware, runs
// of digits by their value. QCollator's numeric mode needs ICU, which a Qt
// build may lack, so the digit runs are handled here.
int naturalCompare(const QString& a, const QString& b)
{
    // The two positions move independently, since matching runs may differ in length. Each pass
    // takes one run from both sides, digits against digits or else text up to the next digit.
    // "file9" and "file10" tie on "file"; then one digit against two puts "file9" first.
    qsizetype i = 0;
    qsizetype j = 0;
    while (i < a.size() && j < b.size()) {
        const bool digitA = a.at(i).isDigit();
        const bool digitB = b.at(j).isDigit();
        if (digitA && digitB) {
            qsizetype endA = i;
            qsizetype endB = j;
            while (endA < a.size() && a.at(endA).isDigit()) {
                ++endA;
            }
            while (endB < b.size() && b.at(endB).isDigit()) {
                ++endB;
            }
            // Skips leading zeros but keeps the last digit, so "000" becomes "0" and not an empty
            // run. "007" and "7" compare equal, which is why callers need a further tie-break.
            qsizetype startA = i;
            qsizetype startB = j;
            while (startA + 1 < endA && a.at(startA) == QLatin1Char('0')) {
                ++startA;
            }
            while (startB + 1 < endB && b.at(startB) == QLatin1Char('0')) {
                ++startB;
            }
            // Without leading zeros the longer number is the larger one, and equal lengths can be
            // compared as text. Nothing is converted to an integer, so a very long run of digits
            // cannot overflow.
            const qsizetype lengthA = endA - startA;
            const qsizetype lengthB = endB - startB;
            if (lengthA != lengthB) {
                return lengthA < lengthB ? -1 : 1;
            }
            if (const int order = QStringView(a).mid(startA, lengthA).compare(QStringView(b).mid(startB, lengthB));
                order != 0) {
                return order;
            }
            i = endA;
            j = endB;
            continue;
        }
        // When just one side stands at a digit, its text part is empty and sorts before the
        // other's text: "1a" comes before "a1".
        qsizetype endA = i;
        qsizetype endB = j;
        while (endA < a.size() && !a.at(endA).isDigit()) {
            ++endA;
        }
        while (endB < b.size() && !b.at(endB).isDigit()) {
            ++endB;
        }
        const QString partA = a.mid(i, endA - i).toCaseFolded();
        const QString partB = b.mid(j, endB - j).toCaseFolded();
        if (const int order = QString::localeAwareCompare(partA, partB); order != 0) {
            return order;
        }
        i = endA;
        j = endB;
    }
    // Everything up to here was equal, so the string with something left comes later, as "photo2"
    // after "photo".
    if (i < a.size()) {
        return 1;
    }
    return j < b.size() ? -1 : 0;
}

struct Row {
    DeveloperFinding finding;
    // The id, normalised and in UTF-8, whose byte order is code-point order.
    QByteArray key;
};

} // namespace

std::vector<DeveloperFinding> findings(const std::vector<QuickWin>& inventory, const std::vector<QuickWin>& visible,
                                       const std::vector<HiddenRecommendation>& hidden,
                                       std::optional<DeveloperCategory> category, MinimumSize minimum, Sort sortBy,
                                       bool showHidden)
{
    // The enumerator's value is the byte count itself. The bound is inclusive: an item of exactly
    // 104857600 bytes passes mb100.
    const qint64 floor = qint64(minimum);
    std::vector<Row> rows;
    const auto add = [&](const QuickWin& win, const QuickWinItem& item,
                         std::optional<RecommendationPreference> hiddenBy) {
        DeveloperFinding finding{win, item, std::move(hiddenBy)};
        // Has to be built before the finding is moved into the row. Building it once here also
        // spares the sort from normalising on each comparison.
        QByteArray key = finding.id().normalized(QString::NormalizationForm_C).toUtf8();
        rows.push_back(Row{std::move(finding), std::move(key)});
    };
    for (const QuickWin& win : visible) {
        if (!inCategory(win, category)) {
            continue;
        }
        for (const QuickWinItem& item : itemsOf(win)) {
            if (item.allocatedSize >= floor) {
                add(win, item, std::nullopt);
            }
        }
    }
    if (showHidden) {
        // Holds pointers into `inventory`, which stays unchanged during the call. Without the
        // contains test, insert would replace the earlier entry and the last opportunity of a rule
        // would stand for it.
        QHash<QString, const QuickWin*> byRule;
        for (const QuickWin& win : inventory) {
            if (!byRule.contains(win.ruleID)) {
                byRule.insert(win.ruleID, &win);
            }
        }
        for (const HiddenRecommendation& entry : hidden) {
            // A rule that the inventory lacks yields a null pointer, and its hidden entry is
            // skipped because a row needs an opportunity.
            const QuickWin* win = byRule.value(entry.ruleID);
            if (!win || !inCategory(*win, category) || entry.item.allocatedSize < floor) {
                continue;
            }
            add(*win, entry.item, entry.preference);
        }
    }

    // Strict weak orders throughout: every tie ends at the key, and two
    // owners the collation calls equal are told apart by their raw text.
    const auto bySize = [](const Row& a, const Row& b) {
        if (a.finding.item.allocatedSize != b.finding.item.allocatedSize) {
            return a.finding.item.allocatedSize > b.finding.item.allocatedSize;
        }
        return a.key < b.key;
    };
    std::stable_sort(rows.begin(), rows.end(), [&](const Row& a, const Row& b) {
        switch (sortBy) {
        case Sort::size:
            return bySize(a, b);
        case Sort::name: {
            const int order = naturalCompare(a.finding.item.name, b.finding.item.name);
            return order != 0 ? order < 0 : a.key < b.key;
        }
        // Rows of one owner stay together, largest first. Owners such as "Tool 07" and "Tool 7"
        // tie in naturalCompare; falling back to size there would mix their rows, so the raw text
        // decides.
        case Sort::owner: {
            const QString& ownerA = a.finding.win.owner;
            const QString& ownerB = b.finding.win.owner;
            if (ownerA == ownerB) {
                return bySize(a, b);
            }
            const int order = naturalCompare(ownerA, ownerB);
            return order != 0 ? order < 0 : ownerA < ownerB;
        }
        }
        return false;
    });
    std::vector<DeveloperFinding> out;
    out.reserve(rows.size());
    for (Row& row : rows) {
        out.push_back(std::move(row.finding));
    }
    return out;
}

// Walks the category table and not the opportunities, so the result follows the table's order and
// a category shared by many opportunities is added once per table entry.
std::vector<DeveloperCategory> categories(const std::vector<QuickWin>& wins)
{
    std::vector<DeveloperCategory> out;
    for (DeveloperCategory category : DeveloperCategories::all) {
        if (!isDeveloperCategory(category)) {
            continue;
        }
        if (std::any_of(wins.begin(), wins.end(), [&](const QuickWin& w) { return w.category == category; })) {
            out.push_back(category);
        }
    }
    return out;
}

QString coverageText(const ScanResult& scan, const std::optional<QDateTime>& viewingSavedScanFrom)
{
    const QString dot = QStringLiteral(" · ");
    QStringList parts;
    // A scan without a root still gets this part, with an empty name.
    parts << QStringLiteral("Scan of ") + (scan.root ? FileNameCodec::displayable(scan.root->name) : QString()) + dot +
                 DateFormat::abbreviated(scan.finishedAt, true);
    if (viewingSavedScanFrom) {
        parts << QStringLiteral("saved results from ") + DateFormat::abbreviated(*viewingSavedScanFrom, false) +
                     QStringLiteral("; files may have changed");
    }
    parts << (scan.indexPath ? QStringLiteral("across every indexed item") : QStringLiteral("from loaded items only"));
    if (scan.summaryOnly) {
        parts << QStringLiteral("low-storage summary: deep items may be missing");
    }
    // Links, FIFOs and sockets are never measured by any scan: only what
    // this one could not read or measure makes its figures incomplete.
    if (scan.unmeasuredCount() > 0) {
        parts << CountFormat::counted(scan.unmeasuredCount(), QStringLiteral("location could not be read"),
                                      QStringLiteral("locations could not be read"));
    }
    parts << QStringLiteral("sizes are measured allocation, not promised savings, and categories can overlap");
    return parts.join(dot);
}

// The time limit is tested before the scope, so a snoozed category reads "Snoozed until" and not
// "Category ignored". The same order holds in hiddenStatus; change both together, or the row and
// the controls disagree.
QString hiddenLabel(const RecommendationPreference& preference)
{
    if (preference.until) {
        return QStringLiteral("Snoozed until ") + DateFormat::abbreviated(*preference.until, true);
    }
    return preference.scope == RecommendationPreference::Scope::category ? QStringLiteral("Category ignored")
                                                                         : QStringLiteral("Ignored");
}

QString hiddenStatus(const RecommendationPreference& preference)
{
    if (preference.until) {
        return QStringLiteral("Snoozed until ") + DateFormat::abbreviated(*preference.until, true);
    }
    return preference.scope == RecommendationPreference::Scope::category ? QStringLiteral("This category is ignored")
                                                                         : QStringLiteral("This item is ignored");
}

QString countText(qint64 total)
{
    return CountFormat::counted(total, QStringLiteral("finding"), QStringLiteral("findings"));
}

// One step is capped at kPageSize: of 450 findings, 200 shown offers 200 more and 400 shown offers
// 50. The lower bound turns a `shown` above `total` into 0.
qint64 moreCount(qint64 total, qint64 shown) { return std::clamp<qint64>(total - shown, 0, kPageSize); }

} // namespace qv::DeveloperStorageModel
