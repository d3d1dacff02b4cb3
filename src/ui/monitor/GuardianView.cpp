/*
 * Draws the guardian panel by building its whole content anew from the model whenever the model or
 * the theme changes. Showing the widget asks the model to refresh, and the model's changed signal
 * leads back to rebuild(), which replaces body_ and resizes the panel and its window. Nothing is
 * updated in place, so each block simply reads the current model and is left out when it has no
 * data. Clicks go back out through the model, the optional cleanup queue and the openApplication_
 * callback.
 */
#include "ui/monitor/GuardianView.hpp"

#include "core/monitor/GuardianModel.hpp"
#include "core/foundation/Formatters.hpp"
#include "ui/theme/Divider.hpp"
#include "ui/theme/Labels.hpp"
#include "ui/theme/PlainText.hpp"
#include "ui/theme/Symbols.hpp"
#include "ui/theme/Theme.hpp"
#include "ui/theme/ThemeEnvironment.hpp"

#include <QHBoxLayout>
#include <QLabel>
#include <QProgressBar>
#include <QPushButton>
#include <QVBoxLayout>

namespace qv {

namespace {

// A fixed colour, the same in light and dark themes. The badge's style sheet below repeats it in
// decimal, 224, 122, 16, so the two have to be changed together.
const QColor kOrange(0xE0, 0x7A, 0x10);

// Wrapping is off unless asked for, which keeps figures on one line; the write alerts turn it on.
QLabel* guardianLabel(const QString& text, const QFont& font, const QColor& color, QWidget* parent, bool wrap = false)
{
    return plainLabel(text, font, color, parent, wrap);
}

// One line, cut in the middle when it does not fit: both ends of a name or
// path tell which one it is.
ElidingLabel* nameLabel(const QString& text, const QFont& font, QWidget* parent,
                        ThemedLabel::ColorRole color = &Theme::ink)
{
    auto* name = new ElidingLabel(text, font, std::move(color), Qt::ElideMiddle, parent);
    // Ignoring the text's own width keeps a long name from pushing the figure beside it out of the
    // fixed-width panel. The label takes the room that is left and shortens its text to fit.
    name->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Fixed);
    return name;
}

} // namespace

// The model is held by reference and has to outlive the view. The queue may be null and the
// callback empty; both are checked before use.
GuardianView::GuardianView(GuardianModel& model, CleanupQueue* queue, std::function<void()> openApplication,
                           QWidget* parent)
    : QWidget(parent), model_(model), queue_(queue), openApplication_(std::move(openApplication))
{
    // Only the width is fixed. The height follows the blocks that rebuild() puts in.
    setFixedWidth(kWidth);
    layout_ = new QVBoxLayout(this);
    layout_->setContentsMargins(0, 0, 0, 0);
    connect(&model_, &GuardianModel::changed, this, &GuardianView::rebuild);
    // Many labels receive plain colours copied from the theme while building, so a new theme needs
    // a new build.
    ThemeEnvironment::onThemeChange(this, "qv.guardianBody", [this] { rebuild(); });
    // The first content is drawn from what the model already holds, without waiting for a signal.
    rebuild();
}

void GuardianView::showEvent(QShowEvent* event)
{
    QWidget::showEvent(event);
    // The old content stays visible until the model reports a change.
    model_.refresh();
}

void GuardianView::rebuild()
{
    // A rebuild may be set off by a button inside the old body, so that body must survive until
    // its click has been handled; deleteLater() waits for the event loop. Hiding it at once takes
    // it out of view and out of the layout's size, so old and new content do not stack up.
    if (body_) {
        body_->hide();
        body_->deleteLater();
    }
    const Theme theme = ThemeEnvironment::theme(this);
    body_ = new QWidget(this);
    auto* column = new QVBoxLayout(body_);
    column->setContentsMargins(14, 14, 14, 14);
    column->setSpacing(12);
    const QFont caption = Fonts::system(11);
    const QFont caption2 = Fonts::system(10);
    const QFont bold = Fonts::system(12, QFont::Bold);

    auto* header = new QHBoxLayout;
    header->addWidget(guardianLabel(QStringLiteral("Quorvane Guardian"), Fonts::qvHeadline(), theme.ink, body_));
    header->addStretch();
    if (model_.lowSpace()) {
        auto* badge = guardianLabel(QStringLiteral("Low Space"), Fonts::system(11, QFont::Bold), kOrange, body_);
        badge->setObjectName(QStringLiteral("lowSpace"));
        badge->setContentsMargins(6, 2, 6, 2);
        // The alpha of 51 out of 255 gives the badge a background of one fifth strength behind
        // text in the full colour.
        badge->setStyleSheet(QStringLiteral("background: rgba(224,122,16,51); border-radius: 8px;"));
        header->addWidget(badge);
    }
    column->addLayout(header);

    const VolumeCapacity& capacity = model_.capacity();
    const std::optional<qint64> available = model_.available();
    // The total must be known and above zero because it is the divisor below. If either figure is
    // missing, the bar and its captions are left out together.
    if (capacity.total && *capacity.total > 0 && available) {
        auto* bar = new QProgressBar(body_);
        bar->setRange(0, 1000);
        bar->setTextVisible(false);
        bar->setFixedHeight(6);
        // The bar shows used space in thousandths. With a total of 500 and 125 available, 375 *
        // 1000 / 500 gives 750, three quarters full. Multiplying first matters, as 375 / 500 in
        // integers would be 0. The lower bound of 0 covers an available figure above the total.
        bar->setValue(int(std::max<qint64>(0, *capacity.total - *available) * 1000 / *capacity.total));
        column->addWidget(bar);
        auto* row = new QHBoxLayout;
        row->addWidget(guardianLabel(ByteFormat::string(*available) + QStringLiteral(" available"), caption, theme.ink, body_));
        row->addStretch();
        row->addWidget(guardianLabel(ByteFormat::string(*capacity.total) + QStringLiteral(" total"), caption, theme.muted, body_));
        column->addLayout(row);
    }

    if (!model_.writeAlerts().empty()) {
        column->addWidget(new Divider(Qt::Horizontal, body_));
        auto* title = new QHBoxLayout;
        auto* symbol = new QLabel(body_);
        Symbols::showOn(symbol, QStringLiteral("exclamationmark.triangle.fill"), kOrange, 14);
        title->addWidget(symbol);
        title->addWidget(guardianLabel(QStringLiteral("SSD Write-Rate Watch"), bold, kOrange, body_));
        title->addStretch();
        column->addLayout(title);
        const auto& alerts = model_.writeAlerts();
        // At most three alerts, in the model's order, keep the panel short. Each may wrap, which
        // is why the height is worked out again at the end.
        for (size_t i = 0; i < alerts.size() && i < 3; ++i) {
            column->addWidget(guardianLabel(alerts[i].summary(), caption2, theme.ink, body_, true));
        }
    }

    if (const auto& report = model_.agentReport(); report && !report->findings.empty()) {
        column->addWidget(new Divider(Qt::Horizontal, body_));
        auto* title = new QHBoxLayout;
        title->addWidget(guardianLabel(QStringLiteral("AI Agent Stores"), bold, theme.ink, body_));
        title->addStretch();
        // This figure is taken from the report and is not a sum of the rows below, which stop at
        // four.
        title->addWidget(guardianLabel(ByteFormat::string(report->totalAllocatedBytes), caption, theme.muted, body_));
        column->addLayout(title);
        for (size_t i = 0; i < report->findings.size() && i < 4; ++i) {
            const AgentStoreFinding& finding = report->findings[i];
            auto* row = new QHBoxLayout;
            auto* name = nameLabel(finding.agent + QStringLiteral(" · ") + finding.label, caption, body_);
            // The label may be cut in the middle, so the tooltip gives the path.
            name->setToolTip(PlainText::nameToolTip(finding.path));
            row->addWidget(name, 1);
            row->addWidget(guardianLabel(ByteFormat::string(finding.allocatedBytes), caption, theme.muted, body_));
            column->addLayout(row);
        }
    }

    if (const auto& proposals = model_.proposals(); !proposals.empty()) {
        column->addWidget(new Divider(Qt::Horizontal, body_));
        // The number counts the whole list: with six proposals the title says 6 above four rows.
        column->addWidget(guardianLabel(QStringLiteral("AI Agent Proposals (%1)").arg(qint64(proposals.size())), bold,
                                theme.ink, body_));
        for (size_t i = 0; i < proposals.size() && i < 4; ++i) {
            // A copy, because the click handler below keeps it. The model's list may have changed
            // by the time the button is pressed, and a reference into it could then dangle.
            const AgentProposal proposal = proposals[i];
            auto* row = new QHBoxLayout;
            auto* text = new QVBoxLayout;
            text->setSpacing(1);
            auto* name = nameLabel(proposal.name, caption, body_);
            name->setToolTip(PlainText::nameToolTip(proposal.path));
            text->addWidget(name);
            text->addWidget(nameLabel(proposal.agentName + QStringLiteral(" · ") +
                                          ByteFormat::string(proposal.measuredBytes),
                                      caption2, body_, &Theme::muted));
            row->addLayout(text, 1);
            if (queue_) {
                auto* review = new QPushButton(QStringLiteral("Review"), body_);
                CleanupQueue* queue = queue_;
                // The proposal is imported before the application is opened, so it has been handed
                // to the queue by then. Without a callback the import still takes place.
                connect(review, &QPushButton::clicked, this, [this, proposal, queue] {
                    model_.importProposal(proposal, *queue);
                    if (openApplication_) {
                        openApplication_();
                    }
                });
                row->addWidget(review);
            }
            column->addLayout(row);
        }
    }

    if (!model_.deltas().empty()) {
        column->addWidget(new Divider(Qt::Horizontal, body_));
        column->addWidget(guardianLabel(QStringLiteral("Top Growth (24h)"), bold, theme.ink, body_));
        const auto& deltas = model_.deltas();
        // The first four entries are shown in the order the model gives them; no sorting happens
        // here.
        for (size_t i = 0; i < deltas.size() && i < 4; ++i) {
            auto* row = new QHBoxLayout;
            auto* name = nameLabel(deltas[i].name, caption, body_);
            name->setToolTip(PlainText::nameToolTip(deltas[i].path));
            row->addWidget(name, 1);
            row->addWidget(guardianLabel(QStringLiteral("+") + ByteFormat::string(deltas[i].growth()), caption, kOrange, body_));
            column->addLayout(row);
        }
    }

    column->addWidget(new Divider(Qt::Horizontal, body_));
    auto* buttons = new QHBoxLayout;
    auto* open = new QPushButton(QStringLiteral("Open Quorvane"), body_);
    // Calling an empty std::function throws, hence the test inside the handler.
    connect(open, &QPushButton::clicked, this, [this] {
        if (openApplication_) {
            openApplication_();
        }
    });
    buttons->addWidget(open);
    buttons->addStretch();
    auto* refresh = new QPushButton(QStringLiteral("Refresh"), body_);
    // Read once for each build, so the button's state changes with the next rebuild and not by
    // itself.
    refresh->setEnabled(!model_.isRefreshing());
    connect(refresh, &QPushButton::clicked, &model_, &GuardianModel::refresh);
    buttons->addWidget(refresh);
    column->addLayout(buttons);
    layout_->addWidget(body_);
    // Shown now rather than when the layout gets to it, so the sizes below
    // count the new blocks and the window grows to the wrapped alerts.
    body_->show();
    adjustSize();
    // The panel is sized first and its window after it, since the window's size depends on the
    // panel's. When the panel is itself the top-level widget, window() returns this and the second
    // step is skipped.
    if (QWidget* window = this->window(); window && window != this) {
        window->adjustSize();
    }
}

// Searches the current body at every depth. An old body still waiting for deletion is not
// searched, labels without text are skipped, and button captions are not included because buttons
// are not labels.
QStringList GuardianView::shownTexts() const
{
    QStringList texts;
    if (body_) {
        for (const QLabel* l : body_->findChildren<QLabel*>()) {
            if (!l->text().isEmpty()) {
                texts << l->text();
            }
        }
    }
    return texts;
}

} // namespace qv
