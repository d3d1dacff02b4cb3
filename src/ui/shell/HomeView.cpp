/*
 * Builds the start page as one column of cards and builds it anew when the session, the analyses
 * or the cleanup queue report a change. rebuild() swaps content_ inside a scroll host that stays,
 * and asks one helper for each larger block. New data is not patched into existing widgets, so a
 * state that must outlast a rebuild, such as goalOpen_, is kept in the view. Clicks go to AppState
 * or the cleanup queue, and optional hooks supply blocks and figures that the view does not work
 * out itself.
 */
#include "ui/shell/HomeView.hpp"

#include "core/cleanup/CleanupQueue.hpp"
#include "core/foundation/Formatters.hpp"
#include "core/state/AppState.hpp"
#include "ui/theme/KeyboardFocus.hpp"
#include "ui/theme/Divider.hpp"
#include "ui/theme/Labels.hpp"
#include "ui/theme/PlainText.hpp"
#include "ui/theme/Drawing.hpp"
#include "ui/theme/QVButton.hpp"
#include "ui/theme/QVCard.hpp"
#include "ui/theme/SnapScroll.hpp"
#include "ui/theme/Symbols.hpp"
#include "ui/theme/Theme.hpp"
#include "ui/theme/ThemeEnvironment.hpp"

#include <QAbstractButton>
#include <QDir>
#include <QFrame>
#include <QHBoxLayout>
#include <QLocale>
#include <QPainter>
#include <QPushButton>
#include <QScrollArea>
#include <QScrollBar>
#include <QToolButton>
#include <QVBoxLayout>

#include <algorithm>

namespace qv {
namespace {


QFont homeHeadline() { return Fonts::qvHeadline(); }
QFont homeCallout() { return Fonts::system(12); }

// A title with its symbol before it.
QWidget* symbolTitle(const QString& symbol, const QString& title, const QFont& font, QWidget* parent)
{
    auto* row = new QWidget(parent);
    auto* box = new QHBoxLayout(row);
    box->setContentsMargins(0, 0, 0, 0);
    box->setSpacing(6);
    auto* icon = new QLabel(row);
    Symbols::showOn(icon, symbol, &Theme::ink, 16);
    box->addWidget(icon);
    box->addWidget(new ThemedLabel(title, font, &Theme::ink, row));
    box->addStretch(1);
    return row;
}

// One start-scan card: a rounded, outlined button with title and detail.
class ScanCard : public QAbstractButton {
public:
    ScanCard(const QString& title, const QString& detail, const QString& symbol, QWidget* parent)
        : QAbstractButton(parent), detail_(detail), symbol_(symbol)
    {
        setText(title);
        setAccessibleName(title);
        setToolTip(PlainText::toolTip(detail));
        setCursor(Qt::PointingHandCursor);
        // Reached with Tab; a click leaves no ring.
        setFocusPolicy(Qt::TabFocus);
        // Goes with the paintRing() call in paintEvent(): the card draws its focus ring itself, so
        // the two have to change together.
        KeyboardFocus::drawsOwnRing(this);
        setMinimumHeight(100);
    }
    // The grid's narrowest column and its fixed row height; HomeGrid repeats both numbers.
    QSize sizeHint() const override { return QSize(220, 100); }

protected:
    void paintEvent(QPaintEvent*) override
    {
        const Theme theme = ThemeEnvironment::theme(this);
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        if (!isEnabled()) {
            // Disabling the grid disables its child cards too, so this is what fades all of them
            // while a scan runs. It applies to everything painted after it.
            painter.setOpacity(0.5);
        }
        // Half a unit inwards on each side, so the outline's stroke is not cut by the widget's
        // edge.
        Drawing::fillAndOutline(painter, QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5), 12, theme.card, theme.line);
        const QRectF inner = QRectF(rect()).adjusted(16, 16, -16, -16);
        const QFont title = homeHeadline();
        const int titleHeight = QFontMetrics(title).height();
        // Centres the 16-high symbol on the title line: with a title height of 20 it starts (20 -
        // 16) / 2 = 2 below the top.
        Symbols::paint(painter, symbol_, QRectF(inner.left(), inner.top() + (titleHeight - 16) / 2.0, 16, 16),
                       theme.ink);
        painter.setFont(title);
        painter.setPen(theme.ink);
        // 22 is the symbol's 16 and a gap of 6, the same gap symbolTitle() uses.
        painter.drawText(QRectF(inner.left() + 22, inner.top(), inner.width() - 22, titleHeight),
                         Qt::AlignLeft | Qt::AlignVCenter, text());
        painter.setFont(homeCallout());
        painter.setPen(theme.muted);
        // The detail gets what the title leaves. In a card 100 high the padding leaves 68, and a
        // title of 20 with the gap of 10 leaves 38 for the wrapped text.
        painter.drawText(QRectF(inner.left(), inner.top() + titleHeight + 10, inner.width(),
                                inner.height() - titleHeight - 10),
                         Qt::AlignLeft | Qt::AlignTop | Qt::TextWordWrap, detail_);
        if (hasFocus()) {
            KeyboardFocus::paintRing(painter, QRectF(rect()), 12, theme);
        }
    }

private:
    QString detail_;
    QString symbol_;
};

// Cards in as many columns of at least 220 points as fit, 12 apart.
class HomeGrid : public QWidget {
public:
    explicit HomeGrid(QWidget* parent) : QWidget(parent)
    {
        setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Preferred);
    }
    // Only notes the card for placing. Its geometry is set in the grid's coordinates, so it must
    // have been created as a child of this grid, which then also owns it.
    void add(QWidget* card) { cards_.push_back(card); }
    bool hasHeightForWidth() const override { return true; }
    int heightForWidth(int width) const override
    {
        const int columns = columnsFor(width);
        // Rounds up, so a part-filled last row counts. At 500 wide there are two columns, and
        // three cards give (3 + 1) / 2 = 2 rows and a height of 2 × 100 + 12 = 212.
        const int rows = (int(cards_.size()) + columns - 1) / columns;
        return rows * 100 + qMax(0, rows - 1) * 12;
    }
    QSize sizeHint() const override { return QSize(700, heightForWidth(700)); }

protected:
    void resizeEvent(QResizeEvent*) override
    {
        const int columns = columnsFor(width());
        // The gaps come off first and the rest is shared equally: at 500 wide, (500 - 12) / 2 =
        // 244 each. A remainder of the division stays free at the right edge.
        const int cell = (width() - (columns - 1) * 12) / columns;
        for (int i = 0; i < int(cards_.size()); ++i) {
            // 112 is the row height of 100 with the gap of 12, so the third card of a two-column
            // grid sits at x = 0, y = 112. It has to agree with heightForWidth().
            cards_[i]->setGeometry((i % columns) * (cell + 12), (i / columns) * 112, cell, 100);
        }
        // A new width can change the number of rows. The layout is asked to measure again only
        // when the height does not fit already, so a settled grid does not keep requesting
        // layouts.
        if (height() != heightForWidth(width())) {
            updateGeometry();
        }
    }

private:
    // n columns need 220n + 12(n - 1), which is why one gap is added before dividing by 232. 451
    // gives 463 / 232 = 1 column, 452 gives 464 / 232 = 2. A narrower grid still gets one, so the
    // divisions by the column count hold.
    static int columnsFor(int width) { return qMax(1, (width + 12) / (220 + 12)); }
    std::vector<QWidget*> cards_;
};

QAbstractButton* homeLink(const QString& text, QWidget* parent)
{
    auto* button = new QToolButton(parent);
    button->setText(text);
    button->setAutoRaise(true);
    button->setCursor(Qt::PointingHandCursor);
    return button;
}

} // namespace

// Works from its input alone, without touching the view. The order of the checks matters: no scan
// comes first, then a search still running, and only then are the findings counted.
QString HomeView::developerSummary(const SummaryInput& input)
{
    if (!input.hasScan) {
        return QStringLiteral("Find package-manager, Python, Android, editor and AI-model storage in a scan, with what "
                              "each costs to rebuild.");
    }
    if (input.discovering || input.applyingVisibility) {
        return QStringLiteral("Finding developer storage in the current scan…");
    }
    qint64 total = 0;
    QStringList owners;
    for (const QuickWin& win : input.visibleQuickWins) {
        // Personal and media findings add neither to the count nor to the owners. A developer
        // finding of 3 items, another of 2 and a personal one of 9 make a total of 5.
        if (win.category == DeveloperCategory::personal || win.category == DeveloperCategory::media) {
            continue;
        }
        total += win.itemCount;
        if (!owners.contains(win.owner)) {
            owners << win.owner;
        }
    }
    // The total counts items, not entries, so a list holding only skipped categories or zero
    // counts ends here too. anyHidden then decides whether the user's own choices are given as the
    // reason.
    if (total <= 0) {
        return input.anyHidden ? QStringLiteral("All developer suggestions in this scan are hidden by your choices.")
                               : QStringLiteral("No supported developer storage in the current scan.");
    }
    // Plain code-unit order, as the names are written.
    std::sort(owners.begin(), owners.end(), [](const QString& a, const QString& b) { return a < b; });
    // At most four owners are named, while the total still covers all of them: with six owners the
    // first four in sorted order appear. A shorter list is taken whole.
    const QStringList shown = owners.mid(0, 4);
    return CountFormat::counted(total, QStringLiteral("finding"), QStringLiteral("findings")) +
           QStringLiteral(" in the current scan from ") + shown.join(QStringLiteral(", ")) +
           QStringLiteral(". Categories can overlap, so sizes are not added together.");
}

HomeView::HomeView(AppState& state, QWidget* parent) : QWidget(parent), state_(state)
{
    auto* host = new QWidget;
    // A row rather than an aligned item: a row measures the content's height
    // at the width it really gets (at most 1000), so the scroll area makes
    // room for every line and no control is squashed.
    auto* hostLayout = new QHBoxLayout(host);
    hostLayout->setContentsMargins(0, 0, 0, 0);
    hostLayout->setSpacing(0);
    hostLayout->addStretch(0);
    scroll_ = new SnapScroll(Qt::Vertical, host, this);
    auto* outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    outer->addWidget(scroll_);

    // These signals are how the page learns of a change in the session. A further session value
    // read in rebuild() needs its signal in this list, or the page goes on showing the old one.
    for (auto signal : {&ScanSession::scanChanged, &ScanSession::isScanningChanged,
                        &ScanSession::cancelledProgressChanged, &ScanSession::isCheckingScanStorageChanged}) {
        connect(&state_.session(), signal, this, &HomeView::scheduleRebuild);
    }
    for (auto signal : {&ScanAnalyses::isDiscoveringOpportunitiesChanged, &ScanAnalyses::isApplyingVisibilityChanged,
                        &ScanAnalyses::visibleQuickWinsChanged, &ScanAnalyses::hiddenRecommendationsChanged}) {
        connect(&state_.analyses(), signal, this, &HomeView::scheduleRebuild);
    }
    // Runs before a caller can have set the hooks or a cleanup queue, so the helpers test each of
    // them before use. A hook set later shows with the next rebuild.
    rebuild();
}

void HomeView::setCleanupQueue(CleanupQueue* queue)
{
    if (cleanup_) {
        // Without this the old queue would go on triggering rebuilds, and setting the same queue
        // twice would connect it twice. The session store is a sender of its own and needs its own
        // disconnect.
        disconnect(cleanup_, nullptr, this, nullptr);
        disconnect(&cleanup_->sessions(), nullptr, this, nullptr);
    }
    cleanup_ = queue;
    if (cleanup_) {
        connect(cleanup_, &CleanupQueue::itemsChanged, this, &HomeView::scheduleRebuild);
        connect(&cleanup_->sessions(), &CleanupSessionStore::sessionsChanged, this, &HomeView::scheduleRebuild);
    }
    // Also runs for a null queue, which brings the review count back to 0 and drops the recent
    // cleanup results.
    rebuild();
}

void HomeView::scheduleRebuild()
{
    rebuildLater_.request();
}

void HomeView::rebuild()
{
    QWidget* host = scroll_->content();
    QScrollArea* area = scroll_->scrollArea();
    // Read before the old content goes and given back at the end. setValue() limits it to the
    // range the bar has by then.
    const int scrolled = area ? area->verticalScrollBar()->value() : 0;
    if (content_) {
        // Hidden at once, so the layout gives it no room beside the new content. It is deleted
        // later because a rebuild may run inside the click handler of one of its own widgets,
        // which has to outlive that handler.
        content_->hide();
        content_->deleteLater();
    }
    content_ = new QWidget(host);
    // The cap includes the side margins below, so the cards get at most 1000 - 2 × 28 = 944.
    content_->setMaximumWidth(1000);
    content_->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Preferred);
    auto* column = new QVBoxLayout(content_);
    column->setContentsMargins(28, 28, 28, 28);
    column->setSpacing(24);

    column->addWidget(
        new ThemedLabel(QStringLiteral("Your Computer, understood."), Fonts::qvDisplay(), &Theme::ink, content_));
    column->addWidget(new ThemedLabel(QStringLiteral("Pick up where you left off, or choose what to scan next."),
                                      Fonts::qvBody(), &Theme::muted, content_));
    // A cancelled scan's progress is enough for this card, so the way back to the scan tab stays
    // even when there is no result.
    if (state_.session().isScanning() || state_.session().scan() || state_.session().cancelledProgress()) {
        column->addWidget(currentScanCard());
    }
    column->addWidget(
        new ThemedLabel(QStringLiteral("Start a scan"), Fonts::system(17, QFont::Bold), &Theme::ink, content_));
    column->addWidget(startGrid());
    // The same condition disables the grid in startGrid(). Keep the two alike, or the cards would
    // be greyed out without this explanation.
    if (state_.session().isScanning() || state_.session().isCheckingScanStorage()) {
        auto* notice = new ThemedLabel(QStringLiteral("Finish or cancel the current scan before starting another here."),
                                       homeCallout(), &Theme::muted, content_);
        notice->setObjectName(QStringLiteral("busyNotice"));
        column->addWidget(notice);
    }
    column->addWidget(developerCard());
    if (growthCard) {
        // The card is given content_ as its parent, so it goes away with this build of the page.
        // The hook may return null to show nothing.
        if (QWidget* card = growthCard(content_)) {
            column->addWidget(card);
        }
    }
    column->addWidget(links());
    column->addWidget(goalDisclosure());
    column->addWidget(wrappingLabel(
        QStringLiteral("Scans inspect files locally. Moving anything to Trash always requires review."),
        Fonts::qvCaption(), &Theme::muted, content_));
    column->addStretch(1);
    // Before the trailing stretch, which only takes what is left beyond the
    // content's largest width.
    static_cast<QHBoxLayout*>(host->layout())->insertWidget(0, content_, 1);
    // A widget created under a parent that is already on screen starts hidden, so it is shown
    // explicitly.
    content_->show();
    if (area) {
        area->verticalScrollBar()->setValue(scrolled);
    }
}

QWidget* HomeView::currentScanCard()
{
    auto* card = new QVCard(16, std::nullopt, content_);
    card->setObjectName(QStringLiteral("currentScanCard"));
    QVBoxLayout* box = card->contentLayout();
    box->setSpacing(12);
    const bool scanning = state_.session().isScanning();
    box->addWidget(symbolTitle(QStringLiteral("internaldrive"),
                               scanning ? QStringLiteral("Scan in progress") : QStringLiteral("Current scan"),
                               homeHeadline(), card));
    QString path = QStringLiteral("Scan results");
    // The scan's own root is preferred, then the last path that was asked for, which covers a
    // first scan still running. The general text above remains when neither is known.
    if (state_.session().scan() && state_.session().scan()->root) {
        path = state_.session().scan()->root->path;
    } else if (state_.lastScanPath()) {
        path = *state_.lastScanPath();
    }
    // A path wraps anywhere: one long folder name must not widen the page.
    auto* pathLabel = new PathText(path, homeCallout(), &Theme::ink, card);
    pathLabel->setObjectName(QStringLiteral("currentScanPath"));
    box->addWidget(pathLabel);
    if (const auto& scan = state_.session().scan()) {
        // A scan without a root shows a size of 0, while the file count still comes from the scan
        // itself.
        const qint64 bytes = scan->root ? scan->root->allocatedSize : 0;
        auto* measured = new ThemedLabel(ByteFormat::string(bytes) + QStringLiteral(" measured · ") +
                                             CountFormat::counted(scan->filesWalked, QStringLiteral("file"),
                                                                  QStringLiteral("files")),
                                         Fonts::qvBody(), &Theme::muted, card);
        measured->setObjectName(QStringLiteral("currentScanMeasured"));
        box->addWidget(measured);
        if (scan->summaryOnly) {
            box->addWidget(new ThemedLabel(QStringLiteral("Low-storage summary · not saved automatically"),
                                           Fonts::qvCaption(), &Theme::ink, card));
        }
    }
    auto* button = new QVPrimaryButton(scanning ? QStringLiteral("View scan progress")
                                                : QStringLiteral("Continue inspecting"),
                                       false, card);
    button->setObjectName(QStringLiteral("currentScanButton"));
    connect(button, &QPushButton::clicked, this, [this] { state_.setTab(AppTab::scan); });
    box->addWidget(button, 0, Qt::AlignLeft);
    box->addWidget(new ThemedLabel(QStringLiteral("Your selection and review queue stay in place."),
                                   Fonts::qvCaption(), &Theme::muted, card));
    return card;
}

QWidget* HomeView::startGrid()
{
    auto* grid = new HomeGrid(content_);
    grid->setObjectName(QStringLiteral("startGrid"));
    // The action is taken by value and moved into the connection, so it lives as long as the card
    // does. The view is the context object, which also ends the connection if the view goes first.
    auto add = [this, grid](const QString& title, const QString& detail, const QString& symbol,
                            std::function<void()> action) {
        auto* card = new ScanCard(title, detail, symbol, grid);
        connect(card, &QAbstractButton::clicked, this, std::move(action));
        grid->add(card);
    };
    add(QStringLiteral("Scan a Folder…"), QStringLiteral("Choose a specific folder or mounted drive."),
        QStringLiteral("folder"), [this] { state_.chooseFolder(); });
    add(QStringLiteral("Scan Home Folder"), QStringLiteral("Inspect your account’s files and projects."),
        QStringLiteral("house"), [this] { state_.startScan(QDir::homePath()); });
    add(QStringLiteral("Scan Full Computer"),
        QStringLiteral("Broader coverage; unreadable folders count as skipped."), QStringLiteral("internaldrive"),
        [this] { state_.scanFullComputer(); });
    // The state is read once for this build. The cards become usable again because the end of the
    // scan or of the storage check is signalled and the page is built anew.
    grid->setEnabled(!state_.session().isScanning() && !state_.session().isCheckingScanStorage());
    return grid;
}

QWidget* HomeView::developerCard()
{
    auto* card = new QVCard(16, std::nullopt, content_);
    card->setObjectName(QStringLiteral("developerCard"));
    QVBoxLayout* box = card->contentLayout();
    box->setSpacing(10);
    box->addWidget(symbolTitle(QStringLiteral("hammer"), QStringLiteral("Developer Storage"), homeHeadline(), card));
    SummaryInput input;
    input.hasScan = state_.session().scan().has_value();
    input.discovering = state_.analyses().isDiscoveringOpportunities();
    input.applyingVisibility = state_.analyses().isApplyingVisibility();
    // Without the hook the list stays empty, and a finished scan then reads as having no developer
    // storage.
    if (visibleQuickWins) {
        input.visibleQuickWins = visibleQuickWins();
    }
    // The hook is called only when it is set; an unset one counts as nothing hidden.
    input.anyHidden = hasHiddenRecommendations && hasHiddenRecommendations();
    auto* summary = wrappingLabel(developerSummary(input), homeCallout(), &Theme::muted, card);
    summary->setObjectName(QStringLiteral("developerSummary"));
    box->addWidget(summary);
    auto* open = new QVPrimaryButton(QStringLiteral("Open Developer Storage"), false, card);
    connect(open, &QPushButton::clicked, this, [this] { state_.setTab(AppTab::developer); });
    box->addWidget(open, 0, Qt::AlignLeft);
    // The section needs a queue, at least one recorded session and the hook that draws the list.
    // Otherwise the card ends with its button, with no divider or heading left over.
    if (cleanup_ && !cleanup_->sessions().sessions().empty() && recentCleanupResults) {
        box->addWidget(new Divider(Qt::Horizontal, card));
        box->addWidget(new ThemedLabel(QStringLiteral("Recent cleanup results"), Fonts::system(12, QFont::Bold),
                                       &Theme::ink, card));
        if (QWidget* list = recentCleanupResults(card)) {
            box->addWidget(list);
        }
    }
    return card;
}

QWidget* HomeView::links()
{
    auto* row = new QWidget(content_);
    auto* box = new QHBoxLayout(row);
    box->setContentsMargins(0, 0, 0, 0);
    box->setSpacing(16);
    box->addStretch(1);
    // Without a queue the link still appears with a count of 0, and its click does nothing.
    const qint64 staged = cleanup_ ? qint64(cleanup_->items().size()) : 0;
    QAbstractButton* review = homeLink(QStringLiteral("Review Queue · %1").arg(staged), row);
    review->setObjectName(QStringLiteral("reviewQueueLink"));
    connect(review, &QAbstractButton::clicked, this, [this] {
        if (cleanup_) {
            cleanup_->openReview();
        }
    });
    QAbstractButton* comparisons = homeLink(QStringLiteral("Saved Comparisons"), row);
    connect(comparisons, &QAbstractButton::clicked, this, [this] { state_.setTab(AppTab::snapshots); });
    QAbstractButton* explain = homeLink(QStringLiteral("Understanding Storage…"), row);
    connect(explain, &QAbstractButton::clicked, this, [this] { state_.showSheet(ShellSheet::storageExplanation); });
    box->addWidget(review);
    box->addWidget(comparisons);
    box->addWidget(explain);
    box->addStretch(1);
    return row;
}

QWidget* HomeView::goalDisclosure()
{
    auto* card = new QVCard(16, std::nullopt, content_);
    card->setObjectName(QStringLiteral("goalCard"));
    QVBoxLayout* box = card->contentLayout();
    auto* toggle = new QToolButton(card);
    toggle->setText(QStringLiteral("Free-space goal"));
    toggle->setToolButtonStyle(Qt::ToolButtonTextBesideIcon);
    // Arrow, check mark and body all start from goalOpen_, so a rebuild set off by a scan does not
    // fold up a goal the user has opened.
    toggle->setArrowType(goalOpen_ ? Qt::DownArrow : Qt::RightArrow);
    toggle->setAutoRaise(true);
    toggle->setCheckable(true);
    toggle->setChecked(goalOpen_);
    box->addWidget(toggle, 0, Qt::AlignLeft);
    // The body is created even while folded, so opening it only changes its visibility. With no
    // hook or a null result the toggle works with nothing beneath it.
    QWidget* body = goalCard ? goalCard(card) : nullptr;
    if (body) {
        body->setContentsMargins(0, 8, 0, 0);
        body->setVisible(goalOpen_);
        box->addWidget(body);
    }
    // Connected after setChecked(), so restoring the state does not run this. toggle is the sender
    // and body sits in the same card, so the captured pointers go away together with the
    // connection.
    connect(toggle, &QToolButton::toggled, this, [this, toggle, body](bool open) {
        goalOpen_ = open;
        toggle->setArrowType(open ? Qt::DownArrow : Qt::RightArrow);
        if (body) {
            body->setVisible(open);
        }
    });
    return card;
}

void HomeView::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    // Covers the whole view, including the area beside the column once the window is wider than
    // the column's cap.
    painter.fillRect(rect(), ThemeEnvironment::theme(this).paper);
}

} // namespace qv
