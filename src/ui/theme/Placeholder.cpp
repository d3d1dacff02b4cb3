/*
 * Stacks a symbol, a headline and an optional caption in a column between two stretches, which
 * share the spare height equally and so keep the content in the middle. Adding the labels to the
 * layout makes them children of the widget, so the caller has only the widget to place or delete,
 * and the returned label pointers are good as long as it lives.
 */
#include "ui/theme/Placeholder.hpp"

#include "ui/theme/Labels.hpp"
#include "ui/theme/Symbols.hpp"
#include "ui/theme/Theme.hpp"

#include <QLabel>
#include <QVBoxLayout>

namespace qv {

Placeholder Placeholder::make(const QString& icon, const QString& title, const QString& caption)
{
    Placeholder out;
    out.widget = new QWidget;
    out.widget->setObjectName(QStringLiteral("placeholder"));
    out.widget->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Expanding);
    auto* layout = new QVBoxLayout(out.widget);
    layout->setSpacing(8);
    layout->addStretch();
    auto* symbol = new QLabel;
    symbol->setObjectName(QStringLiteral("placeholderSymbol"));
    // Light weight.
    Symbols::showOn(symbol, icon, &Theme::faint, kSymbolSize, 0.75);
    layout->addWidget(symbol, 0, Qt::AlignHCenter);
    out.title = new ThemedLabel(title, Fonts::qvHeadline(), [](const Theme& t) { return t.ink; });
    out.title->setObjectName(QStringLiteral("placeholderTitle"));
    layout->addWidget(out.title, 0, Qt::AlignHCenter);
    // An empty caption creates no label and leaves out.caption null, so callers must test it
    // before use.
    if (!caption.isEmpty()) {
        out.caption = new CentredWrappingLabel(caption, Fonts::qvCaption(), [](const Theme& t) { return t.muted; },
                                               kCaptionWidth);
        out.caption->setObjectName(QStringLiteral("placeholderCaption"));
        layout->addWidget(out.caption, 0, Qt::AlignHCenter);
    }
    layout->addStretch();
    return out;
}

} // namespace qv
