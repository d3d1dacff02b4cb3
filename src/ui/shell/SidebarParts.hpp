#pragma once
// The rows and headers the sidebar's column is built from: navigation and
// tool rows, recent folders, review candidates, section headers, a file
// type's colour dot and a storage figure. Each draws in its window's theme
// and keeps no state beyond what it was made with. GUI thread only.

#include "core/opportunities/QuickWin.hpp"
#include "ui/theme/Labels.hpp"

#include <QAbstractButton>
#include <QColor>
#include <QFont>
#include <QString>
#include <QStringList>
#include <QWidget>

class QLabel;
class QVBoxLayout;

namespace qv::SidebarParts {

using Role = ThemedLabel::ColorRole;

// A chrome-less row: icon, title and an optional trailing text; the whole
// rectangle takes the click.
class SidebarRow : public QAbstractButton {
public:
    SidebarRow(const QString& symbol, const QString& title, Role color, QWidget* parent);

    void setSelected(bool selected);
    bool selected() const { return selected_; }
    void setTrailing(const QString& text) { trailing_ = text; }
    QString trailing() const { return trailing_; }

    QSize sizeHint() const override;
    // Room for the icon, the whole title in the heavier weight (the row may
    // be selected) and the trailing text, so the title is never cut.
    QSize minimumSizeHint() const override;

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    static constexpr int kInset = 10;
    static constexpr int kIconRoom = 24; // the 16-point symbol and its gap
    static constexpr int kTrailingGap = 8;
    static QFont font(bool semibold);
    static QFont trailingFont();
    int trailingRoom() const;

    QString symbol_;
    Role color_;
    QString trailing_;
    bool selected_ = false;
};

// A recent folder: a small clock and its name.
class RecentRow : public QAbstractButton {
public:
    RecentRow(const QString& symbol, const QString& name, QWidget* parent);
    QString symbol() const { return symbol_; }
    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    QString symbol_;
};

// One review candidate: icon tile, title and count, size, chevron. A title
// that does not fit beside the size takes the row's width down to the
// chevron, wrapping at its spaces onto as many lines as it needs, and the
// size moves to the count's line: no title is cut, so two candidates never
// read alike.
class CandidateRow : public QAbstractButton {
public:
    CandidateRow(const QuickWin& win, QWidget* parent);
    QSize sizeHint() const override { return QSize(150, heightForWidth(150)); }
    QSize minimumSizeHint() const override { return QSize(150, kMinimumHeight); }
    bool hasHeightForWidth() const override { return true; }
    int heightForWidth(int width) const override;
    // The title as drawn, one entry per line, and whether the size sits on
    // the count's line.
    QStringList titleLines() const { return layoutAt(width()).title; }
    bool sizeUnderTitle() const { return layoutAt(width()).stacked; }
    QString countText() const;

protected:
    void resizeEvent(QResizeEvent* event) override;
    void paintEvent(QPaintEvent* event) override;

private:
    static constexpr int kMinimumHeight = 30;
    static constexpr int kTextLeft = 38;   // the 28-point tile and its gap
    static constexpr int kChevronRoom = 8; // the chevron at the right edge
    static constexpr int kChevronGap = 10;
    static constexpr int kSizeGap = 4;

    struct Layout {
        QStringList title;
        bool stacked = false; // the size on the count's line
        qreal room = 0;       // the width of the title's lines
    };

    static QFont sizeFont();
    int sizeWidth() const;
    static int lineHeight();
    static int countLineHeight(const Layout& layout);
    Layout layoutAt(int width) const;

    QuickWin win_;
};

// A file type's colour, as a 7-point dot.
class Dot : public QWidget {
public:
    Dot(QColor color, QWidget* parent);

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    QColor color_;
};

// "Title ········ trailing" section header. The trailing text (a note such
// as "Review first") stays on the title's line while both fit; in a narrower
// column it moves under the title and wraps at its spaces, never cut.
class SectionHeader : public QWidget {
public:
    SectionHeader(const QString& title, const QString& trailing, const QString& trailingName, const QFont& font,
                  Role color, QWidget* parent);
    ThemedLabel* trailing() const { return trailing_; }

    bool hasHeightForWidth() const override { return true; }
    int heightForWidth(int width) const override;
    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

protected:
    void resizeEvent(QResizeEvent* event) override;

private:
    static constexpr int kGap = 6;
    // The trailing text on one line, with a pixel of slack for rounding.
    int trailingWidth() const;
    bool fitsBeside(int width) const;

    QLabel* title_;
    ThemedLabel* trailing_;
};

// A widget holding a vertical box with no margins and the given spacing;
// the box is handed back through layout.
QWidget* column(QWidget* parent, int spacing, QVBoxLayout** layout);

// A section header whose trailing text is a name (a volume's): it keeps to
// the title's line and is cut at its end when long. nameLabel is the name
// label's object name.
QWidget* namedSectionHeader(const QString& title, const QString& name, QWidget* parent, const QString& nameLabel);

// "Label ········ value", the value in figures of the colour role, cut at
// its end when the column is narrow.
QWidget* storageRow(const QString& label, const QString& value, Role color, QWidget* parent);

} // namespace qv::SidebarParts
