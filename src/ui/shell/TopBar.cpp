/*
 * Builds the window's top strip and the capsule name filter in it. User input goes straight to
 * AppState, and the bar changes only when refresh() reads the model back, either through the
 * model's change signals or directly after a Home click. Colours take a second path: an
 * environment event makes applyTheme() render the icons again, while the painted shapes ask for
 * the theme at each paint. Both functions touch the child widgets unchecked, so the constructors
 * call them last.
 */
#include "ui/shell/TopBar.hpp"

#include "core/cleanup/CleanupQueue.hpp"
#include "core/state/AppState.hpp"
#include "ui/theme/Labels.hpp"
#include "ui/theme/PlainText.hpp"
#include "ui/theme/Drawing.hpp"
#include "ui/theme/IconChipButton.hpp"
#include "ui/theme/Symbols.hpp"
#include "ui/theme/Theme.hpp"
#include "ui/theme/ThemeEnvironment.hpp"

#include <QAction>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPainter>
#include <QPushButton>
#include <QShortcut>
#include <QToolButton>

namespace qv {
namespace {

// The back control: a chevron in a 26-point outlined circle.
class RoundBackButton : public QAbstractButton {
public:
    explicit RoundBackButton(QWidget* parent) : QAbstractButton(parent)
    {
        setFixedSize(26, 26);
        setCursor(Qt::PointingHandCursor);
    }

protected:
    void paintEvent(QPaintEvent*) override
    {
        const Theme theme = ThemeEnvironment::theme(this);
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        // The opacity covers circle and chevron alike, so a disabled button fades as a whole.
        painter.setOpacity(isEnabled() ? 1.0 : 0.4);
        // The half-pixel inset puts the 1-pixel outline on whole pixels: the 26-point square
        // becomes 0.5 to 25.5, and the pen covers 0 to 26 without being clipped.
        const QRectF circle = QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5);
        painter.setPen(QPen(theme.line, 1));
        painter.setBrush(theme.card);
        painter.drawEllipse(circle);
        // The 10 by 12 box at (8, 7) has its centre at (13, 13), the middle of the circle.
        Symbols::paint(painter, QStringLiteral("chevron.left"), QRectF(8, 7, 10, 12), theme.muted, 1.2);
    }
};

// The button comes back without an icon, because the icon's colour depends on the theme; the
// owner's applyTheme() sets it. The property only records the symbol's name on the button.
QToolButton* symbolButton(const QString& symbol, QWidget* parent)
{
    auto* button = new QToolButton(parent);
    button->setAutoRaise(true);
    button->setToolButtonStyle(Qt::ToolButtonIconOnly);
    button->setProperty("qvSymbol", symbol);
    return button;
}

} // namespace

SearchField::SearchField(QWidget* parent) : QWidget(parent)
{
    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(10, 6, 10, 6);
    row->setSpacing(6);
    magnifier_ = new QLabel(this);
    magnifier_->setFixedSize(14, 14);
    row->addWidget(magnifier_);
    field_ = new QLineEdit(this);
    field_->setFrame(false);
    field_->setPlaceholderText(QStringLiteral("Filter by name…"));
    field_->setFont(Fonts::qvBody());
    field_->setAccessibleName(QStringLiteral("Filter scanned items by name"));
    field_->setAttribute(Qt::WA_MacShowFocusRect, false);
    // The field draws no background of its own, so the capsule from paintEvent() shows through
    // behind the text.
    field_->setStyleSheet(QStringLiteral("QLineEdit { background: transparent; border: none; }"));
    row->addWidget(field_, 1);
    clear_ = symbolButton(QStringLiteral("xmark.circle.fill"), this);
    clear_->setAccessibleName(QStringLiteral("Clear name filter"));
    clear_->setFixedSize(16, 16);
    clear_->setFocusPolicy(Qt::NoFocus);
    clear_->hide();
    row->addWidget(clear_);
    // Takes focus only when clicked, never by itself.
    setFocusPolicy(Qt::NoFocus);

    // textEdited fires for the user's typing only, not for setText() or clear(), so text written
    // back from the model is not reported as a new edit.
    connect(field_, &QLineEdit::textEdited, this, [this](const QString& text) {
        clear_->setVisible(!text.isEmpty());
        emit textEdited(text);
    });
    connect(clear_, &QToolButton::clicked, this, [this] {
        // clear() raises no textEdited from the field, so hiding the button and reporting the
        // empty text are done by hand here.
        field_->clear();
        clear_->hide();
        emit textEdited(QString());
    });
    // The clear button takes no Tab stop: Escape in the field does the same.
    auto* escape = new QShortcut(QKeySequence(Qt::Key_Escape), field_, nullptr, nullptr, Qt::WidgetShortcut);
    // Escape goes through the button's click, so both ways of clearing share one handler. With an
    // empty field nothing is reported. The widget context limits the shortcut to the time the
    // field has focus.
    connect(escape, &QShortcut::activated, clear_, [this] {
        if (!field_->text().isEmpty()) {
            clear_->click();
        }
    });
    applyTheme();
}

QString SearchField::text() const { return field_->text(); }

void SearchField::setText(const QString& text)
{
    // QLineEdit::setText moves the cursor to the end and drops the selection and undo history.
    // TopBar::refresh() calls this on every model change, also while the user types in the middle
    // of a word, so equal text must leave the field alone.
    if (field_->text() != text) {
        field_->setText(text);
    }
    // Set even when the text was equal, so the button always matches the text passed in.
    clear_->setVisible(!text.isEmpty());
}

void SearchField::paintEvent(QPaintEvent*)
{
    const Theme theme = ThemeEnvironment::theme(this);
    QPainter painter(this);
    const QRectF capsule = QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5);
    Drawing::fillAndOutline(painter, capsule, capsule.height() / 2, theme.card, theme.line);
}

bool SearchField::event(QEvent* e)
{
    if (ThemeEnvironment::isEnvironmentEvent(e)) {
        applyTheme();
    }
    return QWidget::event(e);
}

void SearchField::applyTheme()
{
    const Theme theme = ThemeEnvironment::theme(this);
    magnifier_->setPixmap(Symbols::icon(QStringLiteral("magnifyingglass"), theme.faint, 12).pixmap(12, 12));
    clear_->setIcon(Symbols::icon(QStringLiteral("xmark.circle.fill"), theme.faint, 14));
    // Works on a copy of the current palette, so the roles not named here keep their colours.
    QPalette p = field_->palette();
    p.setColor(QPalette::Text, theme.ink);
    p.setColor(QPalette::PlaceholderText, theme.faintText);
    field_->setPalette(p);
}

// Keeps a reference to the state, which must therefore outlive the bar. The order of the addWidget
// calls is the order on screen from left to right.
TopBar::TopBar(AppState& state, QWidget* parent) : QWidget(parent), state_(state)
{
    setFixedHeight(kHeight);
    setAutoFillBackground(false);
    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(14, 0, 14, 0);
    row->setSpacing(10);

    home_ = new QPushButton(this);
    home_->setFixedWidth(48);
    home_->setAccessibleName(QStringLiteral("Home"));
    home_->setToolTip(QStringLiteral("Home — keep your current scan (Ctrl+1)"));
    home_->setCheckable(true);
    // A click on a checkable button flips its check mark first. The direct refresh() sets it from
    // the tab again, so pressing Home while already there leaves it checked even when no
    // tabChanged follows.
    connect(home_, &QPushButton::clicked, this, [this] {
        state_.setTab(AppTab::home);
        refresh();
    });
    row->addWidget(home_);

    review_ = new QPushButton(QStringLiteral("Review Queue"), this);
    review_->setToolTip(QStringLiteral("Review staged items before moving anything to Trash"));
    connect(review_, &QPushButton::clicked, this, [this] {
        // Until setCleanupQueue() has supplied a queue, a click does nothing.
        if (cleanup_) {
            cleanup_->openReview();
        }
    });
    row->addWidget(review_);

    breadcrumb_ = new QWidget(this);
    auto* crumbs = new QHBoxLayout(breadcrumb_);
    crumbs->setContentsMargins(4, 0, 0, 0);
    crumbs->setSpacing(6);
    back_ = new RoundBackButton(breadcrumb_);
    back_->setToolTip(QStringLiteral("Previous inspected folder (Ctrl+[)"));
    back_->setAccessibleName(QStringLiteral("Previous inspected folder"));
    connect(back_, &QAbstractButton::clicked, this, [this] { state_.goBack(); });
    crumbs->addWidget(back_);
    forward_ = symbolButton(QStringLiteral("chevron.right"), breadcrumb_);
    forward_->setToolTip(QStringLiteral("Next inspected folder (Ctrl+])"));
    forward_->setAccessibleName(QStringLiteral("Next inspected folder"));
    connect(forward_, &QToolButton::clicked, this, [this] { state_.goForward(); });
    crumbs->addWidget(forward_);
    // One line; a long name is cut in the middle rather than widening the bar.
    folderName_ = new ElidingLabel(QString(), Fonts::qvBodyMedium(), &Theme::ink, Qt::ElideMiddle, breadcrumb_);
    folderName_->setObjectName(QStringLiteral("breadcrumbFolderName"));
    // With the Ignored policy the layout disregards the width the name asks for, and the stretch
    // of 1 gives the label what is left in the breadcrumb.
    folderName_->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
    folderName_->setMinimumWidth(0);
    crumbs->addWidget(folderName_, 1);
    row->addWidget(breadcrumb_, 1);

    row->addSpacing(12);
    // Stands in for the breadcrumb when that is hidden, keeping the controls after it at the right
    // edge; refresh() shows one or the other.
    auto* gap = new QWidget(this);
    gap->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Preferred);
    gap->setObjectName(QStringLiteral("topBarSpacer"));
    row->addWidget(gap, 0);

    filter_ = new SearchField(this);
    filter_->setFixedWidth(240);
    connect(filter_, &SearchField::textEdited, this, [this](const QString& text) { state_.filterByName(text); });
    row->addWidget(filter_);

    settings_ = symbolButton(QStringLiteral("gearshape"), this);
    settings_->setToolTip(QStringLiteral("Settings"));
    settings_->setAccessibleName(QStringLiteral("Settings"));
    connect(settings_, &QToolButton::clicked, this, [this] {
        // The window's "Settings…" command opens the one settings window.
        if (QAction* action = window()->findChild<QAction*>(QStringLiteral("settings"))) {
            action->trigger();
        } else {
            emit settingsRequested();
        }
    });
    row->addWidget(settings_);

    inspector_ = new IconChipButton(QStringLiteral("sidebar.right"), state_.shell().inspectorVisible(), this);
    connect(inspector_, &QAbstractButton::clicked, this,
            [this] { state_.toggleInspector(); });
    row->addWidget(inspector_);

    connect(&state_.shell(), &ShellState::tabChanged, this, &TopBar::refresh);
    connect(&state_.shell(), &ShellState::inspectorVisibleChanged, this, &TopBar::refresh);
    connect(&state_.session(), &ScanSession::scanChanged, this, &TopBar::refresh);
    // One loop works because these signals share one signature, and so one pointer type. Each
    // leads to a full refresh(), which makes the order in which they arrive unimportant.
    for (auto signal : {&NavigationState::searchQueryChanged, &NavigationState::focusChanged,
                        &NavigationState::pathTrailChanged, &NavigationState::backHistoryChanged,
                        &NavigationState::forwardHistoryChanged}) {
        connect(&state_.navigation(), signal, this, &TopBar::refresh);
    }
    applyTheme();
    refresh();
}

// The queue is not owned: it must outlive the bar, or be replaced with null here before it goes.
void TopBar::setCleanupQueue(CleanupQueue* queue) { cleanup_ = queue; }

QAbstractButton* TopBar::backButton() const { return back_; }
// Defined here because turning a QToolButton into its base needs the full class, which the header
// only declares.
QAbstractButton* TopBar::forwardButton() const { return forward_; }

// Copies the model into every control that depends on it. It can run at any time and any number of
// times, since it reads the current state rather than what changed.
void TopBar::refresh()
{
    const bool inspecting = state_.shell().tab() == AppTab::scan;
    home_->setChecked(state_.shell().tab() == AppTab::home);
    breadcrumb_->setVisible(inspecting);
    filter_->setVisible(inspecting);
    inspector_->setVisible(inspecting);
    // Without the breadcrumb the gap takes the free width.
    findChild<QWidget*>(QStringLiteral("topBarSpacer"))->setVisible(!inspecting);

    back_->setEnabled(!state_.navigation().backHistory().empty());
    forward_->setEnabled(!state_.navigation().forwardHistory().empty());
    const auto trail = state_.breadcrumb();
    // The last entry of the trail is the folder shown. An empty trail or a null last entry gives
    // an empty name.
    const QString name = trail.empty() || !trail.back() ? QString() : trail.back()->name;
    folderName_->setText(name);
    folderName_->setToolTip(PlainText::nameToolTip(name));
    filter_->setText(state_.navigation().searchQuery());

    const bool visible = state_.shell().inspectorVisible();
    inspector_->setFilled(visible);
    const QString text = visible ? QStringLiteral("Hide evidence inspector") : QStringLiteral("Show evidence inspector");
    inspector_->setToolTip(text);
    inspector_->setAccessibleName(text);
}

void TopBar::applyTheme()
{
    // Icons are finished images in a fixed colour, so they must be made again when the theme
    // changes. The back button is absent because it reads the theme while painting.
    const Theme theme = ThemeEnvironment::theme(this);
    home_->setIcon(Symbols::icon(QStringLiteral("house"), theme.ink, 16));
    review_->setIcon(Symbols::icon(QStringLiteral("tray"), theme.ink, 16));
    forward_->setIcon(Symbols::icon(QStringLiteral("chevron.right"), theme.muted, 14));
    settings_->setIcon(Symbols::icon(QStringLiteral("gearshape"), theme.muted, 16));
}

void TopBar::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.fillRect(rect(), ThemeEnvironment::theme(this).paper);
}

bool TopBar::event(QEvent* e)
{
    if (ThemeEnvironment::isEnvironmentEvent(e)) {
        applyTheme();
    }
    // The event is passed on after the icons are renewed, so QWidget still does its own handling.
    return QWidget::event(e);
}

} // namespace qv
