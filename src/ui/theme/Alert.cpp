#include "ui/theme/Alert.hpp"

#include "ui/theme/PlainText.hpp"
#include "ui/theme/ThemeEnvironment.hpp"

#include "core/layout/WindowPlacement.hpp"

#include <QDialogButtonBox>
#include <QFontMetrics>
#include <QLabel>
#include <QLayout>
#include <QScreen>
#include <QTextDocument>
#include <QTextOption>

#include <algorithm>

namespace qv::Alert {

namespace {

QString firstLine(const Texts& texts) { return texts.text.isEmpty() ? texts.title : texts.text; }

// The width a window manager's title bar needs to show the title whole: the
// title in bold beside a window icon and three buttons (a window narrower
// than that gets its title cut).
int titleBarWidth(const QString& title, const QFont& font)
{
    QFont bold = font;
    bold.setBold(true);
    const QFontMetrics metrics(bold);
    // A button is about a line high with a little air; the ends keep some more.
    const int button = metrics.height() + 10;
    return metrics.horizontalAdvance(title) + 4 * button + 24;
}

// A message box that opens with its frame centred on its parent's window.
// The toolkit's own placement takes the window manager's decoration for
// part of the position it asks for, which a window manager that places the
// inside there (openbox) shows a title bar's height too high.
class CentredBox : public QMessageBox {
public:
    CentredBox(const Texts& texts, QWidget* parent)
        : QMessageBox(texts.icon, texts.title, firstLine(texts), QMessageBox::NoButton, parent)
    {
    }

protected:
    void showEvent(QShowEvent* event) override
    {
        giveEscapeAButton();
        // Lays the box out at its size first.
        QMessageBox::showEvent(event);
        const QWidget* owner = parentWidget() ? parentWidget()->window() : nullptr;
        if (!owner || !owner->isVisible() || !owner->screen()) {
            return;
        }
        // Not framed yet: the owner's decoration, from the same window manager, stands in for its own.
        const QRect ownerFrame = owner->frameGeometry();
        const QRect ownerInside = owner->geometry();
        const QMargins around(ownerInside.left() - ownerFrame.left(), ownerInside.top() - ownerFrame.top(),
                              ownerFrame.right() - ownerInside.right(), ownerFrame.bottom() - ownerInside.bottom());
        const QRect frame = WindowPlacement::over(size().grownBy(around), ownerFrame,
                                                  owner->screen()->availableGeometry());
        setGeometry(frame.marginsRemoved(around));
    }

private:
    // Escape closes every alert. The toolkit gives Escape to a Cancel, to
    // the one rejecting button or to the only button; an OK beside an action
    // (Copy Path) would leave Escape and the title bar's close doing nothing,
    // so the OK takes them.
    void giveEscapeAButton()
    {
        const QList<QAbstractButton*> all = buttons();
        if (escapeButton() || all.size() < 2 || button(QMessageBox::Cancel)) {
            return;
        }
        for (QAbstractButton* b : all) {
            if (buttonRole(b) == QMessageBox::RejectRole) {
                return;
            }
        }
        if (QAbstractButton* dismiss = button(QMessageBox::Close) ? button(QMessageBox::Close) : button(QMessageBox::Ok)) {
            setEscapeButton(dismiss);
        }
    }
};

// Keeps a label's text wrapping at word boundaries and, inside a word longer
// than a line (a path, a long name), anywhere. A selectable label draws
// through a text document, whose wrap mode can do that; the label sets the
// mode back to word wrap whenever it lays its text out anew (after a resize,
// a font or style change), so it is set again after each of those.
class AnywhereWrap : public QObject {
public:
    explicit AnywhereWrap(QLabel* label) : QObject(label), label_(label)
    {
        label->setWordWrap(true);
        label->setTextInteractionFlags(label->textInteractionFlags() | Qt::TextSelectableByMouse);
        label->installEventFilter(this);
        apply();
    }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override
    {
        const auto type = event->type();
        if (watched != label_ || handling_ ||
            (type != QEvent::Resize && type != QEvent::FontChange && type != QEvent::ApplicationFontChange &&
             type != QEvent::StyleChange && type != QEvent::ContentsRectChange)) {
            return false;
        }
        // The label handles it first (which sets the mode back), then the
        // mode is set again before anything measures or draws the text.
        handling_ = true;
        const bool handled = static_cast<QObject*>(label_)->event(event);
        handling_ = false;
        apply();
        return handled;
    }

private:
    void apply()
    {
        label_->heightForWidth(std::max(label_->width(), label_->minimumWidth())); // lays the text out now
        if (auto* document = label_->findChild<QTextDocument*>()) {
            QTextOption option = document->defaultTextOption();
            option.setWrapMode(QTextOption::WrapAtWordBoundaryOrAnywhere);
            document->setDefaultTextOption(option);
        }
    }

    QLabel* label_;
    bool handling_ = false;
};

} // namespace

QMessageBox* create(const Texts& texts, QWidget* parent)
{
    auto* box = PlainText::box(new CentredBox(texts, parent));
    if (!texts.informative.isEmpty()) {
        PlainText::setInformativeText(box, texts.informative);
    }
    box->setWindowModality(Qt::WindowModal);
    ThemeEnvironment::followPalette(box);

    // The box's own layout is rebuilt on every change of text, icon or style;
    // the labels and the button row are kept, and with them these widths.
    // The first line is left to the box, which turns on its word wrap when
    // the line is wider than the box would be; a width of ours would keep
    // that from happening, and the line would be cut.
    if (!texts.informative.isEmpty()) {
        if (auto* message = box->findChild<QLabel*>(QStringLiteral("qt_msgbox_informativelabel"))) {
            const int wide = QFontMetrics(message->font()).horizontalAdvance(texts.informative);
            message->setMinimumWidth(std::clamp(wide / 3, 360, 520));
            new AnywhereWrap(message);
        }
    }
    auto* buttons = box->findChild<QDialogButtonBox*>();
    if (buttons && box->layout()) {
        // The button row spans the whole box, so its width is the box's.
        const QMargins margins = box->layout()->contentsMargins();
        buttons->setMinimumWidth(titleBarWidth(texts.title, box->font()) - margins.left() - margins.right());
    }
    return box;
}

bool shows(const QMessageBox* box, const Texts& texts)
{
    return box && box->windowTitle() == texts.title && box->text() == firstLine(texts) &&
           box->informativeText() == texts.informative && box->icon() == texts.icon;
}

} // namespace qv::Alert
