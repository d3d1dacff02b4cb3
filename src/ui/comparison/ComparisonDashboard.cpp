/*
 * Lays out one finished comparison as a column of labels, filter buttons and folder rows, all
 * inside the constructor. The widget keeps no copy of the data and has no way to update: the
 * selected kind comes in as an argument, a click goes out through the select callback, and showing
 * a new choice takes a new dashboard. ComparisonText supplies the computed wording and picks the
 * rows, while the code here decides colours, order and wrapping.
 */
#include "ui/comparison/ComparisonDashboard.hpp"

#include "core/comparison/ComparisonText.hpp"
#include "ui/theme/AdaptiveGridLayout.hpp"
#include "ui/theme/Labels.hpp"
#include "ui/theme/PlainText.hpp"
#include "ui/theme/QVButton.hpp"
#include "ui/theme/Theme.hpp"
#include "ui/theme/ThemeEnvironment.hpp"

#include <QHBoxLayout>
#include <QLabel>
#include <QVBoxLayout>

namespace qv {

// The references are read during construction and not kept, so the caller's objects need to live
// no longer than this call. The select callback is copied into each button and must hold a
// callable target, since clicking with an empty std::function throws.
ComparisonDashboard::ComparisonDashboard(const SnapshotComparison& comparison, const ScanSnapshot& baseline,
                                         const ScanSnapshot& current, std::optional<FolderChangeKind> selectedKind,
                                         std::function<void(std::optional<FolderChangeKind>)> select, QWidget* parent)
    : QWidget(parent)
{
    namespace T = ComparisonText;
    const QFont caption = Fonts::system(11);
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 6, 0, 0);
    column->setSpacing(12);

    // A plain QWidget paints no background of its own, so this one-pixel line shows only because
    // autoFillBackground makes it paint its palette's Window colour.
    auto* rule = new QWidget(this);
    rule->setFixedHeight(1);
    rule->setAutoFillBackground(true);
    ThemeEnvironment::follow(rule, "qv.rule", [rule](const Theme& theme) {
        QPalette rulePalette = rule->palette();
        rulePalette.setColor(QPalette::Window, theme.line);
        rule->setPalette(rulePalette);
    });
    column->addWidget(rule);
    column->addWidget(plainLabel(QStringLiteral("What grew?"), Fonts::qvHeadline(), &Theme::ink, this));
    column->addWidget(plainLabel(T::datesLine(baseline.createdAt, current.createdAt), Fonts::qvCaption(), &Theme::muted, this));
    if (const QString note = T::notNewerNote(baseline.createdAt, current.createdAt); !note.isEmpty()) {
        column->addWidget(plainLabel(note, caption, &Theme::warn, this));
    }
    // Without a total the line drops to a small warning caption. With one, growth alone gets the
    // used colour: +5 is highlighted, while 0 and -5 stay in ink.
    if (comparison.totalChange) {
        column->addWidget(plainLabel(T::totalLine(comparison), Fonts::qvHeadline(),
                                     *comparison.totalChange > 0 ? &Theme::used : &Theme::ink, this));
    } else {
        column->addWidget(plainLabel(T::totalLine(comparison), caption, &Theme::warn, this));
    }
    column->addWidget(plainLabel(QStringLiteral("Folder totals include their subfolders and must not be added together. "
                                                "These are measured size changes, not estimates of recoverable space. "
                                                "Renamed or moved folders can appear as removed and added."),
                                 caption, &Theme::muted, this));

    // As many columns of at least 115 as fit, wrapping when narrow.
    auto* filters = new AdaptiveGridLayout(115, 8);
    // The first entry carries no kind and stands for the unfiltered list. It has to be an empty
    // optional, because that is the value passed to select to clear the filter.
    std::vector<std::pair<QString, std::optional<FolderChangeKind>>> buttons{{T::kindLabel(std::nullopt), std::nullopt}};
    for (FolderChangeKind kind : FolderChangeKinds::all) {
        buttons.emplace_back(T::filterLabel(kind, comparison), kind);
    }
    for (size_t i = 0; i < buttons.size(); ++i) {
        auto* button = new QVSecondaryButton(buttons[i].first, true, this);
        const std::optional<FolderChangeKind> kind = buttons[i].second;
        // Two empty optionals compare equal, so the unfiltered button is the one described as
        // selected when no kind is chosen.
        if (kind == selectedKind) {
            button->setAccessibleDescription(QStringLiteral("Selected"));
        }
        // The kind is captured by value because the buttons vector is gone once the constructor
        // returns. Clicking the kind already selected sends the same kind again; nothing here
        // toggles it off.
        connect(button, &QPushButton::clicked, this, [select, kind] { select(kind); });
        filters->addWidget(button);
    }
    column->addLayout(filters);
    column->addWidget(plainLabel(QStringLiteral("Showing: ") + T::kindLabel(selectedKind), caption, &Theme::muted, this));

    const std::vector<FolderDelta> rows = T::visibleRows(comparison, selectedKind);
    // With no rows this message stands in for the list, and the loop below adds nothing.
    if (rows.empty()) {
        column->addWidget(plainLabel(T::emptyMessage(comparison, selectedKind), Fonts::qvCaption(), &Theme::muted, this));
    }
    for (const FolderDelta& row : rows) {
        auto* line = new QHBoxLayout;
        line->setSpacing(12);
        auto* left = new QVBoxLayout;
        left->setSpacing(3);
        // At most two lines, broken anywhere in a long name, cut in the
        // middle past that; the whole path as tooltip.
        auto* path = new ElidingLabel(row.path, Fonts::qvCaption(), &Theme::ink, Qt::ElideMiddle, this);
        path->setObjectName(QStringLiteral("changePath"));
        path->setMaximumLines(2);
        path->setToolTip(PlainText::nameToolTip(row.path));
        copiesPathExactly(path, row.path);
        left->addWidget(path);
        left->addWidget(plainLabel(T::rowDetails(row), caption, &Theme::muted, this));
        // The text side takes the spare width and the amount gets none, so a long path is
        // shortened before the amount is.
        line->addLayout(left, 1);
        line->addSpacing(4);
        QFont amount = Fonts::system(12, QFont::DemiBold);
        amount.setStyleHint(QFont::Monospace);
        // Zero counts as not grown here: a delta of +1 takes the used colour, 0 and -1 take the
        // free colour. This differs from the total above, where a value that is not positive stays
        // in ink.
        auto* delta = plainLabel(T::signedBytes(row.delta), amount, row.delta > 0 ? &Theme::used : &Theme::free, this);
        delta->setWordWrap(false);
        line->addWidget(delta, 0, Qt::AlignTop);
        column->addLayout(line);
    }
    // Takes the same comparison and kind as visibleRows above; the two calls must stay in step, or
    // the note would describe a different list from the one shown.
    if (const QString note = T::overflowNote(comparison, selectedKind); !note.isEmpty()) {
        column->addWidget(plainLabel(note, caption, &Theme::muted, this));
    }
}

} // namespace qv
