#include "ui/theme/Placeholder.hpp"

#include "ui/theme/Labels.hpp"
#include "ui/theme/PlainText.hpp"
#include "ui/theme/Theme.hpp"

#include <QLabel>
#include <QVBoxLayout>

namespace qv {

Placeholder Placeholder::make(const QString& title, const QString& caption)
{
    Placeholder out;
    out.widget = new QWidget;
    auto* layout = new QVBoxLayout(out.widget);
    layout->setSpacing(8);
    layout->addStretch();
    out.symbol = new QLabel;
    layout->addWidget(out.symbol, 0, Qt::AlignHCenter);
    out.title = PlainText::label(new QLabel(title));
    out.title->setFont(Fonts::qvHeadline());
    layout->addWidget(out.title, 0, Qt::AlignHCenter);
    if (!caption.isEmpty()) {
        out.caption = new CentredWrappingLabel(caption, Fonts::qvCaption(), nullptr, kCaptionWidth);
        layout->addWidget(out.caption, 0, Qt::AlignHCenter);
    }
    layout->addStretch();
    return out;
}

} // namespace qv
