/*
 * Lays out a header, an introduction, three numbered steps, a note and a row of buttons, and turns
 * the buttons into dialog results and signals. It acts on nothing outside itself: whoever listens
 * to its two signals carries out the choice. The sheet and its two small painted widgets look
 * their colours up in ThemeEnvironment while painting.
 */
#include "ui/shell/FullDiskAccessSheet.hpp"

#include "ui/theme/Labels.hpp"
#include "ui/theme/QVButton.hpp"
#include "ui/theme/Symbols.hpp"
#include "ui/theme/Theme.hpp"
#include "ui/theme/ThemeEnvironment.hpp"

#include <QHBoxLayout>
#include <QPainter>
#include <QVBoxLayout>

namespace qv {
namespace {

constexpr int kSheetWidth = 460;
constexpr int kPadding = 24;

// Draws a named symbol across its whole square in the theme's deep accent colour. The theme is
// looked up at each paint, so a repaint is enough to recolour it.
class SymbolView : public QWidget {
public:
    SymbolView(const QString& name, int side, QWidget* parent) : QWidget(parent), name_(name)
    {
        setFixedSize(side, side);
    }

protected:
    void paintEvent(QPaintEvent*) override
    {
        QPainter painter(this);
        Symbols::paint(painter, name_, QRectF(rect()), ThemeEnvironment::theme(this).accentDeep, 0.75);
    }

private:
    QString name_;
};

class StepNumber : public QWidget {
public:
    StepNumber(int number, QWidget* parent) : QWidget(parent), number_(number) { setFixedSize(18, 18); }

protected:
    void paintEvent(QPaintEvent*) override
    {
        // One copy serves the whole paint, so the disc (accent) and the number on it (onAccent)
        // come from the same theme.
        const Theme theme = ThemeEnvironment::theme(this);
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        // The disc fills the widget to its edges, where an outline would be partly cut off. The
        // pen comes back for the number.
        painter.setPen(Qt::NoPen);
        painter.setBrush(theme.accent);
        painter.drawEllipse(QRectF(rect()));
        painter.setPen(theme.onAccent);
        painter.setFont(Fonts::qvLabel());
        painter.drawText(rect(), Qt::AlignCenter, QString::number(number_));
    }

private:
    int number_;
};

QWidget* stepRow(int number, const QString& text, QWidget* parent)
{
    auto* row = new QWidget(parent);
    auto* layout = new QHBoxLayout(row);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(8);
    // Stays level with the first line when the text wraps to several.
    layout->addWidget(new StepNumber(number, row), 0, Qt::AlignTop);
    auto* label = wrappingLabel(text, Fonts::qvBody(), &Theme::ink, row);
    layout->addWidget(label, 1, Qt::AlignVCenter);
    return row;
}

} // namespace

FullDiskAccessSheet::FullDiskAccessSheet(QWidget* parent) : QDialog(parent)
{
    setWindowTitle(QStringLiteral("Full Disk Access"));
    setFixedWidth(kSheetWidth);
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(kPadding, kPadding, kPadding, kPadding);
    column->setSpacing(16);
    // Fixes the sheet at the layout's size hint, so its height follows the wrapped texts. The hint
    // rules the width too: intro and note are held at 460 - 2 × 24 = 412, which with both margins
    // gives 460 again unless some row asks for more.
    column->setSizeConstraint(QLayout::SetFixedSize);
    const int textWidth = kSheetWidth - 2 * kPadding;

    auto* header = new QHBoxLayout;
    header->setSpacing(12);
    header->addWidget(new SymbolView(QStringLiteral("lock.shield"), 30, this), 0, Qt::AlignVCenter);
    header->addWidget(
        new ThemedLabel(QStringLiteral("Give Quorvane Full Disk Access"), Fonts::qvTitle(), &Theme::ink, this), 1,
        Qt::AlignVCenter);

    auto* intro = wrappingLabel(QStringLiteral("To measure your whole Computer, Quorvane reads every folder your user "
                                               "account can read. This system has no separate permission to grant — "
                                               "file permissions decide:"),
                                Fonts::qvBody(), &Theme::muted, this);
    intro->setFixedWidth(textWidth);

    auto* steps = new QVBoxLayout;
    steps->setSpacing(6);
    steps->addWidget(stepRow(1, QStringLiteral("Click Open Settings below to see what this system offers."), this));
    steps->addWidget(stepRow(2, QStringLiteral("Nothing needs turning on: what your account can read is measured."), this));
    steps->addWidget(stepRow(3, QStringLiteral("Come back and start the scan."), this));

    auto* note = wrappingLabel(QStringLiteral("Without it, the scan still runs but skips anything it can't read (other "
                                              "users' folders, /root, some system caches)."),
                               Fonts::qvCaption(), &Theme::faintText, this);
    note->setFixedWidth(textWidth);

    auto* buttons = new QHBoxLayout;
    buttons->setSpacing(8);
    scanWithout_ = new QVSecondaryButton(QStringLiteral("Scan without it"), false, this);
    cancel_ = new QVSecondaryButton(QStringLiteral("Cancel"), false, this);
    openSettings_ = new QVPrimaryButton(QStringLiteral("Open Settings"), false, this);
    for (QPushButton* b : {static_cast<QPushButton*>(scanWithout_), cancel_, openSettings_}) {
        // Push buttons in a dialog are auto-default unless told otherwise, and Enter could then
        // press one of them. Switched off, Enter elsewhere in the sheet makes none of the three
        // choices.
        b->setAutoDefault(false);
    }
    buttons->addWidget(scanWithout_);
    buttons->addStretch(1);
    buttons->addWidget(cancel_);
    buttons->addWidget(openSettings_);

    column->addLayout(header);
    column->addWidget(intro);
    column->addLayout(steps);
    column->addWidget(note);
    column->addLayout(buttons);

    connect(scanWithout_, &QPushButton::clicked, this, [this] {
        // Closed first, so whatever listens to the signal runs with the sheet already accepted.
        accept();
        emit scanWithoutAccess();
    });
    connect(cancel_, &QPushButton::clicked, this, &QDialog::reject);
    // Signal to signal, with no accept or reject between them, which is why the sheet stays up.
    connect(openSettings_, &QPushButton::clicked, this, &FullDiskAccessSheet::openSettingsRequested);
}

void FullDiskAccessSheet::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.fillRect(rect(), ThemeEnvironment::theme(this).paper);
}

} // namespace qv
