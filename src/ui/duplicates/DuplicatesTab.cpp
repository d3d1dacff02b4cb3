/*
 * Presents groups of identical files and lets the user choose which copy stays and stage the
 * others. The tab holds no results of its own: rebuild() reads the scan, the groups, the keepers
 * and the cleanup queue from AppState and makes the content anew, one groupCard() per group.
 * Presses go back to AppState, and its change signals request the next rebuild through
 * rebuildLater_. Only the scroll position is kept here from one rebuild to the next.
 */
#include "ui/duplicates/DuplicatesTab.hpp"

#include "core/cleanup/CleanupItem.hpp"
#include "core/cleanup/CleanupQueue.hpp"
#include "core/opportunities/DuplicateGroup.hpp"
#include "core/foundation/Formatters.hpp"
#include "core/state/AppState.hpp"
#include "ui/theme/Placeholder.hpp"
#include "ui/theme/DesktopActions.hpp"
#include "ui/theme/CountBadge.hpp"
#include "ui/theme/Labels.hpp"
#include "ui/theme/LayoutItems.hpp"
#include "ui/theme/PlainText.hpp"
#include "ui/theme/QVButton.hpp"
#include "ui/theme/QVCard.hpp"
#include "ui/theme/RememberedScrollPosition.hpp"
#include "ui/theme/SnapScroll.hpp"
#include "ui/theme/Symbols.hpp"
#include "ui/theme/Theme.hpp"
#include "ui/theme/ThemeEnvironment.hpp"

#include <QEvent>
#include <QGuiApplication>
#include <QShowEvent>
#include <QFile>
#include <QHBoxLayout>
#include <QLabel>
#include <QProgressBar>
#include <QPushButton>
#include <QToolButton>
#include <QVBoxLayout>

namespace qv {

namespace {

QLabel* lineLabel(const QString& text, const QFont& font, ThemeRole color, QWidget* parent)
{
    return plainLabel(text, font, color, parent, false);
}

// What a copy that can neither stay nor go is.
QString fixedText(KeptCopyError::Reason reason)
{
    // Each known reason returns from the switch, without a default case, so a compiler can warn
    // when a new one is added. The return after it covers a value outside the enumeration.
    switch (reason) {
    case KeptCopyError::Reason::missing: return QStringLiteral("Missing");
    case KeptCopyError::Reason::inTrash: return QStringLiteral("In the Trash");
    case KeptCopyError::Reason::toolManaged: return QStringLiteral("Managed by another app");
    case KeptCopyError::Reason::protected_: return QStringLiteral("Protected location");
    }
    return QStringLiteral("Protected location");
}

QWidget* placeholder(const QString& icon, const QString& title, const QString& message, QWidget* parent)
{
    const Placeholder shown = Placeholder::make(icon, title, message);
    // make() is given no parent, so the widget is adopted here before it goes into a layout.
    shown.widget->setParent(parent);
    return shown.widget;
}

} // namespace

DuplicatesTab::DuplicatesTab(AppState& state, QWidget* parent) : QWidget(parent), state_(state)
{
    paperBackground(this);
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(24, 20, 24, 20);
    column->setSpacing(10);

    auto* header = new QHBoxLayout;
    auto* title = new QLabel(QStringLiteral("Duplicates"), this);
    title->setObjectName(QStringLiteral("title"));
    styleLabel(title, Fonts::qvTitle(), &Theme::ink);
    header->addWidget(title);
    badge_ = new CountBadge(QString(), this);
    badge_->setObjectName(QStringLiteral("groupCount"));
    header->addWidget(badge_);
    header->addStretch(1);
    auto* find = new QVSecondaryButton(QStringLiteral("Find duplicates"), false, this);
    find->setSymbol(QStringLiteral("sparkle.magnifyingglass"));
    find->setObjectName(QStringLiteral("findDuplicates"));
    find_ = find;
    header->addWidget(find_);
    column->addLayout(header);

    auto* explanation = new QLabel(QStringLiteral("Searches indexed local files of 64 KB or larger, not the contents "
                                                  "of packages. Excluded or unreadable paths are not included."),
                                   this);
    explanation->setObjectName(QStringLiteral("explanation"));
    explanation->setWordWrap(true);
    styleLabel(explanation, Fonts::qvCaption(), &Theme::muted);
    column->addWidget(explanation);

    // The one part that rebuild() empties and refills; header and explanation are made once and
    // stay.
    contentLayout_ = new QVBoxLayout;
    contentLayout_->setContentsMargins(0, 0, 0, 0);
    column->addLayout(contentLayout_, 1);

    connect(find_, &QPushButton::clicked, this, [this] { state_.findDuplicates(); });
    // The signals ask for a rebuild instead of running it on the spot. A press on a card can raise
    // them while that button's handler is still at work, and rebuild() discards the very card the
    // button sits on.
    auto queue = [this] { rebuildLater_.request(); };
    connect(&state_.analyses(), &ScanAnalyses::duplicatesChanged, this, queue);
    connect(&state_.analyses(), &ScanAnalyses::duplicateKeepersChanged, this, queue);
    connect(&state_.analyses(), &ScanAnalyses::isFindingDuplicatesChanged, this, queue);
    connect(&state_.session(), &ScanSession::scanChanged, this, queue);
    connect(&state_.cleanup(), &CleanupQueue::itemsChanged, this, queue);
    // Files may have changed while the user was in another program. A hidden tab skips this, since
    // showEvent() inspects again when it is next shown.
    connect(qApp, &QGuiApplication::applicationStateChanged, this, [this](Qt::ApplicationState now) {
        if (now == Qt::ApplicationActive && isVisible()) {
            state_.inspectDuplicatesAgain();
        }
    });
    // Called directly, because no signal need arrive before something changes and the tab would
    // stay blank until then.
    rebuild();
}

void DuplicatesTab::showEvent(QShowEvent* event)
{
    QWidget::showEvent(event);
    // The disk may have changed while another screen was shown.
    if (!event->spontaneous()) {
        state_.inspectDuplicatesAgain();
    }
}

// Joins the size of one copy, the number of copies and the bytes freed with middle dots; a group
// of three files has "3 copies" in the middle. The freed figure is passed in because it depends on
// which copy stays.
QString DuplicatesTab::summary(const DuplicateGroup& group, qint64 freedBytes)
{
    return ByteFormat::string(group.size) + QString::fromUtf8(" \u00b7 ") + QString::number(group.files.size()) +
           QString::fromUtf8(" copies \u00b7 ") + ByteFormat::string(freedBytes) +
           QStringLiteral(" logical duplicate bytes");
}

// Changes nothing on the card itself; the new roles appear when a change signal brings the next
// rebuild. The same goes for stageExtra().
void DuplicatesTab::keepInstead(const DuplicateGroup& group, const QString& copy)
{
    state_.keepDuplicate(group, copy);
}

void DuplicatesTab::stageExtra(const DuplicateGroup& group, const QString& copy)
{
    state_.stageDuplicate(group, copy);
}

// Builds one group's card: the summary, up to three notes that apply to the group as a whole, then
// a row for each copy with its role.
QWidget* DuplicatesTab::groupCard(const DuplicateGroup& group, QWidget* parent)
{
    auto* card = new QVCard(16, std::nullopt, parent);
    card->setObjectName(QStringLiteral("group.") + group.hash);
    QVBoxLayout* lines = card->contentLayout();
    lines->setSpacing(8);
    // An empty path means that no copy of the group can stay; the figure below and the note
    // further down both depend on it.
    const QString keeper = state_.duplicateKeeper(group);
    // With no copy that can stay the figure still tells what keeping one would free.
    const qint64 freed = group.bytesFreed(keeper.isEmpty() && !group.files.isEmpty() ? group.files.front() : keeper);
    auto* head = lineLabel(summary(group, freed), Fonts::qvBodyMedium(), &Theme::warn, card);
    head->setObjectName(QStringLiteral("summary"));
    lines->addWidget(head);
    if (group.hasSharedNames()) {
        auto* links = lineLabel(QStringLiteral("Some copies are further names of one file (hard links): moving a name "
                                           "frees nothing until the file's last name goes."),
                            Fonts::qvCaption(), &Theme::muted, card);
        links->setObjectName(QStringLiteral("sharedNames"));
        links->setWordWrap(true);
        lines->addWidget(links);
    }

    // Holds the path of every queued item, not just this group's. It serves twice: to find out
    // whether a copy of this group is staged, and in roleOf() for each row.
    QStringList staged;
    for (const CleanupItem& item : state_.cleanup().items()) {
        staged << item.path;
    }
    bool hasStaged = false;
    for (const QString& file : group.files) {
        hasStaged = hasStaged || staged.contains(file);
    }
    // With one of three copies staged, the note appears and "Keep instead" is disabled on the
    // remaining extra copy, so the keeper can't change under a staged file. "Stage extra" stays
    // enabled.
    if (hasStaged) {
        lines->addWidget(lineLabel(QStringLiteral("Remove staged copies from Cleanup before changing the keeper."),
                               Fonts::qvCaption(), &Theme::muted, card));
    }
    if (keeper.isEmpty()) {
        auto* none = lineLabel(group.whyNoneCanStay(), Fonts::qvCaption(), &Theme::muted, card);
        none->setObjectName(QStringLiteral("noneCanStay"));
        none->setWordWrap(true);
        lines->addWidget(none);
    }
    // Runs by index because roleOf() takes the position and cannotStay is read at the same
    // position as files.
    for (qsizetype member = 0; member < group.files.size(); ++member) {
        const QString& file = group.files[member];
        auto* row = new QHBoxLayout;
        auto* names = new QVBoxLayout;
        names->setSpacing(2);
        names->addWidget(lineLabel(PlainText::name(file.section('/', -1)), Fonts::qvBody(), &Theme::ink, card));
        // Selectable, wrapped anywhere, copied as its exact bytes.
        auto* path = new PathText(file, Fonts::qvCaption(), &Theme::muted, card);
        path->setObjectName(QStringLiteral("path"));
        names->addWidget(path);
        row->addLayout(names, 1);
        // Each copy says what it is; only an extra copy offers a press.
        const auto state = [&](const QString& text, const char* name, ThemeRole color) {
            auto* label = lineLabel(text, Fonts::qvCaption(), color, card);
            label->setObjectName(QString::fromLatin1(name));
            row->addWidget(label);
            return label;
        };
        switch (group.roleOf(member, keeper, staged)) {
        case DuplicateGroup::Role::keeper: state(QStringLiteral("Keep this copy"), "keeper", &Theme::muted); break;
        case DuplicateGroup::Role::staged: state(QStringLiteral("Staged for cleanup"), "staged", &Theme::accentText); break;
        case DuplicateGroup::Role::fixed: {
            // The reason is optional, so a fixed copy without one falls back to the text for a
            // protected location.
            const auto reason = group.cannotStay[size_t(member)];
            state(fixedText(reason.value_or(KeptCopyError::Reason::protected_)), "fixed", &Theme::muted)
                ->setToolTip(QStringLiteral("This copy can neither be the one that stays nor be staged."));
            break;
        }
        case DuplicateGroup::Role::extra: {
            auto* instead = new QPushButton(QStringLiteral("Keep instead"), card);
            instead->setObjectName(QStringLiteral("keepInstead"));
            instead->setEnabled(!hasStaged);
            auto* stage = new QVSecondaryButton(QStringLiteral("Stage extra"), false, card);
            stage->setObjectName(QStringLiteral("stageExtra"));
            // Group and file are captured as copies. The references come from the analysis
            // results, which may be replaced while the card is still on screen.
            connect(instead, &QPushButton::clicked, this, [this, group, file] { keepInstead(group, file); });
            connect(stage, &QPushButton::clicked, this, [this, group, file] { stageExtra(group, file); });
            row->addWidget(instead);
            row->addWidget(stage);
            break;
        }
        }
        // Outside the switch, so each copy can be revealed whatever its role.
        auto* reveal = new QToolButton(card);
        reveal->setAutoRaise(true);
        Symbols::iconOn(reveal, QStringLiteral("arrow.up.forward.square"), &Theme::faint);
        reveal->setToolTip(QStringLiteral("Reveal in File Manager"));
        connect(reveal, &QToolButton::clicked, this, [file] { DesktopActions::revealInFileManager(file); });
        row->addWidget(reveal);
        lines->addLayout(row);
    }
    return card;
}

// Updates the header, then shows exactly one of four contents, tested in this order: no scan, a
// running search, no groups, or the list. A search is tested before the groups, so earlier results
// aren't shown while a new one runs.
void DuplicatesTab::rebuild()
{
    const std::vector<DuplicateGroup>& groups = state_.analyses().duplicates();
    // The constructor stores nothing but a CountBadge in badge_, which is what makes this static
    // cast valid.
    static_cast<CountBadge*>(badge_)->setText(CountFormat::counted(qint64(groups.size()), QStringLiteral("group"), QStringLiteral("groups")));
    badge_->setVisible(!groups.empty());
    const bool hasScan = state_.session().scan().has_value();
    // A search needs a scan, and the button stays off during one; the content then offers "Cancel
    // Search" instead.
    find_->setEnabled(hasScan && !state_.analyses().isFindingDuplicates());

    discardLayoutItems(contentLayout_);
    if (!hasScan) {
        contentLayout_->addWidget(placeholder(QStringLiteral("doc.on.doc"), QStringLiteral("Scan first"),
                                              QStringLiteral("Duplicates are matched byte-for-byte from the current "
                                                             "scan, not by filename."),
                                              this));
        return;
    }
    if (state_.analyses().isFindingDuplicates()) {
        auto* busy = new QWidget(this);
        busy->setObjectName(QStringLiteral("searching"));
        auto* box = new QVBoxLayout(busy);
        box->addStretch(1);
        auto* bar = new QProgressBar(busy);
        // A range from 0 to 0 makes Qt show a busy bar without a percentage, as no progress figure
        // is read here.
        bar->setRange(0, 0);
        bar->setTextVisible(false);
        bar->setFixedWidth(200);
        box->addWidget(bar, 0, Qt::AlignHCenter);
        box->addWidget(lineLabel(QStringLiteral("Hashing local files…"), Fonts::qvBody(), &Theme::ink, busy), 0,
                       Qt::AlignHCenter);
        auto* cancel = new QPushButton(QStringLiteral("Cancel Search"), busy);
        cancel->setObjectName(QStringLiteral("cancelSearch"));
        connect(cancel, &QPushButton::clicked, this, [this] { state_.cancelDuplicateSearch(); });
        box->addWidget(cancel, 0, Qt::AlignHCenter);
        box->addStretch(1);
        contentLayout_->addWidget(busy);
        return;
    }
    if (groups.empty()) {
        contentLayout_->addWidget(placeholder(QStringLiteral("checkmark.seal"), QStringLiteral("No duplicates yet"),
                                              QStringLiteral("Run the content matcher against this scan. Hashing "
                                                             "stays on your computer."),
                                              this));
        return;
    }
    auto* list = new QWidget;
    auto* cards = new QVBoxLayout(list);
    cards->setContentsMargins(0, 0, 0, 0);
    cards->setSpacing(12);
    for (const DuplicateGroup& group : groups) {
        cards->addWidget(groupCard(group, list));
    }
    // Takes up spare height, so a few cards keep their natural size at the top.
    cards->addStretch(1);
    // Staging or keeping a copy rebuilds the list; the reader stays where they were.
    auto* memory = new RememberedScrollPosition(list);
    // The helper belongs to the list and goes with it, so the position itself is kept in the tab.
    // The key is the scan's id: the same scan returns to the stored offset, while a new scan finds
    // no match and gets none. The scan can be dereferenced because its absence returned early
    // above.
    memory->configure(
        state_.session().scan()->id.toString(),
        [this](const QString& key) -> std::optional<QPoint> {
            return key == scrolledScan_ ? std::optional(scrolledTo_) : std::nullopt;
        },
        [this](const QString& key, QPoint offset) {
            scrolledScan_ = key;
            scrolledTo_ = offset;
        });
    contentLayout_->addWidget(new SnapScroll(Qt::Vertical, list, this));
}

} // namespace qv
