#pragma once
// The labels screens are built from: themed labels that re-read their
// colours when the window's theme changes, and plain-text labels. GUI thread
// only.

#include <QColor>
#include <QFont>
#include <QLabel>
#include <QStringList>
#include <QTextEdit>

#include <functional>
#include <optional>

namespace qv {

struct Theme;

class ThemedLabel : public QLabel {
    Q_OBJECT
public:
    using ColorRole = std::function<QColor(const Theme&)>;
    ThemedLabel(const QString& text, const QFont& font, ColorRole color, QWidget* parent = nullptr);

protected:
    bool event(QEvent* event) override;

private:
    void apply();
    QFont font_;
    ColorRole color_;
};

// A one-line label that never asks for more width than it is given: when its
// text does not fit it first shrinks the font (down to minimumScale of its
// size), then cuts the text with an ellipsis (at the end or in the middle).
// A line break or other control character in the text (a file name may hold
// one) is drawn as a visible mark on the one line (FileNameCodec::displayable).
// text() keeps the whole text, exactly as set.
//
// With setMaximumLines(n > 1) it wraps instead, at spaces and inside a word
// too long for a line, onto at most n lines, and cuts only what n lines
// cannot hold (in the middle, for a name); it then asks for the height of
// the lines it draws at the width it gets.
class ElidingLabel : public ThemedLabel {
    Q_OBJECT
public:
    ElidingLabel(const QString& text, const QFont& font, ColorRole color, Qt::TextElideMode mode = Qt::ElideRight,
                 QWidget* parent = nullptr);

    void setMinimumScale(qreal scale) { minimumScale_ = scale; }
    void setMaximumLines(int lines);
    // What is drawn at the current width, its lines joined by line feeds.
    QString shownText() const;
    // The lines drawn at that width.
    QStringList shownLines(int width) const;
    // Whether the whole text shows at that width, nothing cut.
    bool showsWholeAt(int width) const;
    // The whole text as drawn on one line, before any cut.
    QString oneLineText() const;
    QFont shownFont() const;

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;
    bool hasHeightForWidth() const override { return maximumLines_ > 1; }
    int heightForWidth(int width) const override;

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    // The one-line text's width in that font, to the next whole pixel.
    int wholeWidth(const QFont& font) const;
    Qt::TextElideMode mode_;
    qreal minimumScale_ = 1.0;
    int maximumLines_ = 1;
};

// A block of text centred in its column: it wraps itself to at most maxWidth
// with its lines centred, and asks for exactly its wrapped size, so a layout
// that centres it gives it every line (a plain wrapping label placed with an
// alignment is measured at the column's width and cut to its first line). A
// short text is not stretched. A null colour role leaves the colour to the
// caller.
class CentredWrappingLabel : public ThemedLabel {
    Q_OBJECT
public:
    CentredWrappingLabel(const QString& text, const QFont& font, ColorRole color, int maxWidth,
                         QWidget* parent = nullptr);

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override { return sizeHint(); }
    bool hasHeightForWidth() const override { return false; }

private:
    int maxWidth_;
};

// Selectable text that wraps at word boundaries and, inside a word too long
// for a line (a path without spaces), anywhere: it never asks for more width
// than a few characters, and asks for the height of its lines at the width
// it gets.
class WrapAnywhereText : public QTextEdit {
    Q_OBJECT
public:
    WrapAnywhereText(const QString& text, const QFont& font, ThemedLabel::ColorRole color, QWidget* parent = nullptr);

    QString text() const { return toPlainText(); }
    bool hasHeightForWidth() const override { return true; }
    int heightForWidth(int width) const override;
    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

protected:
    void resizeEvent(QResizeEvent* event) override;
};

// A path shown as WrapAnywhereText shows text, each control character in it
// drawn as a mark, so a line feed in a name never passes for a wrap; what is
// selected and copied is the path's exact text.
class PathText : public WrapAnywhereText {
    Q_OBJECT
public:
    PathText(const QString& path, const QFont& font, ThemedLabel::ColorRole color, QWidget* parent = nullptr);

    QString path() const { return path_; }
    void setPath(const QString& path);

protected:
    // The whole path copies as every Copy Path does (DesktopActions::pathMimeData).
    QMimeData* createMimeDataFromSelection() const override;

private:
    QString path_;
};

// Makes a selectable label that shows one path (as it is, or as
// FileNameCodec::displayable draws it) copy that path's exact bytes: all of
// it (or any of it, when the label shows the path cut short) as
// DesktopActions::pathMimeData, a part as FileNameCodec::pastableText,
// from the copy shortcut and from its context menu ("Copy", "Select All").
// Qt's own copy would turn each byte that is not UTF-8 into "?". The label
// shows its text as plain text. Calling it again gives the label another
// path, or (an empty path) none: its text is then copied as it is.
void copiesPathExactly(QLabel* label, const QString& path);
// The same for a label that shows several paths, one a line, each as
// PlainText::name draws it: a whole path selected copies as Copy Path does,
// any other selection as FileNameCodec::pastableText of each path's part, a
// line each.
void copiesPathsExactly(QLabel* label, const QStringList& paths);

// A label that wraps onto as many lines as it needs and is never cut short.
ThemedLabel* wrappingLabel(const QString& text, const QFont& font, ThemedLabel::ColorRole color,
                           QWidget* parent = nullptr);

// A plain-text label in the font, word-wrapped unless wrap is false, in the
// colour given or else the palette's own text colour.
QLabel* plainLabel(const QString& text, const QFont& font, const std::optional<QColor>& color, QWidget* parent,
                   bool wrap = true);
// The same in a colour of the window's theme (a role such as &Theme::muted, or
// errorColor), which follows theme changes.
QLabel* plainLabel(const QString& text, const QFont& font, ThemedLabel::ColorRole color, QWidget* parent,
                   bool wrap = true);

} // namespace qv
