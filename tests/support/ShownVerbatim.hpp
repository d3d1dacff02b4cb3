#pragma once
// Whether a window shows a name exactly as it is: every label whose text
// holds the name draws it as plain text (or holds it escaped inside markup
// that renders back to it), and every tooltip that holds it renders to it.
// Names that look like HTML ("<b>x</b>", "&lt;") catch a text Qt took for
// markup.

#include <QLabel>
#include <QTextEdit>
#include <QStringList>
#include <QTextDocument>
#include <QWidget>

namespace qvtest {

// The text a tooltip or label of that text shows, as Qt would render it.
inline QString renderedText(const QString& text, Qt::TextFormat format = Qt::AutoText)
{
    const bool rich = format == Qt::RichText || (format == Qt::AutoText && Qt::mightBeRichText(text));
    if (!rich) {
        return text;
    }
    QTextDocument document;
    document.setHtml(text);
    return document.toPlainText();
}

struct ShownName {
    int shown = 0;        // labels, text views and tooltips that show the name
    QStringList faults;   // those that do not show it verbatim
};

inline ShownName showsVerbatim(const QWidget* root, const QString& name)
{
    ShownName result;
    const QString escaped = name.toHtmlEscaped();
    QList<QWidget*> widgets = root->findChildren<QWidget*>();
    widgets.prepend(const_cast<QWidget*>(root));
    for (const QWidget* w : widgets) {
        const QString what = QString::fromLatin1(w->metaObject()->className()) + " '" + w->objectName() + "'";
        if (const auto* label = qobject_cast<const QLabel*>(w)) {
            const QString text = label->text();
            if (text.contains(name) || (escaped != name && text.contains(escaped))) {
                if (text.contains(name) && label->textFormat() != Qt::PlainText) {
                    result.faults << what + " holds it in a text of format " + QString::number(label->textFormat()) +
                                         ": " + text;
                } else if (!renderedText(text, label->textFormat()).contains(name)) {
                    result.faults << what + " draws " + renderedText(text, label->textFormat());
                } else {
                    ++result.shown;
                }
            }
        }
        if (const auto* edit = qobject_cast<const QTextEdit*>(w); edit && edit->toPlainText().contains(name)) {
            ++result.shown; // what a text view draws is its plain text
        }
        const QString tip = w->toolTip();
        if (tip.contains(name) || (escaped != name && tip.contains(escaped))) {
            if (renderedText(tip).contains(name)) {
                ++result.shown;
            } else {
                result.faults << what + " tooltip shows " + renderedText(tip);
            }
        }
    }
    return result;
}

} // namespace qvtest
