#pragma once
// Runs blocking work on the shared pool and hands its result to the GUI
// thread. The callback runs on the application object's thread even when the
// widget that asked is gone, so it must check its own guard (a QPointer).

#include <QCoreApplication>
#include <QLabel>
#include <QMetaObject>
#include <QThreadPool>

#include <functional>

namespace qv {

template <class R>
void offThread(std::function<R()> work, std::function<void(R)> done)
{
    QThreadPool::globalInstance()->start([work = std::move(work), done = std::move(done)]() mutable {
        R result = work();
        QMetaObject::invokeMethod(
            QCoreApplication::instance(), [done = std::move(done), result = std::move(result)]() mutable {
                done(std::move(result));
            },
            Qt::QueuedConnection);
    });
}

// The label with its text selectable for copying.
inline QLabel* selectable(QLabel* label)
{
    label->setTextInteractionFlags(Qt::TextSelectableByMouse);
    return label;
}

} // namespace qv
