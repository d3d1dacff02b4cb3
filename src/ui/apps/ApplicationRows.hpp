#pragma once
// The rows and small pieces the Applications screen is built from: the list's
// row (its item and the painter that draws it), the leftovers banner's button,
// the tinted symbol tile, a row of buttons that stacks when narrow, the
// reveal button, the footprint legend entry and the card of a removed app's
// leftovers. GUI thread only.

#include "core/apps/InstalledApp.hpp"

#include <QAbstractButton>
#include <QPixmap>
#include <QStyledItemDelegate>

#include <functional>

class QListWidget;
class QListWidgetItem;
class QToolButton;

namespace qv {

struct OrphanGroup;
struct Theme;

// The app's icon: its desktop entry's Icon= from the icon theme (or the file
// it names), else a generic application symbol.
QPixmap appIcon(const InstalledApp& app, int size, const Theme& theme);
// The size of the data the app keeps in the home folder.
qint64 leftoverBytes(const InstalledApp& app);
// The colour of the support files in the footprint bar and its legend.
QColor supportFilesColor();

// Appends the app's row to the list: its name, icon, total size and the
// leftovers caption, with the app's path as the row's key.
QListWidgetItem* addAppRow(const InstalledApp& app, const Theme& theme, QListWidget* list);

// One row of the list: the icon, the name over the leftovers caption, and the
// total size at the right edge; a rounded highlight when selected.
class AppRowDelegate : public QStyledItemDelegate {
public:
    using QStyledItemDelegate::QStyledItemDelegate;
    QSize sizeHint(const QStyleOptionViewItem& option, const QModelIndex&) const override;
    void paint(QPainter* p, const QStyleOptionViewItem& option, const QModelIndex& index) const override;
};

// The leftovers banner: a button whose look is its own rounded card, as tall
// as its two lines of text need.
class OrphanBannerButton : public QAbstractButton {
public:
    explicit OrphanBannerButton(QWidget* parent);
    void setSelected(bool selected);
    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

protected:
    void paintEvent(QPaintEvent*) override;

private:
    bool selected_ = false;
};

// The symbol on a 30 × 30 rounded square tinted with the accent colour.
class SymbolTile : public QWidget {
public:
    SymbolTile(QString symbol, QWidget* parent);

protected:
    void paintEvent(QPaintEvent*) override;

private:
    QString symbol_;
};

// Buttons side by side while they fit the width, else one above the other,
// so a narrow pane never cuts one off. Placed by hand: a layout would answer
// the parent's height-for-width question in its stead.
class ActionRow : public QWidget {
public:
    explicit ActionRow(QWidget* parent);
    void add(QWidget* button);
    QSize minimumSizeHint() const override;
    QSize sizeHint() const override;
    bool hasHeightForWidth() const override { return true; }
    int heightForWidth(int width) const override;

protected:
    void resizeEvent(QResizeEvent* event) override;

private:
    static constexpr int kSpacing = 8;
    int rowWidth() const;
    QList<QWidget*> buttons_;
};

// A borderless button with the reveal symbol that shows one path in the file manager.
QToolButton* revealButton(const QString& path, const Theme& theme, QWidget* parent);

// A swatch, a label and a byte count: one entry of the footprint legend.
QWidget* legendEntry(const QColor& color, const QString& text, qint64 count, const Theme& theme, QWidget* parent);

// A removed app's leftovers: the title and id, the group's size and last
// change, a row per file and the button that stages them all.
QWidget* orphanGroupCard(const OrphanGroup& group, const Theme& theme, const std::function<void()>& stage,
                         QWidget* parent);

} // namespace qv
