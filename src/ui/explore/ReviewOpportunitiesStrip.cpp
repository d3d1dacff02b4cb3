#include "ui/explore/ReviewOpportunitiesStrip.hpp"

#include "core/layout/ChartFilter.hpp"
#include "core/opportunities/QuickWinDetector.hpp"
#include "core/state/AppState.hpp"
#include "ui/theme/BusyIndicator.hpp"
#include "ui/theme/Labels.hpp"
#include "ui/theme/PlainText.hpp"
#include "ui/theme/Drawing.hpp"
#include "ui/theme/LayoutItems.hpp"
#include "ui/theme/Theme.hpp"
#include "ui/theme/ThemeEnvironment.hpp"

#include <QHBoxLayout>
#include <QLabel>
#include <QLocale>
#include <QPainter>
#include <QPushButton>
#include <QScrollArea>
#include <QScrollBar>
#include <QTextLayout>
#include <QVBoxLayout>

namespace qv {

namespace {

QPushButton* linkButton(const QString& text, QWidget* parent)
{
    auto* button = new QPushButton(text, parent);
    button->setFlat(true);
    button->setCursor(Qt::PointingHandCursor);
    button->setStyleSheet(QStringLiteral("QPushButton { border: none; padding: 0; color: palette(link); }"));
    return button;
}

// A card: a card-filled rounded rectangle, 240 wide.
class OpportunityCard : public QWidget {
public:
    using QWidget::QWidget;

protected:
    void paintEvent(QPaintEvent*) override
    {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        painter.fillPath(Drawing::roundedRect(QRectF(rect()), 12), ThemeEnvironment::theme(this).card);
    }
};

// The text wrapped at `width` in `font`, one line per row, cut after
// `limit` lines with an ellipsis ending the last one; `cut` tells whether
// anything was left out.
QString firstLines(const QString& text, const QFont& font, int width, int limit, bool* cut)
{
    QTextLayout layout(text, font);
    QTextOption option;
    option.setWrapMode(QTextOption::WrapAtWordBoundaryOrAnywhere);
    layout.setTextOption(option);
    layout.beginLayout();
    QStringList lines;
    *cut = false;
    for (QTextLine line = layout.createLine(); line.isValid(); line = layout.createLine()) {
        line.setLineWidth(width);
        if (lines.size() == limit - 1) {
            const QString rest = text.mid(line.textStart()).simplified();
            const QString last = QFontMetrics(font).elidedText(rest, Qt::ElideRight, width);
            *cut = last != rest;
            lines << last;
            break;
        }
        lines << text.mid(line.textStart(), line.textLength()).trimmed();
    }
    layout.endLayout();
    return lines.join(QLatin1Char('\n'));
}

} // namespace

ReviewOpportunitiesStrip::ReviewOpportunitiesStrip(AppState& state, QWidget* parent) : QWidget(parent), state_(state)
{
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(20, 4, 20, 0);
    layout->setSpacing(6);
    block_ = new QVBoxLayout;
    block_->setSpacing(2);
    layout->addLayout(block_);

    hiddenRow_ = new QWidget(this);
    auto* row = new QHBoxLayout(hiddenRow_);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(10);
    hiddenText_ = new ThemedLabel(QString(), Fonts::qvCaption(), &Theme::muted, hiddenRow_);
    QPushButton* manage = linkButton(QStringLiteral("Manage hidden…"), hiddenRow_);
    manage->setFont(Fonts::qvCaption());
    connect(manage, &QPushButton::clicked, this, [this] {
        state_.shell().setShowRecommendationManager(true);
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
    inspect = [this](const QuickWin& win) { state_.analyses().setReviewingOpportunity(win); };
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
        // Compact: a header row, one line of scope and scan time, and one
        // row of small cards, so the chart and its ranked rows stay in view.
        // One header line: the title, the scope and scan time (cut to the
        // room left, whole in the tooltip), the link.
        auto* header = new QHBoxLayout;
        header->setSpacing(10);
        header->addWidget(
            new ThemedLabel(QStringLiteral("Review opportunities"), Fonts::qvHeadline(), [](const Theme& t) {
                return t.ink;
            }, this));
        const auto& scan = state_.session().scan();
        QString note = ExploreRules::scopeNote(scan && scan->indexPath.has_value());
        if (scan) {
            const QLocale locale;
            note += QStringLiteral(" · Scanned ") +
                    locale.toString(scan->finishedAt.toLocalTime().date(), QLocale::ShortFormat) + QLatin1Char(' ') +
                    locale.toString(scan->finishedAt.toLocalTime().time(), QLocale::ShortFormat);
        }
        auto* noteLabel = new ElidingLabel(note, Fonts::qvCaption(), &Theme::muted, Qt::ElideRight, this);
        noteLabel->setToolTip(PlainText::toolTip(note));
        header->addWidget(noteLabel, 1, Qt::AlignBaseline);
        QPushButton* developer = linkButton(QStringLiteral("Developer Storage"), this);
        connect(developer, &QPushButton::clicked, this, [this] { state_.setTab(AppTab::developer); });
        header->addWidget(developer);
        block_->addLayout(header);
        auto* scroll = new QScrollArea(this);
        scroll->setFrameShape(QFrame::NoFrame);
        scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
        scroll->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
        scroll->setWidgetResizable(true);
        auto* rowWidget = new QWidget(scroll);
        auto* row = new QHBoxLayout(rowWidget);
        row->setContentsMargins(0, 0, 0, 0);
        row->setSpacing(12);
        for (const QuickWin& win : cards) {
            row->addWidget(card(win), 0, Qt::AlignTop);
            ++cardCount_;
        }
        row->addStretch(1);
        scroll->setWidget(rowWidget);
        scroll->setFixedHeight(rowWidget->sizeHint().height() + scroll->horizontalScrollBar()->sizeHint().height());
        block_->addWidget(scroll);
        break;
    }
    }
    hiddenRow_->setVisible(found.hiddenCount > 0);
    hiddenCount_ = found.hiddenCount;
    hiddenText_->setText(hiddenRowText());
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
    // consequence with the measured size, the title (wrapped, whole), the
    // rebuild cost beside the button. Every line is whole; where the
    // consequence or the cost is longer than its room it ends with an
    // ellipsis and is whole in the tooltip. The size is never cut.
    constexpr int kWidth = 292; // room for a consequence beside its size
    constexpr int kPadding = 10;
    constexpr int kGap = 6;
    const int textWidth = kWidth - 2 * kPadding;
    auto* card = new OpportunityCard(this);
    card->setFixedWidth(kWidth);
    auto* layout = new QVBoxLayout(card);
    layout->setContentsMargins(kPadding, 6, kPadding, 6);
    layout->setSpacing(2);
    // One line of text cut to `width`, less a little the row's rounding may take.
    const auto fitted = [card](const QString& text, const QFont& font, ThemedLabel::ColorRole color, int width) {
        bool cut = false;
        auto* label = new ThemedLabel(firstLines(text, font, std::max(width - 4, 1), 1, &cut), font, color, card);
        if (cut) {
            label->setToolTip(PlainText::toolTip(text));
        }
        return label;
    };

    const QString consequence = ExploreRules::consequenceLabel(win.consequence);
    QFont captionBold = Fonts::qvCaption();
    captionBold.setWeight(QFont::DemiBold);
    QFont sizeFont = Fonts::qvCaption();
    sizeFont.setStyleHint(QFont::Monospace);
    const QString size = ChartText::size(win.size) + QStringLiteral(" measured");
    auto* top = new QHBoxLayout;
    top->setSpacing(kGap);
    auto* sizeLabel = new ThemedLabel(size, sizeFont, &Theme::ink, card);
    const int room = textWidth - sizeLabel->sizeHint().width() - kGap;
    top->addWidget(fitted(consequence, captionBold, &Theme::accentDeep, room), 1);
    top->addWidget(sizeLabel);
    layout->addLayout(top);

    layout->addWidget(wrappingLabel(win.title, Fonts::qvHeadline(), &Theme::ink, card));

    auto* button = new QPushButton(QStringLiteral("Inspect opportunity"), card);
    button->setFont(Fonts::qvCaption());
    button->setAccessibleName(QStringLiteral("Inspect ") + win.title + QStringLiteral(", ") + consequence);
    button->setEnabled(bool(inspect));
    connect(button, &QPushButton::clicked, this, [this, win] {
        if (inspect) {
            inspect(win);
        }
    });
    auto* bottom = new QHBoxLayout;
    bottom->setSpacing(kGap);
    if (!win.rebuildCost.isEmpty()) {
        const int room = textWidth - button->sizeHint().width() - kGap;
        bottom->addWidget(fitted(win.rebuildCost, Fonts::qvCaption(), &Theme::ink, room), 1);
    } else {
        bottom->addStretch(1);
    }
    bottom->addWidget(button);
    layout->addLayout(bottom);
    card->setFixedHeight(layout->totalHeightForWidth(kWidth));
    return card;
}

} // namespace qv
