/*
 * Makes outside text show literally, either by switching a message box to plain text or by
 * rewriting the string for the widget that will hold it. Names go through name() first;
 * nameToolTip and cutName build on its result, so both measure or escape what is really drawn.
 */
#include "ui/theme/PlainText.hpp"

#include "core/foundation/FileNameCodec.hpp"

#include <QFontMetricsF>
#include <QMessageBox>
#include <QTextDocument>

#include <algorithm>

namespace qv::PlainText {

QMessageBox* box(QMessageBox* box)
{
    box->setTextFormat(Qt::PlainText);
    if (auto* informative = box->findChild<QLabel*>(QStringLiteral("qt_msgbox_informativelabel"))) {
        informative->setTextFormat(Qt::PlainText);
    }
    return box;
}

void setInformativeText(QMessageBox* target, const QString& text)
{
    target->setInformativeText(text);
    box(target);
}

QString buttonText(const QString& text)
{
    // QString::replace edits in place, so it works on a copy: "A & B" becomes "A && B".
    return QString(text).replace(QLatin1Char('&'), QLatin1String("&&"));
}

QString toolTip(const QString& text)
{
    if (!Qt::mightBeRichText(text)) {
        return text;
    }
    return QStringLiteral("<p style=\"white-space:pre-wrap\">") + text.toHtmlEscaped() + QStringLiteral("</p>");
}

QString name(const QString& text)
{
    return FileNameCodec::displayable(text);
}

QString nameToolTip(const QString& text)
{
    return toolTip(name(text));
}

QString cutName(const QString& text, const QFontMetricsF& metrics, qreal width)
{
    // A negative width, as from a rectangle smaller than its insets, counts as 0.
    return metrics.elidedText(name(text), Qt::ElideMiddle, std::max<qreal>(width, 0));
}

} // namespace qv::PlainText
