/*
 * Builds a vertically centred column of badge, texts, three scan buttons and a footer on a
 * paper-coloured ground. A click on a button is passed on as one of the view's own signals, and
 * the view keeps no state besides the button pointers.
 */
#include "ui/explore/EmptyScanView.hpp"

#include "ui/theme/Labels.hpp"
#include "ui/theme/Drawing.hpp"
#include "ui/theme/QVButton.hpp"
#include "ui/theme/Symbols.hpp"
#include "ui/theme/Theme.hpp"
#include "ui/theme/ThemeEnvironment.hpp"

#include <QHBoxLayout>
#include <QPainter>
#include <QVBoxLayout>

namespace qv {
namespace {

// A fixed 96 by 96 disc with the drive symbol in it. The theme is looked up at each paint, so no
// colour is stored.
class DriveBadge : public QWidget {
public:
    explicit DriveBadge(QWidget* parent) : QWidget(parent) { setFixedSize(96, 96); }

protected:
    void paintEvent(QPaintEvent*) override
    {
        const Theme theme = ThemeEnvironment::theme(this);
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        painter.setPen(Qt::NoPen);
        painter.setBrush(Drawing::withOpacity(theme.accent, 0.12));
        painter.drawEllipse(QRectF(rect()));
        // The symbol's square is centred: 26 + 44 + 26 makes the badge's 96. A change to the fixed
        // size has to be carried over to these numbers.
        Symbols::paint(painter, QStringLiteral("internaldrive"), QRectF(26, 26, 44, 44), theme.accentDeep, 0.6);
    }
};

} // namespace

EmptyScanView::EmptyScanView(QWidget* parent) : QWidget(parent)
{
    auto* outer = new QVBoxLayout(this);
    // This stretch and the equal one at the end share the spare height, which keeps the column in
    // the middle.
    outer->addStretch(1);
    auto* column = new QVBoxLayout;
    column->setSpacing(22);
    column->setAlignment(Qt::AlignHCenter);

    column->addWidget(new DriveBadge(this), 0, Qt::AlignHCenter);

    auto* texts = new QVBoxLayout;
    texts->setSpacing(8);
    auto* title = new ThemedLabel(QStringLiteral("Understand what is using space"), Fonts::system(26, QFont::Bold),
                                  &Theme::ink, this);
    title->setAlignment(Qt::AlignHCenter);
    auto* body = new CentredWrappingLabel(QStringLiteral("Scan a folder, inspect the largest items, and review the "
                                                         "evidence before choosing what to remove. Save a comparison "
                                                         "point to see what changes later."),
                                          Fonts::qvBody(), &Theme::muted, 440, this);
    texts->addWidget(title, 0, Qt::AlignHCenter);
    texts->addWidget(body, 0, Qt::AlignHCenter);
    column->addLayout(texts);

    auto* buttons = new QHBoxLayout;
    buttons->setSpacing(10);
    // Held in a local of the concrete type because full_ is a plain QPushButton pointer, through
    // which setSymbol() cannot be called.
    auto* full = new QVPrimaryButton(QStringLiteral("Scan Full Computer"), false, this);
    full->setSymbol(QStringLiteral("externaldrive"));
    full_ = full;
    home_ = new QVSecondaryButton(QStringLiteral("Scan Home Folder"), false, this);
    folder_ = new QVSecondaryButton(QStringLiteral("Scan a Folder…"), false, this);
    // Equal stretches on both sides keep the three buttons together in the centre, however wide
    // the view is.
    buttons->addStretch(1);
    buttons->addWidget(full_);
    buttons->addWidget(home_);
    buttons->addWidget(folder_);
    buttons->addStretch(1);
    column->addLayout(buttons);

    auto* footer = new ThemedLabel(QStringLiteral("File analysis stays on your Computer · Cleanup always requires review"),
                                   Fonts::qvCaption(), &Theme::faintText, this);
    column->addWidget(footer, 0, Qt::AlignHCenter);

    outer->addLayout(column);
    outer->addStretch(1);

    // Signal to signal, with no slot between: the checked flag of clicked() is dropped because the
    // view's signals take no arguments. A caller that connects to none of them gets buttons that
    // do nothing.
    connect(full_, &QPushButton::clicked, this, &EmptyScanView::scanFullComputer);
    connect(home_, &QPushButton::clicked, this, &EmptyScanView::scanHomeFolder);
    connect(folder_, &QPushButton::clicked, this, &EmptyScanView::chooseFolder);
}

// Fills the whole rectangle itself, since a plain QWidget would otherwise let its parent's
// background show through.
void EmptyScanView::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.fillRect(rect(), ThemeEnvironment::theme(this).paper);
}

} // namespace qv
