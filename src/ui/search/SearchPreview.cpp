/*
 * Lays out two stacked pages, an empty notice and a hit's details, and switches between them in
 * setHit(). The hit is kept as a copy, since the theme step needs it again to choose between
 * folder and document symbols. Button clicks leave the widget as signals without any data; whoever
 * receives them must know which hit is meant.
 */
#include "ui/search/SearchPreview.hpp"

#include "core/foundation/FileNameCodec.hpp"
#include "core/foundation/Formatters.hpp"
#include "ui/theme/Labels.hpp"
#include "ui/theme/Placeholder.hpp"
#include "ui/theme/PlainText.hpp"
#include "ui/theme/QVButton.hpp"
#include "ui/theme/Symbols.hpp"
#include "ui/theme/Theme.hpp"
#include "ui/theme/ThemeEnvironment.hpp"

#include <QEvent>
#include <QHBoxLayout>
#include <QLabel>
#include <QScrollArea>
#include <QStackedWidget>
#include <QVBoxLayout>

namespace qv {

SearchPreview::SearchPreview(QWidget* parent) : QWidget(parent)
{
    stack_ = new QStackedWidget(this);
    auto* outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    outer->addWidget(stack_);

    // No selection.
    const Placeholder empty = Placeholder::make(QStringLiteral("doc.text.magnifyingglass"), tr("Select a result"));
    emptyTitle_ = empty.title;
    // The order of insertion matters: this page gets index 0 and the detail page index 1, and both
    // setHit() and showsHit() use those numbers.
    stack_->addWidget(empty.widget);

    // A selected hit.
    auto* scroll = new QScrollArea;
    scroll->setWidgetResizable(true);
    scroll->setFrameShape(QFrame::NoFrame);
    scroll->setVerticalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    // Without sideways scrolling the contents must fit the width of the pane, which is why the
    // name is elided.
    scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    auto* detail = new QWidget;
    auto* column = new QVBoxLayout(detail);
    column->setContentsMargins(24, 24, 24, 24);
    column->setSpacing(16);

    auto* header = new QHBoxLayout;
    header->setSpacing(12);
    symbol_ = new QLabel;
    header->addWidget(symbol_, 0, Qt::AlignVCenter);
    auto* titles = new QVBoxLayout;
    titles->setSpacing(2);
    // Two lines at most, cut in the middle: a long name never widens the pane.
    name_ = new ElidingLabel(QString(), Fonts::system(18, QFont::DemiBold), &Theme::ink, Qt::ElideMiddle);
    name_->setMaximumLines(2);
    titles->addWidget(name_);
    size_ = new QLabel;
    // Caption size with digits of one width.
    size_->setFont(Fonts::monospaced(Fonts::designSize(Fonts::qvCaption())));
    titles->addWidget(size_);
    header->addLayout(titles, 1);
    column->addLayout(header);

    path_ = new PathText(QString(), Fonts::qvCaption(), &Theme::faintText);
    column->addWidget(path_);

    // The clock and the date share one widget so that both vanish together, with their spacing,
    // when a hit has no date.
    modifiedRow_ = new QWidget;
    auto* modifiedLayout = new QHBoxLayout(modifiedRow_);
    modifiedLayout->setContentsMargins(0, 0, 0, 0);
    modifiedLayout->setSpacing(6);
    clock_ = new QLabel;
    modifiedLayout->addWidget(clock_);
    modified_ = new QLabel;
    modified_->setFont(Fonts::qvCaption());
    modifiedLayout->addWidget(modified_, 1);
    column->addWidget(modifiedRow_);

    auto* actions = new QVBoxLayout;
    actions->setSpacing(8);
    reveal_ = new QVSecondaryButton(tr("Reveal"), true);
    reveal_->setSymbol(QStringLiteral("arrow.up.forward.app"));
    quickLook_ = new QVSecondaryButton(tr("Quick Look"), true);
    quickLook_->setSymbol(QStringLiteral("eye"));
    stage_ = new QVSecondaryButton(tr("Stage"), true);
    stage_->setSymbol(QStringLiteral("tray.and.arrow.down"));
    for (QVSecondaryButton* button : {reveal_, quickLook_, stage_}) {
        actions->addWidget(button);
    }
    column->addLayout(actions);
    column->addStretch();
    scroll->setWidget(detail);
    stack_->addWidget(scroll);

    // The clicks are only passed on; the preview carries out none of the actions itself.
    connect(reveal_, &QPushButton::clicked, this, &SearchPreview::revealRequested);
    connect(quickLook_, &QPushButton::clicked, this, &SearchPreview::quickLookRequested);
    connect(stage_, &QPushButton::clicked, this, &SearchPreview::stageRequested);

    applyTheme();
    // Starts on the empty page, the same state a cleared selection leads to.
    setHit(std::nullopt);
}

bool SearchPreview::showsHit() const
{
    return stack_->currentIndex() == 1;
}

void SearchPreview::setHit(const std::optional<SearchHit>& hit)
{
    hit_ = hit;
    // Without a hit only the page changes. The detail labels keep their former texts, out of
    // sight, until the next hit overwrites them.
    if (!hit_) {
        stack_->setCurrentIndex(0);
        return;
    }
    name_->setText(hit_->name);
    // The name may be shortened on screen, so the tooltip carries it in full.
    name_->setToolTip(PlainText::toolTip(FileNameCodec::displayable(hit_->name)));
    size_->setText(ByteFormat::string(hit_->size));
    path_->setPath(hit_->path);
    modifiedRow_->setVisible(hit_->modified.has_value());
    if (hit_->modified) {
        modified_->setText(tr("Modified ") + DateFormat::relative(hit_->modified));
    } else {
        modified_->clear();
    }
    // Needed on each new hit, not just on theme changes, because the symbol depends on hit_. It
    // runs before the page is switched, so the page appears with the right symbol.
    applyTheme();
    stack_->setCurrentIndex(1);
}

bool SearchPreview::event(QEvent* event)
{
    // The event is handled in addition to the normal processing, so it still goes on to QWidget.
    if (ThemeEnvironment::isEnvironmentEvent(event)) {
        applyTheme();
    }
    return QWidget::event(event);
}

void SearchPreview::applyTheme()
{
    // An environment event can only be acted on once the constructor has begun to create the
    // widgets.
    if (!stack_) {
        return;
    }
    const Theme theme = ThemeEnvironment::theme(this);
    // False without a hit, so the document symbol is the fallback.
    const bool folder = hit_ && hit_->isDirectory;
    Symbols::showOn(symbol_, folder ? QStringLiteral("folder.fill") : QStringLiteral("doc.fill"), theme.faint, 24);
    setTextColor(size_, theme.muted);
    Symbols::showOn(clock_, QStringLiteral("clock"), theme.faint, 12);
    setTextColor(modified_, theme.faintText);
}

} // namespace qv
