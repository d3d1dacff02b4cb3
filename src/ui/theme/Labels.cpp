#include "ui/theme/Labels.hpp"

#include "core/foundation/FileNameCodec.hpp"
#include "ui/theme/DesktopActions.hpp"
#include "ui/theme/Theme.hpp"
#include "ui/theme/ThemeEnvironment.hpp"

#include <QClipboard>
#include <QContextMenuEvent>
#include <QFontMetricsF>
#include <QGuiApplication>
#include <QKeyEvent>
#include <QMenu>
#include <QMimeData>
#include <QPainter>
#include <QTextCursor>
#include <QTextDocument>
#include <QTextLayout>

#include <algorithm>
#include <cmath>
#include <memory>

namespace qv {

ThemedLabel::ThemedLabel(const QString& text, const QFont& font, ColorRole color, QWidget* parent)
    : QLabel(text, parent), font_(font), color_(std::move(color))
{
    setTextFormat(Qt::PlainText);
    apply();
}

bool ThemedLabel::event(QEvent* e)
{
    if (ThemeEnvironment::isEnvironmentOrShowEvent(e)) {
        apply();
    }
    return QLabel::event(e);
}

void ThemedLabel::apply()
{
    setFont(font_);
    if (color_) {
        QPalette p = palette();
        p.setColor(QPalette::WindowText, color_(ThemeEnvironment::theme(this)));
        setPalette(p);
    }
}

ElidingLabel::ElidingLabel(const QString& text, const QFont& font, ColorRole color, Qt::TextElideMode mode,
                           QWidget* parent)
    : ThemedLabel(text, font, std::move(color), parent), mode_(mode)
{
    setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Fixed);
}

void ElidingLabel::setMaximumLines(int lines)
{
    maximumLines_ = std::max(1, lines);
    QSizePolicy policy = sizePolicy();
    policy.setVerticalPolicy(maximumLines_ > 1 ? QSizePolicy::Minimum : QSizePolicy::Fixed);
    policy.setHeightForWidth(maximumLines_ > 1);
    setSizePolicy(policy);
    updateGeometry();
    update();
}

QSize ElidingLabel::sizeHint() const
{
    // One line, whatever the text holds.
    const QMargins m = contentsMargins();
    return {wholeWidth(font()) + m.left() + m.right(), QFontMetrics(font()).height() + m.top() + m.bottom()};
}

int ElidingLabel::wholeWidth(const QFont& font) const
{
    // Rounded up: a width rounded down to the pixel is cut by the ellipsis.
    return int(std::ceil(QFontMetricsF(font).horizontalAdvance(oneLineText())));
}

namespace {

// The text broken into lines of at most `width` in that font: at spaces, and
// inside a word too long for a line.
QStringList brokenLines(const QString& text, const QFont& font, int width)
{
    QTextLayout layout(text, font);
    QTextOption option;
    option.setWrapMode(QTextOption::WrapAtWordBoundaryOrAnywhere);
    layout.setTextOption(option);
    layout.beginLayout();
    QStringList lines;
    for (QTextLine line = layout.createLine(); line.isValid(); line = layout.createLine()) {
        line.setLineWidth(std::max(width, 1));
        lines << text.mid(line.textStart(), line.textLength()).trimmed();
    }
    layout.endLayout();
    return lines;
}

} // namespace

QStringList ElidingLabel::shownLines(int width) const
{
    if (maximumLines_ <= 1) {
        return {QFontMetrics(shownFont()).elidedText(oneLineText(), mode_, width)};
    }
    const QString whole = oneLineText();
    QStringList lines = brokenLines(whole, font(), width);
    if (lines.size() <= maximumLines_) {
        return lines;
    }
    // Cut to what the lines hold, a little less each time a break at a space
    // left part of a line unused.
    const QFontMetrics metrics(font());
    for (int room = maximumLines_ * width; room > 0; room -= std::max(1, metrics.averageCharWidth())) {
        lines = brokenLines(metrics.elidedText(whole, mode_, room), font(), width);
        if (lines.size() <= maximumLines_) {
            return lines;
        }
    }
    return {metrics.elidedText(whole, mode_, width)};
}

bool ElidingLabel::showsWholeAt(int width) const
{
    if (maximumLines_ <= 1) {
        return wholeWidth(font()) <= width;
    }
    return brokenLines(oneLineText(), font(), width).size() <= maximumLines_;
}

int ElidingLabel::heightForWidth(int width) const
{
    const QMargins m = contentsMargins();
    const int lines = maximumLines_ <= 1 ? 1 : int(shownLines(width - m.left() - m.right()).size());
    return std::max(1, lines) * QFontMetrics(font()).lineSpacing() + m.top() + m.bottom();
}

QSize ElidingLabel::minimumSizeHint() const
{
    QSize size = sizeHint();
    // Room for the ellipsis alone.
    size.setWidth(qMin(size.width(), fontMetrics().horizontalAdvance(QChar(0x2026)) + contentsMargins().left() +
                                         contentsMargins().right()));
    return size;
}

QString ElidingLabel::oneLineText() const { return FileNameCodec::displayable(text()); }

QFont ElidingLabel::shownFont() const
{
    QFont shown = font();
    const int room = contentsRect().width();
    const int needed = wholeWidth(shown);
    if (needed <= room || minimumScale_ >= 1.0 || needed <= 0) {
        return shown;
    }
    const qreal scale = qMax(minimumScale_, qreal(room) / qreal(needed));
    if (shown.pointSizeF() > 0) {
        shown.setPointSizeF(shown.pointSizeF() * scale);
    } else if (shown.pixelSize() > 0) {
        shown.setPixelSize(qMax(1, int(shown.pixelSize() * scale)));
    }
    return shown;
}

QString ElidingLabel::shownText() const
{
    return shownLines(contentsRect().width()).join(QLatin1Char('\n'));
}

void ElidingLabel::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.setFont(shownFont());
    painter.setPen(palette().color(QPalette::WindowText));
    if (maximumLines_ <= 1) {
        painter.drawText(contentsRect(), int(alignment()) | Qt::TextSingleLine, shownText());
        return;
    }
    const QStringList lines = shownLines(contentsRect().width());
    const int spacing = painter.fontMetrics().lineSpacing();
    QRect line = contentsRect();
    line.setHeight(spacing);
    for (const QString& text : lines) {
        painter.drawText(line, int(alignment() & Qt::AlignHorizontal_Mask) | Qt::AlignVCenter | Qt::TextSingleLine,
                         text);
        line.translate(0, spacing);
    }
}

CentredWrappingLabel::CentredWrappingLabel(const QString& text, const QFont& font, ColorRole color, int maxWidth,
                                           QWidget* parent)
    : ThemedLabel(text, font, std::move(color), parent), maxWidth_(maxWidth)
{
    setWordWrap(true);
    setAlignment(Qt::AlignHCenter);
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
}

QSize CentredWrappingLabel::sizeHint() const
{
    const QMargins m = contentsMargins();
    // A little slack: a text measured to the pixel may still wrap its last word.
    const int width = qMin(maxWidth_, fontMetrics().horizontalAdvance(text()) + 4 + m.left() + m.right());
    return {width, heightForWidth(width)};
}

WrapAnywhereText::WrapAnywhereText(const QString& text, const QFont& font, ThemedLabel::ColorRole color,
                                   QWidget* parent)
    : QTextEdit(parent)
{
    setReadOnly(true);
    setFrameShape(QFrame::NoFrame);
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    setLineWrapMode(QTextEdit::WidgetWidth);
    setWordWrapMode(QTextOption::WrapAtWordBoundaryOrAnywhere);
    setTextInteractionFlags(Qt::TextSelectableByMouse);
    // Selecting text focuses it, so the copy shortcut its menu offers works.
    setFocusPolicy(Qt::ClickFocus);
    setAutoFillBackground(false);
    viewport()->setAutoFillBackground(false);
    document()->setDocumentMargin(0);
    QSizePolicy policy(QSizePolicy::Preferred, QSizePolicy::Minimum);
    policy.setHeightForWidth(true);
    setSizePolicy(policy);
    setFont(font);
    document()->setDefaultFont(font);
    ThemeEnvironment::follow(this, "qv.wrapAnywhereText", [this, color = std::move(color)](const Theme& theme) {
        QPalette p = palette();
        if (color) {
            p.setColor(QPalette::Text, color(theme));
            p.setColor(QPalette::WindowText, color(theme));
        }
        p.setColor(QPalette::Base, Qt::transparent);
        setPalette(p);
    });
    setPlainText(text);
}

int WrapAnywhereText::heightForWidth(int width) const
{
    const QMargins margins = contentsMargins() + viewportMargins();
    std::unique_ptr<QTextDocument> copy(document()->clone());
    copy->setDefaultFont(font());
    copy->setTextWidth(std::max(width - margins.left() - margins.right(), 1));
    return int(std::ceil(copy->size().height())) + margins.top() + margins.bottom();
}

QSize WrapAnywhereText::sizeHint() const
{
    const int width = std::min(QFontMetrics(font()).horizontalAdvance(toPlainText()) + 4, 640);
    return {width, heightForWidth(width)};
}

QSize WrapAnywhereText::minimumSizeHint() const
{
    const int width = QFontMetrics(font()).averageCharWidth() * 8;
    return {width, QFontMetrics(font()).height()};
}

void WrapAnywhereText::resizeEvent(QResizeEvent* e)
{
    QTextEdit::resizeEvent(e);
    if (heightForWidth(width()) != height()) {
        updateGeometry();
    }
}

PathText::PathText(const QString& path, const QFont& font, ThemedLabel::ColorRole color, QWidget* parent)
    : WrapAnywhereText(FileNameCodec::displayable(path), font, std::move(color), parent), path_(path)
{
}

void PathText::setPath(const QString& path)
{
    path_ = path;
    setPlainText(FileNameCodec::displayable(path));
    updateGeometry();
}

QMimeData* PathText::createMimeDataFromSelection() const
{
    // A mark stands for exactly one character, so a selection covers the
    // same places of the path.
    const QTextCursor cursor = textCursor();
    const qsizetype start = cursor.selectionStart();
    const qsizetype length = cursor.selectionEnd() - start;
    if (start == 0 && length == path_.size()) {
        return DesktopActions::pathMimeData(path_);
    }
    // Part of a path is no file: only its text, in the form that keeps its bytes.
    auto* data = new QMimeData;
    data->setText(FileNameCodec::pastableText(path_.mid(start, length)));
    return data;
}

namespace {

// The copy of copiesPathExactly, living on the label it serves. The label
// shows its paths one a line, each in its drawn form, which has as many
// characters as the path: a selection's place in the label is its place in
// the paths.
class ExactPathCopy : public QObject {
public:
    ExactPathCopy(QLabel* label, const QStringList& paths) : QObject(label), label_(label), paths_(paths)
    {
        setObjectName(QString::fromLatin1(kName));
    }
    static constexpr const char* kName = "qv.exactPathCopy";
    void setPaths(const QStringList& paths) { paths_ = paths; }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override
    {
        // No path: the label's text is no path, Qt copies it as it is.
        if (watched != label_ || paths_.isEmpty()) {
            return false;
        }
        if (event->type() == QEvent::ShortcutOverride || event->type() == QEvent::KeyPress) {
            auto* key = static_cast<QKeyEvent*>(event);
            if (key->matches(QKeySequence::Copy) && label_->hasSelectedText()) {
                if (event->type() == QEvent::KeyPress) {
                    copySelection();
                }
                event->accept();
                return true;
            }
            return false;
        }
        if (event->type() == QEvent::ContextMenu) {
            QMenu menu(label_);
            // With the keys that do the same on the label (it takes the focus when clicked).
            QAction* copy = menu.addAction(QStringLiteral("Copy"), this, &ExactPathCopy::copySelection);
            copy->setShortcut(QKeySequence::Copy);
            copy->setEnabled(label_->hasSelectedText());
            QAction* all = menu.addAction(QStringLiteral("Select All"), this,
                                          [this] { label_->setSelection(0, int(label_->text().size())); });
            all->setShortcut(QKeySequence::SelectAll);
            menu.exec(static_cast<QContextMenuEvent*>(event)->globalPos());
            return true;
        }
        return false;
    }

private:
    void copySelection() const
    {
        const qsizetype start = label_->selectionStart();
        const qsizetype length = label_->selectedText().size();
        if (start < 0 || length <= 0) {
            return;
        }
        const QString joined = paths_.join(QLatin1Char('\n'));
        // A label that shows one path cut short stands for the whole path.
        if (paths_.size() == 1 && (label_->text().size() != joined.size() || (start == 0 && length == joined.size()))) {
            DesktopActions::copyPath(paths_.front());
            return;
        }
        // Each path's part of the selection, as the shell reads it, a line each.
        QStringList parts;
        qsizetype from = 0;
        for (const QString& path : paths_) {
            const qsizetype begin = std::max(start, from);
            const qsizetype end = std::min(start + length, from + path.size());
            if (begin < end) {
                if (begin == from && end == from + path.size() && length == path.size()) {
                    DesktopActions::copyPath(path);
                    return;
                }
                parts << FileNameCodec::pastableText(path.mid(begin - from, end - begin));
            }
            from += path.size() + 1;
        }
        if (QClipboard* clipboard = QGuiApplication::clipboard(); clipboard && !parts.isEmpty()) {
            auto* data = new QMimeData;
            data->setText(parts.join(QLatin1Char('\n')));
            clipboard->setMimeData(data);
        }
    }

    QLabel* label_;
    QStringList paths_;
};

} // namespace

void copiesPathExactly(QLabel* label, const QString& path)
{
    copiesPathsExactly(label, path.isEmpty() ? QStringList() : QStringList{path});
}

void copiesPathsExactly(QLabel* label, const QStringList& paths)
{
    // A path is never markup, and a selection counts characters of the path.
    label->setTextFormat(Qt::PlainText);
    label->setTextInteractionFlags(label->textInteractionFlags() | Qt::TextSelectableByMouse);
    // Called again for a label that shows other paths now.
    if (auto* copy = static_cast<ExactPathCopy*>(
            label->findChild<QObject*>(QString::fromLatin1(ExactPathCopy::kName), Qt::FindDirectChildrenOnly))) {
        copy->setPaths(paths);
        return;
    }
    label->installEventFilter(new ExactPathCopy(label, paths));
}

ThemedLabel* wrappingLabel(const QString& text, const QFont& font, ThemedLabel::ColorRole color, QWidget* parent)
{
    auto* label = new ThemedLabel(text, font, std::move(color), parent);
    label->setWordWrap(true);
    // Keeps the height-for-width flag word wrap set, so the layouts around
    // it give it every line it needs.
    QSizePolicy policy(QSizePolicy::Preferred, QSizePolicy::Minimum);
    policy.setHeightForWidth(true);
    label->setSizePolicy(policy);
    return label;
}

QLabel* plainLabel(const QString& text, const QFont& font, const std::optional<QColor>& color, QWidget* parent,
                   bool wrap)
{
    auto* label = new QLabel(text, parent);
    label->setWordWrap(wrap);
    label->setTextFormat(Qt::PlainText);
    if (color) {
        styleLabel(label, font, *color);
    } else {
        label->setFont(font);
    }
    return label;
}

QLabel* plainLabel(const QString& text, const QFont& font, ThemedLabel::ColorRole color, QWidget* parent, bool wrap)
{
    auto* label = new ThemedLabel(text, font, std::move(color), parent);
    label->setWordWrap(wrap);
    return label;
}

} // namespace qv
