/*
 * Builds a fixed-size popup that explains one opportunity: a scrolling column of text blocks above
 * a footer of buttons that stays in view. The constructor lays out everything from the opportunity
 * it is given, and the click handlers later work from the stored copy. Revealing leaves the popup
 * open, while Done and staging both close it. Closing arrives at hideEvent, which reports the end
 * to the owner once.
 */
#include "ui/shell/ReviewGuidePopover.hpp"

#include "core/cleanup/CleanupQueue.hpp"
#include "core/foundation/Formatters.hpp"
#include "core/layout/ExploreRules.hpp"
#include "core/opportunities/DeveloperCleanupRecipe.hpp"
#include "core/opportunities/QuickWinStaging.hpp"
#include "ui/developer/RepositoryEvidenceView.hpp"
#include "ui/theme/PlainText.hpp"
#include "ui/theme/Divider.hpp"
#include "ui/theme/DesktopActions.hpp"
#include "ui/theme/Labels.hpp"
#include "ui/theme/Symbols.hpp"
#include "ui/theme/Theme.hpp"
#include "ui/theme/ThemeEnvironment.hpp"

#include <QFrame>
#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QPushButton>
#include <QScrollArea>
#include <QVBoxLayout>

namespace qv {
namespace {


// One place for the headline and caption fonts, so the blocks below keep the same type sizes.
QFont guideHeadline() { return Fonts::qvHeadline(); }
QFont guideCaption() { return Fonts::qvCaption(); }

QWidget* guideDivider(QWidget* parent) { return new Divider(Qt::Horizontal, parent); }

} // namespace

// Static and free of popover state, so another view can append the same block to its own column.
// The labels, icons and divider are children of block, so deleting block removes the whole guide.
void ReviewGuidePopover::addRecipe(QVBoxLayout* column, const DeveloperCleanupRecipe& recipe, QWidget* parent)
{
    auto* block = new QWidget(parent);
    block->setObjectName(QStringLiteral("reviewGuideRecipe"));
    auto* lines = new QVBoxLayout(block);
    lines->setContentsMargins(0, 0, 0, 0);
    lines->setSpacing(8);
    lines->addWidget(guideDivider(block));
    lines->addWidget(wrappingLabel(QStringLiteral("Review guide · ") + recipe.owner, guideHeadline(), &Theme::ink, block));
    const QFont subheadline = Fonts::system(12, QFont::Bold);
    lines->addWidget(new ThemedLabel(QStringLiteral("Before you start"), subheadline, &Theme::ink, block));
    for (const QString& step : recipe.beforeReview) {
        // One row per step. The icon is aligned to the top so that it stays beside the first line
        // when a long step wraps, and the label's stretch of 1 gives it the rest of the width.
        auto* row = new QHBoxLayout;
        row->setSpacing(6);
        auto* icon = new QLabel(block);
        Symbols::showOn(icon, QStringLiteral("checklist"), &Theme::accentDeep, 14);
        row->addWidget(icon, 0, Qt::AlignTop);
        row->addWidget(wrappingLabel(step, Fonts::qvBody(), &Theme::ink, block), 1);
        lines->addLayout(row);
    }
    lines->addWidget(wrappingLabel(recipe.approach, Fonts::qvBody(), &Theme::ink, block));
    lines->addWidget(new ThemedLabel(QStringLiteral("Afterwards"), subheadline, &Theme::ink, block));
    lines->addWidget(wrappingLabel(recipe.afterReview, Fonts::qvBody(), &Theme::muted, block));
    column->addWidget(block);
}

QString ReviewGuidePopover::consequenceText(CleanupConsequence consequence)
{
    return ExploreRules::consequenceLabel(consequence);
}

// The line breaks stand between paths, not after them: two paths give one break, and an empty list
// gives an empty string.
QString ReviewGuidePopover::pathsText(const QuickWin& opportunity)
{
    // One line per path, whatever its name holds.
    QStringList lines;
    for (const QString& path : opportunity.paths) {
        lines << PlainText::name(path);
    }
    return lines.join(QLatin1Char('\n'));
}

ReviewGuidePopover::ReviewGuidePopover(const QuickWin& opportunity, CleanupQueue* queue, QWidget* parent)
    : QWidget(parent, Qt::Popup), opportunity_(opportunity), queue_(queue)
{
    // The default action, set before any button exists. It is a public member read at click time,
    // so a replacement assigned after construction takes effect.
    reveal = [](const QStringList& paths) {
        for (const QString& path : paths) {
            DesktopActions::revealInFileManager(path);
        }
    };
    setFixedSize(kWidth, kHeight);
    setAccessibleName(opportunity.title);

    auto* outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    outer->setSpacing(0);

    auto* content = new QWidget;
    auto* column = new QVBoxLayout(content);
    column->setContentsMargins(20, 20, 20, 20);
    column->setSpacing(14);
    column->setAlignment(Qt::AlignTop | Qt::AlignLeft);

    column->addWidget(wrappingLabel(opportunity.title, Fonts::system(17, QFont::Bold), &Theme::ink, content));
    column->addWidget(wrappingLabel(consequenceText(opportunity.consequence), guideHeadline(), &Theme::ink, content));

    auto* paths = new ThemedLabel(pathsText(opportunity), guideCaption(), &Theme::muted, content);
    paths->setObjectName(QStringLiteral("reviewGuidePaths"));
    // The label's text has passed through PlainText::name, so the raw paths are handed over
    // separately.
    copiesPathsExactly(paths, opportunity.paths);
    // Without wrapping a path takes exactly one line, so the height limit counts paths: with a
    // line spacing of 14 the label stops at 56 pixels, and a fifth path is cut.
    paths->setWordWrap(false);
    // At most four lines; the rest is cut.
    paths->setMaximumHeight(paths->fontMetrics().lineSpacing() * 4);
    paths->setAlignment(Qt::AlignTop | Qt::AlignLeft);
    // Ignored keeps a long path from widening the column, which matters because the horizontal
    // scroll bar is switched off.
    paths->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Maximum);
    column->addWidget(paths);

    column->addWidget(new ThemedLabel(QStringLiteral("Measured: ") + ByteFormat::string(opportunity.size), guideHeadline(),
                                      &Theme::ink, content));
    column->addWidget(wrappingLabel(opportunity.evidence, Fonts::qvBody(), &Theme::ink, content));
    column->addWidget(wrappingLabel(opportunity.rebuildCost, Fonts::qvBody(), &Theme::muted, content));
    if (opportunity.ruleID == QLatin1String("node.nodeModules")) {
        column->addWidget(new RepositoryEvidenceView(opportunity.paths, content));
    }
    // A rule without a recipe gives an empty result, and the guide block is then left out.
    if (const auto recipe = DeveloperCleanupRecipe::forRule(opportunity.ruleID, opportunity.title,
                                                            opportunity.requiresToolManagedCleanup)) {
        addRecipe(column, *recipe, content);
    }
    column->addWidget(wrappingLabel(
        QStringLiteral("Review the contents first. Measured size is not a guarantee of space recovered."), guideCaption(),
        &Theme::ink, content));

    // The content has no parent until setWidget hands it to the scroll area. Being resizable, it
    // follows the viewport's width, which the wrapping labels need, and the permanent vertical bar
    // keeps that width the same however long the text is.
    auto* scroll = new QScrollArea(this);
    scroll->setWidget(content);
    scroll->setWidgetResizable(true);
    scroll->setFrameShape(QFrame::NoFrame);
    scroll->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    // Both fills are off so that the paper drawn in paintEvent shows through. This has to come
    // after setWidget, which turns the content's own fill on.
    scroll->viewport()->setAutoFillBackground(false);
    content->setAutoFillBackground(false);
    outer->addWidget(scroll, 1);
    outer->addWidget(guideDivider(this));

    auto* footer = new QWidget(this);
    auto* buttons = new QVBoxLayout(footer);
    buttons->setContentsMargins(20, 20, 20, 20);
    buttons->setSpacing(10);
    buttons->setAlignment(Qt::AlignLeft);
    auto* row = new QHBoxLayout;
    reveal_ = new QPushButton(QStringLiteral("Reveal in File Manager"), footer);
    row->addWidget(reveal_);
    // add_ stays null when the opportunity needs its own tool or there is no queue, so the code
    // below checks it before use.
    if (!opportunity.requiresToolManagedCleanup && queue_) {
        add_ = new QPushButton(QStringLiteral("Add to Review Queue"), footer);
        row->addWidget(add_);
    }
    row->addStretch(1);
    buttons->addLayout(row);
    done_ = new QPushButton(QStringLiteral("Done"), footer);
    buttons->addWidget(done_, 0, Qt::AlignLeft);
    outer->addWidget(footer);
    for (QPushButton* button : {reveal_, add_, done_}) {
        if (button) {
            button->setAutoDefault(false);
        }
    }

    // Uses the stored copy, because the constructor's reference may be gone by the time of a
    // click. An empty reveal function makes the button do nothing.
    connect(reveal_, &QPushButton::clicked, this, [this] {
        if (reveal) {
            reveal(opportunity_.paths);
        }
    });
    if (add_) {
        // The queue pointer is copied out of the popover because close() follows at once: the
        // completion callback must not depend on this widget still being there. The queue itself
        // has to outlive the staging.
        connect(add_, &QPushButton::clicked, this, [this] {
            // The review opens once the items are in.
            CleanupQueue* queue = queue_;
            QuickWinStaging::stage(opportunity_, *queue, [queue](int) { queue->openReview(); });
            close();
        });
    }
    connect(done_, &QPushButton::clicked, this, &QWidget::close);
}

// Done, staging and a click outside all end in a hide, so this is the one place that reports it.
// finished_ keeps a second hide from emitting dismissed again.
void ReviewGuidePopover::hideEvent(QHideEvent* event)
{
    QWidget::hideEvent(event);
    if (!finished_) {
        finished_ = true;
        emit dismissed();
    }
}

void ReviewGuidePopover::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    const Theme theme = ThemeEnvironment::theme(this);
    painter.fillRect(rect(), theme.paper);
    painter.setPen(theme.line);
    // The half-pixel inset centres the one-pixel pen on the edge pixels: at 420 by 500 the frame
    // runs from 0.5 to 419.5 and 499.5, so no side is clipped.
    painter.drawRect(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5));
}

} // namespace qv
