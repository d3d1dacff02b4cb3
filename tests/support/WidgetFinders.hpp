#pragma once
// Finding a screen's controls the way a person does: by their text, or by
// what is shown.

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

// The first widget of type T below root that is shown (with that object
// name, when one is given); null when none is.
template <class T>
T* shownChild(const QWidget& root, const QString& name = {})
{
    for (T* child : root.findChildren<T*>()) {
        if (child->isVisible() && (name.isEmpty() || child->objectName() == name)) {
            return child;
        }
    }
    return nullptr;
}

// The first shown push button below root whose text, or object name, is text.
inline QPushButton* shownButton(const QWidget& root, const QString& text)
{
    for (QPushButton* b : root.findChildren<QPushButton*>()) {
        if (b->isVisible() && (b->text() == text || b->objectName() == text)) {
            return b;
        }
    }
    return nullptr;
}

} // namespace qvtest
