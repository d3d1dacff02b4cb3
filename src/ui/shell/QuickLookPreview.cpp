/*
 * Shows a broker's items one at a time. showItem clamps the index and hands preview, a static
 * function that touches no widget, to run_ for a background read; the delivery stores the result
 * in shown_ and calls present, which fills one of three stacked pages and emits shownChanged. Keys
 * step through the items by calling showItem again.
 */
#include "ui/shell/QuickLookPreview.hpp"

#include "core/foundation/FileNameCodec.hpp"
#include "core/foundation/Formatters.hpp"
#include "core/layout/WindowPlacement.hpp"
#include "core/platform/ItemFacts.hpp"
#include "ui/theme/Labels.hpp"
#include "ui/theme/PlainText.hpp"
#include "ui/theme/Drawing.hpp"
#include "ui/theme/Theme.hpp"
#include "ui/theme/ThemeEnvironment.hpp"

#include <QApplication>
#include <QFile>
#include <QFileIconProvider>
#include <QFileInfo>
#include <QHBoxLayout>
#include <QImageReader>
#include <QKeyEvent>
#include <QLabel>
#include <QLocale>
#include <QMimeDatabase>
#include <QMouseEvent>
#include <QPainter>
#include <QPlainTextEdit>
#include <QPointer>
#include <QScreen>
#include <QStackedLayout>
#include <QToolButton>
#include <QVBoxLayout>
#include <QWindow>


#include <memory>

namespace qv {

// Each early return leaves a result that can be shown, because kind starts as facts. An image that
// cannot be decoded, or text holding a NUL byte, therefore ends on the facts page with its name,
// size and kind already filled in.
QuickLookPreview::Preview QuickLookPreview::preview(const QString& path, const QSize& box)
{
    Preview p;
    p.name = QFileInfo(path).fileName();
    // fileName() is empty for a path that ends in a slash, such as "/", so the whole path serves
    // as the name.
    if (p.name.isEmpty()) {
        p.name = path;
    }
    const ItemFacts::Facts facts = ItemFacts::read(path);
    if (!facts.exists) {
        p.kindText = QStringLiteral("This item is no longer there.");
        return p;
    }
    p.folder = facts.folder;
    p.modified = DateFormat::abbreviated(facts.modified, true);
    p.kindText = facts.kindText;
    // Folders and other items that are not regular files stop here: no size, and no attempt to
    // open their content.
    if (!facts.regular) {
        return p;
    }
    p.size = ByteFormat::string(facts.size);

    std::unique_ptr<QFile> file = ItemFacts::openRegular(path);
    const QMimeDatabase mimes;
    // With an open file the type comes from name and content together; without one it rests on the
    // extension alone, so the content is left untouched.
    QMimeType type = file ? mimes.mimeTypeForFileNameAndData(path, file.get())
                          : mimes.mimeTypeForFile(path, QMimeDatabase::MatchExtension);
    p.kindText = type.comment().isEmpty() ? QStringLiteral("Document") : type.comment();
    if (!file) {
        return p;
    }
    // Both readers below must start at the first byte, wherever type detection left the file
    // position.
    file->seek(0);
    if (type.name().startsWith(QLatin1String("image/"))) {
        QImageReader reader(file.get());
        reader.setAutoTransform(true);
        const QSize full = reader.size();
        // Scaling inside the reader avoids holding a huge picture at full size. If the format does
        // not report a size up front, the picture is read whole and the check after the read
        // shrinks it.
        if (full.isValid() && (full.width() > box.width() || full.height() > box.height())) {
            reader.setScaledSize(full.scaled(box, Qt::KeepAspectRatio));
        }
        QImage image = reader.read();
        if (!image.isNull()) {
            // Still needed after a scaled read, because the automatic transform turns the picture
            // afterwards. With a 692x470 box, a 4000x3000 photo is read at 626x470; a quarter turn
            // makes it 470x626, too tall, and this step brings it to about 352x470.
            if (image.width() > box.width() || image.height() > box.height()) {
                image = image.scaled(box, Qt::KeepAspectRatio, Qt::SmoothTransformation);
            }
            p.kind = Preview::Kind::image;
            p.image = image;
        }
        return p;
    }
    // inherits() also accepts types derived from plain text, such as source code. At most
    // kTextHeadBytes are read, so a huge log costs no more than a 16 KiB file.
    if (type.inherits(QStringLiteral("text/plain"))) {
        const QByteArray head = file->read(kTextHeadBytes);
        if (!head.contains('\0')) {
            p.kind = Preview::Kind::text;
            p.text = QString::fromUtf8(head);
        }
    }
    return p;
}

QuickLookPreview::QuickLookPreview(QWidget* parent) : QWidget(parent, Qt::Tool | Qt::FramelessWindowHint)
{
    setObjectName(QStringLiteral("quickLookPanel"));
    setAttribute(Qt::WA_TranslucentBackground, false);
    setFocusPolicy(Qt::StrongFocus);
    resize(kPreferredSize);

    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(14, 10, 14, 14);
    column->setSpacing(10);
    auto* bar = new QHBoxLayout;
    auto* close = new QToolButton(this);
    close->setObjectName(QStringLiteral("quickLookClose"));
    close->setText(QStringLiteral("✕"));
    close->setAutoRaise(true);
    // A focused button would take Space as a click; without focus here the keys keep going to the
    // panel's own handler.
    close->setFocusPolicy(Qt::NoFocus);
    close->setToolTip(QStringLiteral("Close"));
    connect(close, &QToolButton::clicked, this, &QWidget::hide);
    // A long name is cut in the middle, its start and its end in view.
    title_ = new ElidingLabel(QString(), Fonts::qvHeadline(), {}, Qt::ElideMiddle, this);
    title_->setObjectName(QStringLiteral("quickLookTitle"));
    title_->setAlignment(Qt::AlignCenter);
    position_ = new QLabel(this);
    position_->setFont(Fonts::qvCaption());
    bar->addWidget(close);
    bar->addWidget(title_, 1);
    bar->addWidget(position_);
    column->addLayout(bar);

    stack_ = new QStackedLayout;
    image_ = new QLabel(this);
    image_->setAlignment(Qt::AlignCenter);
    text_ = new QPlainTextEdit(this);
    text_->setReadOnly(true);
    // Selected text takes the copy shortcut its menu offers.
    text_->setFocusPolicy(Qt::ClickFocus);
    text_->setFont(Fonts::monospaced(12));
    auto* factsPage = new QWidget(this);
    auto* factsColumn = new QVBoxLayout(factsPage);
    factsColumn->addStretch(1);
    icon_ = new QLabel(factsPage);
    icon_->setAlignment(Qt::AlignCenter);
    // The name on at most three lines, cut in the middle: the panel keeps its
    // width whatever the name.
    factsName_ = new ElidingLabel(QString(), QApplication::font(), {}, Qt::ElideMiddle, factsPage);
    factsName_->setObjectName(QStringLiteral("quickLookName"));
    factsName_->setAlignment(Qt::AlignHCenter);
    factsName_->setMaximumLines(3);
    facts_ = new QLabel(factsPage);
    // A label otherwise guesses whether its text is markup; these lines must appear literally.
    facts_->setTextFormat(Qt::PlainText);
    facts_->setAlignment(Qt::AlignCenter);
    facts_->setWordWrap(true);
    factsColumn->addWidget(icon_);
    factsColumn->addWidget(factsName_);
    factsColumn->addWidget(facts_);
    factsColumn->addStretch(1);
    // The order of these three calls sets the page numbers that showItem and present use: 0 image,
    // 1 text, 2 facts. Change them together.
    stack_->addWidget(image_);
    stack_->addWidget(text_);
    stack_->addWidget(factsPage);
    column->addLayout(stack_, 1);
}

QuickLookPreview* QuickLookPreview::shared()
{
    // The panel has no parent to delete it, so its deletion is scheduled when the application is
    // about to quit. The QPointer turns null once the panel is gone, so a stale pointer is never
    // returned.
    static QPointer<QuickLookPreview> panel;
    if (!panel) {
        panel = new QuickLookPreview;
        panel->setAttribute(Qt::WA_DeleteOnClose, false);
        QObject::connect(qApp, &QCoreApplication::aboutToQuit, panel.data(), &QObject::deleteLater);
    }
    return panel.data();
}

void QuickLookPreview::setDataSource(QuickLookBroker* source) { source_ = source; }

int QuickLookPreview::count() const { return source_ ? source_->numberOfPreviewItems() : 0; }

void QuickLookPreview::makeKeyAndOrderFront()
{
    // When the panel itself is active, or no window is, it keeps its present theme and place.
    if (QWidget* active = QApplication::activeWindow(); active && active != this) {
        ThemeEnvironment::setTheme(this, ThemeEnvironment::theme(active));
        setPalette(active->palette());
        // Over the window it was asked from, all of it inside the screen's
        // free area.
        const QRect area = active->screen() ? active->screen()->availableGeometry() : QRect();
        // A free area of 1024x500, for example, cuts the preferred 720x540 to 720x500.
        const QSize size = area.isEmpty() ? kPreferredSize : kPreferredSize.boundedTo(area.size());
        setGeometry(WindowPlacement::over(size, active->frameGeometry(), area));
    }
    // Comes after the geometry is set, because showItem works out the image box from the panel's
    // current width and height.
    showItem(0);
    show();
    raise();
    activateWindow();
    setFocus();
}

void QuickLookPreview::showItem(int index)
{
    const int n = count();
    if (n == 0) {
        // Ends the run before clearing, since a reading delivered later would fill the page again
        // through present. This path does not emit shownChanged.
        run_.stop();
        index_ = -1;
        shown_ = Preview();
        title_->clear();
        position_->clear();
        stack_->setCurrentIndex(2);
        factsName_->clear();
        facts_->clear();
        icon_->clear();
        return;
    }
    // Stepping past an end stays there: with three items, Right on index 2 asks for 3 and gets 2,
    // and Left on 0 asks for -1 and gets 0. The item is then read again all the same.
    index_ = qBound(0, index, n - 1);
    // A count above zero implies that source_ is set, so it is used without a check.
    const QString path = source_->previewItemAt(index_).value_or(QString());
    // The width loses the two 14-pixel side margins. At 720x540 the box is 692x470; a very small
    // panel still gets at least 200x150.
    const QSize box = QSize(qMax(200, width() - 28), qMax(150, height() - 70));
    // The position changes at once, while title and content wait for the reading, so for a moment
    // the number can be ahead of the picture.
    position_->setText(n > 1 ? QStringLiteral("%1 of %2").arg(index_ + 1).arg(n) : QString());
    // Read off the GUI thread; only the newest item's reading is shown.
    run_.start<Preview>(this, [path, box](std::stop_token) { return preview(path, box); },
                        [this, path](Preview read) {
                            shown_ = std::move(read);
                            present(path);
                        });
}

void QuickLookPreview::present(const QString& path)
{
    title_->setText(shown_.name);
    title_->setToolTip(PlainText::nameToolTip(path));
    switch (shown_.kind) {
    case Preview::Kind::image:
        image_->setPixmap(QPixmap::fromImage(shown_.image));
        stack_->setCurrentIndex(0);
        break;
    case Preview::Kind::text:
        text_->setPlainText(shown_.text);
        stack_->setCurrentIndex(1);
        break;
    case Preview::Kind::facts: {
        // A stock icon chosen by the folder flag, so the item itself is not consulted again on the
        // GUI thread.
        QFileIconProvider icons;
        icon_->setPixmap(
            icons.icon(shown_.folder ? QAbstractFileIconProvider::Folder : QAbstractFileIconProvider::File).pixmap(64, 64));
        factsName_->setText(shown_.name);
        QStringList lines;
        // Empty facts give no line. A missing item has neither size nor date, so just the sentence
        // in kindText remains.
        if (!shown_.size.isEmpty()) {
            lines << shown_.size;
        }
        if (!shown_.kindText.isEmpty()) {
            lines << shown_.kindText;
        }
        if (!shown_.modified.isEmpty()) {
            lines << QStringLiteral("Modified ") + shown_.modified;
        }
        facts_->setText(lines.join(QLatin1Char('\n')));
        stack_->setCurrentIndex(2);
        break;
    }
    }
    // Emitted after the page is switched, so a listener finds shown() and the visible page in
    // agreement.
    emit shownChanged();
}

void QuickLookPreview::keyPressEvent(QKeyEvent* event)
{
    switch (event->key()) {
    case Qt::Key_Left:
    case Qt::Key_Up:
        showItem(index_ - 1);
        return;
    case Qt::Key_Right:
    case Qt::Key_Down:
        showItem(index_ + 1);
        return;
    case Qt::Key_Space:
    case Qt::Key_Escape:
        // Hiding keeps the panel alive, so shared() hands out the same one next time.
        hide();
        return;
    default:
        QWidget::keyPressEvent(event);
    }
}

void QuickLookPreview::mousePressEvent(QMouseEvent* event)
{
    // Frameless: the panel moves by a drag anywhere on its own surface.
    if (event->button() == Qt::LeftButton && windowHandle() && windowHandle()->startSystemMove()) {
        event->accept();
        return;
    }
    QWidget::mousePressEvent(event);
}

void QuickLookPreview::paintEvent(QPaintEvent*)
{
    const Theme theme = ThemeEnvironment::theme(this);
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    // The half-pixel inset keeps a one-pixel outline inside the widget: at a width of 720 it runs
    // from 0.5 to 719.5.
    Drawing::fillAndOutline(painter, QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5), 12, theme.card, theme.line);
}

} // namespace qv
