#pragma once
// Finding a screen's controls the way a person does: by their text.

#include <QPushButton>
#include <QString>
#include <QWidget>

namespace qvtest {

// The first push button below root whose text is text; null when none is.
inline QPushButton* buttonWithText(QWidget& root, const QString& text)
{
    for (QPushButton* b : root.findChildren<QPushButton*>()) {
        if (b->text() == text) {
            return b;
        }
    }
    return nullptr;
}

} // namespace qvtest
