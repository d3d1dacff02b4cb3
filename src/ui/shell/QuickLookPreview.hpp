#pragma once
// The in-app preview panel behind "Quick Look": a frameless tool window that
// shows the shared broker's items one at a time. An image shows as a picture,
// a text file as its first lines, anything else as its facts (icon, name,
// size, kind, modified date). Left/Up and Right/Down step through the items;
// Space or Escape closes the panel. It opens over the window that asked,
// inside the screen's free area, and a drag on it moves it; a long name is
// cut in the middle, never widening it.
//
// Nothing is handed to another program: files are only read, never opened
// with a desktop default, which could run a script. Content is read only from
// a regular file opened without following a link and without blocking, so a
// pipe or device never stalls the window. An item is read off the GUI thread
// and shown when its reading arrives, if it is still the newest. GUI thread only.

#include "core/foundation/LatestRun.hpp"
#include "core/state/FileActions.hpp"

#include <QImage>
#include <QSize>
#include <QWidget>

class QLabel;
class QPlainTextEdit;
class QStackedLayout;

namespace qv {

class ElidingLabel;

class QuickLookPreview : public QWidget, public QuickLookPanel {
    Q_OBJECT
public:
    static constexpr qint64 kTextHeadBytes = 16 * 1024;
    // Its size when the screen has room; never larger than the screen's free area.
    static constexpr QSize kPreferredSize{720, 540};

    // What the panel shows for one item.
    struct Preview {
        enum class Kind { image, text, facts };
        Kind kind = Kind::facts;
        QString name;
        QString size;      // empty for folders and missing items
        QString kindText;
        bool folder = false;
        QString modified;  // empty when unknown
        QImage image;
        QString text;
    };
    // Reads what to show for path; images are scaled to fit box.
    static Preview preview(const QString& path, const QSize& box);

    explicit QuickLookPreview(QWidget* parent = nullptr);

    // The panel the file actions use, made on first use.
    static QuickLookPreview* shared();

    void setDataSource(QuickLookBroker* source) override;
    void makeKeyAndOrderFront() override;

    int currentIndex() const { return index_; }
    int count() const;
    // The newest item read; showItem reads in the background and emits shownChanged.
    const Preview& shown() const { return shown_; }
    void showItem(int index);

signals:
    void shownChanged();

protected:
    void keyPressEvent(QKeyEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void paintEvent(QPaintEvent* event) override;

private:
    void present(const QString& path);

    QuickLookBroker* source_ = nullptr;
    int index_ = -1;
    Preview shown_;
    ElidingLabel* title_;
    QLabel* position_;
    QStackedLayout* stack_;
    QLabel* image_;
    QPlainTextEdit* text_;
    QLabel* icon_;
    ElidingLabel* factsName_;
    QLabel* facts_;
    LatestRun run_;
};

} // namespace qv
