/*
 * Builds the dialog's fixed widgets once in the constructor, then refills the rows, error line,
 * footer and button states in rebuild(). The buttons do not edit the rows: "Show Again" and "Reset
 * All…" only call the visibility store. The list catches up when the store reports a change or the
 * scan analyses report a new set of hidden suggestions, both of which run rebuild().
 */
#include "ui/opportunities/RecommendationManagerView.hpp"

#include "core/opportunities/RecommendationVisibilityStore.hpp"
#include "core/foundation/Formatters.hpp"
#include "core/state/AppState.hpp"
#include "ui/theme/PlainText.hpp"
#include "ui/theme/DestructiveConfirmation.hpp"
#include "ui/theme/Labels.hpp"
#include "ui/theme/LayoutItems.hpp"
#include "ui/theme/Theme.hpp"

#include <QHBoxLayout>
#include <QLabel>
#include <QLocale>
#include <QMessageBox>
#include <QPushButton>
#include <QScrollArea>
#include <QVBoxLayout>

namespace qv {

namespace {

// The default answer source for confirmReset. The wording says that no files change, because only
// the hiding choices are dropped.
bool askReset(QWidget* parent)
{
    return DestructiveConfirmation::ask({QStringLiteral("Show all hidden suggestions again?"),
                                         QStringLiteral("Show all hidden suggestions again?"),
                                         QStringLiteral("This does not change any files."),
                                         QStringLiteral("Reset Hidden Suggestions"), QMessageBox::Question},
                                        parent);
}

} // namespace

QString RecommendationManagerView::describe(const RecommendationPreference& preference)
{
    QString scope;
    // A category choice is worded by its volume alone: with a volumeUUID it covers one volume,
    // without one it covers every volume.
    if (preference.scope == RecommendationPreference::Scope::category) {
        scope = preference.volumeUUID ? QStringLiteral("Whole category, one volume")
                                      : QStringLiteral("Whole category, every volume");
    } else {
        // Either an inode or a volume is enough for "This item". Only when both are absent does
        // the text fall back to the path, as nothing but the path then identifies the entry.
        scope = (preference.inode || preference.volumeUUID)
                    ? QStringLiteral("This item")
                    : QStringLiteral("This path (identity unavailable when hidden)");
    }
    // The presence of a date tells a snooze from a lasting choice. An item with an inode, no date
    // and rule node.nodeModules gives "This item · ignored until restored · rule
    // node.nodeModules".
    const QString duration = preference.until
                                 ? QStringLiteral("snoozed until ") + DateFormat::abbreviated(*preference.until, true)
                                 : QStringLiteral("ignored until restored");
    return scope + QStringLiteral(" · ") + duration + QStringLiteral(" · rule ") + preference.ruleID;
}

RecommendationManagerView::RecommendationManagerView(AppState& state, QWidget* parent)
    : QDialog(parent), state_(state)
{
    // A public member rather than a direct call, so a test can put its own answer here after
    // construction; the click handler reads it at click time.
    confirmReset = &askReset;
    setWindowTitle(QStringLiteral("Hidden Suggestions"));
    setWindowModality(Qt::WindowModal);
    setMinimumSize(560, 420);
    resize(640, 520);

    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(24, 24, 24, 24);
    column->setSpacing(14);

    auto* header = new QHBoxLayout;
    header->addWidget(new ThemedLabel(QStringLiteral("Hidden Suggestions"), Fonts::system(17, QFont::Bold),
                                      &Theme::ink, this));
    header->addStretch(1);
    done_ = new QPushButton(QStringLiteral("Done"), this);
    // Push buttons in a QDialog are auto-default unless told otherwise, and Return would then
    // press one. All buttons of this dialog switch that off.
    done_->setAutoDefault(false);
    connect(done_, &QPushButton::clicked, this, &QDialog::accept);
    header->addWidget(done_);
    column->addLayout(header);

    column->addWidget(wrappingLabel(
        QStringLiteral("These choices hide suggestions only. Files, measured sizes, scan totals, indexes, scan "
                       "exclusions and cleanup protection are unchanged. An ignored item is shown again if it is "
                       "replaced, renamed, moved to another volume or can no longer be identified."),
        Fonts::system(12), &Theme::muted, this));

    error_ = wrappingLabel(QString(), Fonts::qvBody(), &Theme::warn, this);
    column->addWidget(error_);

    scroll_ = new QScrollArea(this);
    QScrollArea* scroll = scroll_;
    scroll->setFrameShape(QFrame::NoFrame);
    scroll->setWidgetResizable(true);
    scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    list_ = new QWidget(scroll);
    rows_ = new QVBoxLayout(list_);
    rows_->setContentsMargins(0, 0, 0, 0);
    rows_->setSpacing(10);
    // Keeps a few rows together at the top instead of spreading them over the height of the scroll
    // area.
    rows_->setAlignment(Qt::AlignTop);
    scroll->setWidget(list_);
    scroll->viewport()->setAutoFillBackground(false);
    list_->setAutoFillBackground(false);
    column->addWidget(scroll, 1);

    empty_ = new ThemedLabel(QStringLiteral("No suggestions are hidden."), Fonts::qvBody(), &Theme::muted, this);
    empty_->setAlignment(Qt::AlignCenter);
    // Has the same stretch as the scroll area. rebuild() shows exactly one of the two, so the
    // visible one takes the free height and the footer stays at the bottom.
    column->addWidget(empty_, 1);

    auto* footer = new QHBoxLayout;
    footer_ = new ThemedLabel(QString(), Fonts::qvCaption(), &Theme::muted, this);
    footer->addWidget(footer_);
    footer->addStretch(1);
    reset_ = new QPushButton(QStringLiteral("Reset All…"), this);
    reset_->setAutoDefault(false);
    connect(reset_, &QPushButton::clicked, this, [this] {
        // An empty confirmReset counts as a refusal, so nothing is reset without a positive
        // answer.
        if (confirmReset && confirmReset(this)) {
            state_.recommendations().restoreAll();
        }
    });
    footer->addWidget(reset_);
    column->addLayout(footer);

    // Two sources feed the view: the store decides which rows exist, the analyses decide the count
    // in the footer. Each can change without the other, so both are connected.
    connect(&state_.recommendations(), &RecommendationVisibilityStore::changed, this,
            &RecommendationManagerView::rebuild);
    connect(&state_.analyses(), &ScanAnalyses::hiddenRecommendationsChanged, this, &RecommendationManagerView::rebuild);
    rebuild();
}

void RecommendationManagerView::rebuild()
{
    RecommendationVisibilityStore& store = state_.recommendations();
    const QList<RecommendationPreference> active = store.activePreferences();
    const bool readOnly = store.isReadOnly();
    error_->setText(store.lastError().value_or(QString()));
    error_->setVisible(store.lastError().has_value());

    // Rows are not updated in place. The button list has to be emptied along with the layout, or
    // it would keep pointers to the former rows' buttons ahead of the new ones.
    discardLayoutItems(rows_);
    showAgain_.clear();
    for (const RecommendationPreference& preference : active) {
        rows_->addWidget(row(preference, readOnly));
    }
    scroll_->setVisible(!active.isEmpty());
    empty_->setVisible(active.isEmpty());

    // This counts the suggestions hidden in the current scan, not the rows above, so the two
    // numbers need not agree.
    footer_->setText(QString::number(state_.analyses().hiddenRecommendations().size()) +
                     QStringLiteral(" hidden in the current scan"));
    // Reset needs something to reset and a store that can be written. With a read-only store the
    // rows are still listed, but their buttons are disabled too.
    reset_->setEnabled(!active.isEmpty() && !readOnly);
}

QWidget* RecommendationManagerView::row(const RecommendationPreference& preference, bool readOnly)
{
    auto* row = new QWidget(list_);
    auto* line = new QHBoxLayout(row);
    line->setContentsMargins(0, 0, 0, 0);
    auto* texts = new QVBoxLayout;
    texts->setSpacing(3);
    texts->addWidget(wrappingLabel(PlainText::name(preference.label), Fonts::qvHeadline(), &Theme::ink, row));
    const QString description = describe(preference);
    texts->addWidget(wrappingLabel(description, Fonts::qvCaption(), &Theme::muted, row));
    QString accessible = preference.label + QStringLiteral(", ") + description;
    if (preference.path) {
        auto* path = wrappingLabel(PlainText::name(*preference.path), Fonts::qvCaption(), &Theme::muted, row);
        // The label shows the text prepared by PlainText, while the copy helper receives the
        // unaltered path.
        copiesPathExactly(path, *preference.path);
        // Caps the path at two lines so that a long one cannot stretch the row: with a line
        // spacing of 15 the limit is 30 pixels.
        path->setMaximumHeight(path->fontMetrics().lineSpacing() * 2);
        texts->addWidget(path);
        accessible += QStringLiteral(", ") + *preference.path;
    }
    line->addLayout(texts, 1);
    auto* show = new QPushButton(QStringLiteral("Show Again"), row);
    show->setAutoDefault(false);
    show->setEnabled(!readOnly);
    // The id is copied because preference refers to an element of a list local to rebuild(), which
    // is gone by the time the button is clicked.
    const QUuid id = preference.id;
    connect(show, &QPushButton::clicked, this, [this, id] { state_.recommendations().restore(id); });
    line->addWidget(show, 0, Qt::AlignTop);
    row->setAccessibleName(accessible);
    showAgain_ << show;
    return row;
}

// isHidden() reflects the explicit setVisible() call made in rebuild(), whereas isVisible() would
// also be false while the dialog itself is not on screen.
QString RecommendationManagerView::errorText() const { return error_->isHidden() ? QString() : error_->text(); }

QString RecommendationManagerView::footerText() const { return footer_->text(); }

bool RecommendationManagerView::showsEmptyText() const { return !empty_->isHidden(); }

} // namespace qv
