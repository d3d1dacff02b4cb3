#pragma once
// Text from outside the program (a file name, a path, a message from the
// system or a store) is shown exactly as it is. Qt reads a label, alert or
// tooltip text that looks like HTML as markup: "<b>x" would print a bold
// "x", "&lt;" a "<". Every widget that holds such a text is set up here;
// a label that mixes markup of ours with a name escapes the name with
// QString::toHtmlEscaped instead. GUI thread only.
//
//   size_ = PlainText::label(new QLabel(this));
//   PlainText::setInformativeText(box, message);
//   row->setToolTip(PlainText::nameToolTip(path));
//   title->setText(PlainText::name(folder.name));
//   painter.drawText(rect, PlainText::cutName(node.name, metrics, rect.width()));

#include <QLabel>
#include <QString>

class QFontMetricsF;
class QMessageBox;

namespace qv::PlainText {

// The label, set to show its text as plain text; returned so a constructor
// call can be wrapped.
template <class Label>
Label* label(Label* l)
{
    l->setTextFormat(Qt::PlainText);
    return l;
}

// The box's text and informative text shown as plain text. Qt keeps a
// separate format for the informative text's label, which the box's own
// setTextFormat leaves alone, and creates that label on first use: set the
// informative text through setInformativeText below.
QMessageBox* box(QMessageBox* box);
void setInformativeText(QMessageBox* box, const QString& text);

// A button or menu text that shows text verbatim: a button reads "&" as
// the mark of its shortcut letter.
QString buttonText(const QString& text);

// A tooltip text that shows text verbatim: the text itself when Qt would
// show it as plain text anyway, else escaped markup that keeps its spaces
// and line breaks.
QString toolTip(const QString& text);

// A file name or path, or a text of ours built around one, as a label,
// button, title, row or menu draws it: on one line, each line break or other
// control character a mark (FileNameCodec::displayable). Only for what is
// drawn: a path that is copied, written or handed on keeps its exact text.
QString name(const QString& text);
// toolTip of name(text): a name or path in a tooltip, on one line.
QString nameToolTip(const QString& text);
// name(text) as a chart or row paints it in a width: whole when it fits,
// else cut in the middle, so a long name keeps its start and its end (the
// extension) and never asks for more room than it is given.
QString cutName(const QString& text, const QFontMetricsF& metrics, qreal width);

} // namespace qv::PlainText
