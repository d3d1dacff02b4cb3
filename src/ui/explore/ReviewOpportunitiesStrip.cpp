#include "ui/explore/ReviewOpportunitiesStrip.hpp"
#include "core/foundation/Formatters.hpp"

#include "core/layout/ChartFilter.hpp"
#include "core/opportunities/QuickWinDetector.hpp"
#include "core/state/AppState.hpp"
#include "ui/theme/BusyIndicator.hpp"
#include "ui/theme/KeyboardFocus.hpp"
#include "ui/theme/Labels.hpp"
#include "ui/theme/PlainText.hpp"
#include "ui/theme/Drawing.hpp"
#include "ui/theme/LayoutItems.hpp"
#include "ui/theme/Theme.hpp"
#include "ui/theme/ThemeEnvironment.hpp"

#include <QEvent>
#include <QBoxLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLocale>
#include <QPainter>
#include <QPushButton>
#include <QScrollArea>
#include <QScrollBar>
#include <QVBoxLayout>

#include <algorithm>

namespace qv {

namespace {

QPushButton* linkButton(const QString& text, QWidget* parent)
{
    auto* button = new QPushButton(text, parent);
    button->setFlat(true);
    button->setCursor(Qt::PointingHandCursor);
    // The theme's link colour, again after a switch: a style sheet's
    // palette(link) keeps the colour it was first polished with.
    ThemeEnvironment::follow(button, "qv.linkColour", [button](const Theme& theme) {
        button->setStyleSheet(
            QStringLiteral("QPushButton { border: none; padding: 0; color: %1; }").arg(theme.accentText.name()));
    });
    return button;
}

// A card: a card-filled rounded rectangle, as tall as its texts need at its
// width, measured again whenever a font changes, so none of them is cut.
class OpportunityCard : public QWidget {
public:
    // Wide enough for a title beside its button and a cost in two lines, so
    // the strip stays short and the ranked rows below it in view, where the
    // strip has room; the row gives it another width (setRowWidth) so that
    // the cards in view show whole. Never narrower than its texts need.
    static constexpr int kWidth = 400;
    static constexpr int kLeastWidth = 260;

    explicit OpportunityCard(QWidget* parent) : QWidget(parent)
    {
        QSizePolicy policy(QSizePolicy::Fixed, QSizePolicy::Fixed);
        policy.setHeightForWidth(true);
        setSizePolicy(policy);
    }

    void setCost(ElidingLabel* cost) { cost_ = cost; }
    void setRowWidth(int width)
    {
        if (width != rowWidth_) {
            rowWidth_ = width;
            updateGeometry();
        }
    }

    // The narrowest it shows its texts whole at: its whole words and button
    // side by side, its cost in its four lines.
    int leastWidth() const
    {
        int width = std::max(kLeastWidth, layout() ? layout()->minimumSize().width() : 0);
        if (cost_ && layout()) {
            const QMargins margins = layout()->contentsMargins();
            while (width < 2 * kWidth && !cost_->showsWholeAt(width - margins.left() - margins.right())) {
                width += 8;
            }
        }
        return width;
    }

    QSize sizeHint() const override
    {
        const int width = std::max(rowWidth_ > 0 ? rowWidth_ : kWidth, leastWidth());
        return {width, heightForWidth(width)};
    }
    QSize minimumSizeHint() const override { return sizeHint(); }
    bool hasHeightForWidth() const override { return true; }
    int heightForWidth(int width) const override { return layout() ? layout()->totalHeightForWidth(width) : 0; }

protected:
    void paintEvent(QPaintEvent*) override
    {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        painter.fillPath(Drawing::roundedRect(QRectF(rect()), 12), ThemeEnvironment::theme(this).card);
    }

private:
    ElidingLabel* cost_ = nullptr;
    int rowWidth_ = 0;
};

// The one row of cards, scrolling sideways with its scroll bar shown while
// cards lie out of view: as many whole cards in view as the strip holds,
// sharing its width, the others out of view until scrolled to; as tall as
// its tallest card and that bar, again whenever a card's size changes.
class CardRow : public QScrollArea {
public:
    explicit CardRow(QWidget* parent) : QScrollArea(parent)
    {
        setFrameShape(QFrame::NoFrame);
        setHorizontalScrollBarPolicy(Qt::ScrollBarAsNeeded);
        setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
        setWidgetResizable(true);
        setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    }

    void setRow(QWidget* row)
    {
        // The cards learn the strip's width when it is laid out (resizeEvent).
        setWidget(row);
        row->installEventFilter(this);
        updateGeometry();
    }

    QSize sizeHint() const override { return {QScrollArea::sizeHint().width(), rowHeight()}; }
    QSize minimumSizeHint() const override { return {QScrollArea::minimumSizeHint().width(), rowHeight()}; }

protected:
    void resizeEvent(QResizeEvent* event) override
    {
        QScrollArea::resizeEvent(event);
        shareWidth();
        // The bar comes or goes with the width: the row's height with it.
        updateGeometry();
    }

    bool eventFilter(QObject* watched, QEvent* event) override
    {
        if (watched == widget() && event->type() == QEvent::LayoutRequest) {
            shareWidth();
            updateGeometry();
        }
        return QScrollArea::eventFilter(watched, event);
    }

private:
    // Gives each card its width in the row: the cards in view share it.
    void shareWidth()
    {
        // Only once laid out in the strip: a row not yet shown has no width
        // of its own.
        const QList<OpportunityCard*> all = cards();
        if (!all.isEmpty() && isVisible()) {
            const int room = viewport()->width();
            const int gap = spacing();
            int least = 0;
            for (const OpportunityCard* card : all) {
                least = std::max(least, card->leastWidth());
            }
            const int shown = std::clamp((room + gap) / (least + gap), 1, int(all.size()));
            int width = (room - (shown - 1) * gap) / shown;
            if (shown == int(all.size())) {
                width = std::min(width, OpportunityCard::kWidth);
            }
            for (OpportunityCard* card : all) {
                card->setRowWidth(width);
            }
        }
    }

    int spacing() const
    {
        const QBoxLayout* row = widget() ? qobject_cast<QBoxLayout*>(widget()->layout()) : nullptr;
        return row ? row->spacing() : 0;
    }

    QList<OpportunityCard*> cards() const
    {
        QList<OpportunityCard*> found;
        if (widget()) {
            for (QWidget* child : widget()->findChildren<QWidget*>(QString(), Qt::FindDirectChildrenOnly)) {
                if (auto* card = dynamic_cast<OpportunityCard*>(child)) {
                    found << card;
                }
            }
        }
        return found;
    }

    int rowHeight() const
    {
        int tallest = 0;
        int wide = 0;
        const QList<OpportunityCard*> all = cards();
        for (const OpportunityCard* card : all) {
            tallest = std::max(tallest, card->sizeHint().height());
            wide += card->sizeHint().width();
        }
        wide += spacing() * std::max<int>(0, int(all.size()) - 1);
        const bool scrolls = wide > viewport()->width();
        return tallest + (scrolls ? horizontalScrollBar()->sizeHint().height() : 0);
    }
};

} // namespace

ReviewOpportunitiesStrip::ReviewOpportunitiesStrip(AppState& state, QWidget* parent) : QWidget(parent), state_(state)
{
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(20, 2, 20, 0);
    layout->setSpacing(6);
    block_ = new QVBoxLayout;
    block_->setSpacing(0);
    layout->addLayout(block_);

    hiddenRow_ = new QWidget(this);
    auto* row = new QHBoxLayout(hiddenRow_);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(10);
    hiddenText_ = new ThemedLabel(QString(), Fonts::qvCaption(), &Theme::muted, hiddenRow_);
    QPushButton* manage = linkButton(QStringLiteral("Manage hidden…"), hiddenRow_);
    manage->setFont(Fonts::qvCaption());
    connect(manage, &QPushButton::clicked, this, [this] {
        state_.showSheet(ShellSheet::recommendationManager);
        if (manageHidden) {
            manageHidden();
        }
    });
    row->addWidget(hiddenText_);
    row->addWidget(manage);
    row->addStretch(1);
    layout->addWidget(hiddenRow_);
    source = [this] {
        Opportunities found;
        found.visible = state_.analyses().visibleQuickWins();
        found.anyFound = !state_.analyses().quickWins().empty();
        found.hiddenCount = qint64(state_.analyses().hiddenRecommendations().size());
        return found;
    };
    inspect = [this](const QuickWin& win) { state_.reviewOpportunity(win); };
    refresh();
}

void ReviewOpportunitiesStrip::clearBlock()
{
    discardLayoutItems(block_);
}

void ReviewOpportunitiesStrip::refresh()
{
    const Opportunities found = source ? source() : Opportunities{};
    const std::vector<QuickWin> cards =
        QuickWinDetector::reviewOpportunities(found.visible, ExploreRules::kOpportunityCards);
    const std::optional<QString>& error = state_.analyses().opportunityError();
    const auto next = ExploreRules::stripState(state_.analyses().isDiscoveringOpportunities(), error.has_value(),
                                               !found.visible.empty(), state_.analyses().isApplyingVisibility(), found.anyFound);
    // Rebuilt only when what it shows changed: the model publishes often.
    QStringList signature{QString::number(int(next)), error.value_or(QString()), QString::number(found.hiddenCount)};
    const auto& current = state_.session().scan();
    signature << (current ? current->id.toString() : QString()) << QString::number(bool(inspect));
    for (const QuickWin& win : cards) {
        signature << win.id.toString() << win.title << QString::number(win.size) << win.rebuildCost
                  << QString::number(int(win.consequence));
    }
    const QString key = signature.join(QChar(0x1f));
    if (built_ && key == signature_) {
        return;
    }
    built_ = true;
    signature_ = key;
    clearBlock();
    shown_ = next;
    cardCount_ = 0;
    message_.clear();
    switch (next) {
    case ExploreRules::StripState::discovering:
    case ExploreRules::StripState::applying: {
        message_ = ExploreRules::stripMessage(next);
        auto* row = new QHBoxLayout;
        row->setSpacing(8);
        row->addWidget(new BusyIndicator(next == ExploreRules::StripState::discovering ? 20 : 14, this));
        row->addWidget(new ThemedLabel(message_, Fonts::qvBody(), &Theme::ink, this));
        row->addStretch(1);
        block_->addLayout(row);
        break;
    }
    case ExploreRules::StripState::error:
        message_ = *error;
        block_->addWidget(wrappingLabel(message_, Fonts::qvBody(), &Theme::warn, this));
        break;
    case ExploreRules::StripState::allHidden:
    case ExploreRules::StripState::none:
        message_ = ExploreRules::stripMessage(next);
        block_->addWidget(wrappingLabel(message_, Fonts::qvCaption(), &Theme::muted, this));
        break;
    case ExploreRules::StripState::cards: {
        // Compact: a header row with the title and the link, the scope and
        // scan time wrapped under it, and one row of small cards, so the
        // chart and its ranked rows stay in view. The time never breaks, so
        // a short row puts it on a line of its own.
        auto* header = new QHBoxLayout;
        header->setSpacing(10);
        header->addWidget(
            new ThemedLabel(QStringLiteral("Review opportunities"), Fonts::qvHeadline(), [](const Theme& t) {
                return t.ink;
            }, this));
        header->addStretch(1);
        QPushButton* developer = linkButton(QStringLiteral("Developer Storage"), this);
        connect(developer, &QPushButton::clicked, this, [this] { state_.setTab(AppTab::developer); });
        header->addWidget(developer);
        block_->addLayout(header);
        const auto& scan = state_.session().scan();
        QString note = ExploreRules::scopeNote(scan && scan->indexPath.has_value());
        if (scan) {
            QString time = QStringLiteral("Scanned ") + DateFormat::abbreviated(scan->finishedAt, true);
            time.replace(QLatin1Char(' '), QChar(0x00a0));
            note += QStringLiteral(" · ") + time;
        }
        auto* noteLabel = wrappingLabel(note, Fonts::qvCaption(), &Theme::muted, this);
        noteLabel->setObjectName(QStringLiteral("opportunityScope"));
        block_->addWidget(noteLabel);
        auto* scroll = new CardRow(this);
        auto* rowWidget = new QWidget(scroll);
        auto* row = new QHBoxLayout(rowWidget);
        row->setContentsMargins(0, 0, 0, 0);
        row->setSpacing(12);
        for (const QuickWin& win : cards) {
            row->addWidget(card(win), 0, Qt::AlignTop);
            ++cardCount_;
        }
        row->addStretch(1);
        scroll->setRow(rowWidget);
        block_->addWidget(scroll);
        break;
    }
    }
    hiddenRow_->setVisible(found.hiddenCount > 0);
    hiddenCount_ = found.hiddenCount;
    hiddenText_->setText(hiddenRowText());
    KeyboardFocus::keepTabStopsInPlace(*this);
}

QString ReviewOpportunitiesStrip::messageText() const
{
    return message_;
}

QString ReviewOpportunitiesStrip::hiddenRowText() const
{
    return hiddenCount_ > 0 ? ExploreRules::hiddenSuggestionsText(hiddenCount_) : QString();
}

QWidget* ReviewOpportunitiesStrip::card(const QuickWin& win)
{
    // Three rows, so the strip stays one short band above the stage: the
    // consequence with the measured size, the title beside the button, the
    // rebuild cost. Every text is whole, wrapped in its room (the cost up to
    // four lines); the size and the button never give up room.
    constexpr int kPadding = 10;
    constexpr int kGap = 6;
    auto* card = new OpportunityCard(this);
    auto* layout = new QVBoxLayout(card);
    layout->setContentsMargins(kPadding, 5, kPadding, 5);
    layout->setSpacing(2);

    const QString consequence = ExploreRules::consequenceLabel(win.consequence);
    QFont captionBold = Fonts::qvCaption();
    captionBold.setWeight(QFont::DemiBold);
    const QFont sizeFont = Fonts::monospaced(Fonts::designSize(Fonts::qvCaption()));
    const QString size = ChartText::size(win.size) + QStringLiteral(" measured");
    auto* top = new QHBoxLayout;
    top->setSpacing(kGap);
    auto* consequenceLabel = wrappingLabel(consequence, captionBold, &Theme::accentText, card);
    consequenceLabel->setObjectName(QStringLiteral("opportunityConsequence"));
    auto* sizeLabel = new ThemedLabel(size, sizeFont, &Theme::ink, card);
    sizeLabel->setObjectName(QStringLiteral("opportunitySize"));
    sizeLabel->setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    top->addWidget(consequenceLabel, 1, Qt::AlignTop);
    top->addWidget(sizeLabel, 0, Qt::AlignTop);
    layout->addLayout(top);

    auto* button = new QPushButton(QStringLiteral("Inspect opportunity"), card);
    button->setFont(Fonts::qvCaption());
    button->setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    button->setAccessibleName(QStringLiteral("Inspect ") + win.title + QStringLiteral(", ") + consequence);
    button->setEnabled(bool(inspect));
    connect(button, &QPushButton::clicked, this, [this, win] {
        if (inspect) {
            inspect(win);
        }
    });
    // The title beside the button, the cost under both at the card's width.
    auto* middle = new QHBoxLayout;
    middle->setSpacing(kGap);
    auto* title = wrappingLabel(win.title, Fonts::qvHeadline(), &Theme::ink, card);
    title->setObjectName(QStringLiteral("opportunityTitle"));
    middle->addWidget(title, 1, Qt::AlignVCenter);
    middle->addWidget(button, 0, Qt::AlignVCenter);
    layout->addLayout(middle);
    if (!win.rebuildCost.isEmpty()) {
        auto* cost = new ElidingLabel(win.rebuildCost, Fonts::qvCaption(), &Theme::ink, Qt::ElideRight, card);
        cost->setObjectName(QStringLiteral("opportunityCost"));
        cost->setMaximumLines(4);
        cost->setToolTip(PlainText::toolTip(win.rebuildCost));
        layout->addWidget(cost);
        card->setCost(cost);
    }
    return card;
}

} // namespace qv
