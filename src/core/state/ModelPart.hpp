#pragma once
// How a part of the application model publishes a field: store it, emit the
// field's own signal, then the part's changed().

#include <QThread>

#include <utility>

namespace qv {

template <class Part, class T>
void publishPart(Part* part, T& field, T value, void (Part::*signal)())
{
    // The parts are read without locks: every change happens on their thread.
    Q_ASSERT(QThread::currentThread() == part->thread());
    field = std::move(value);
    emit(part->*signal)();
    emit part->changed();
}

} // namespace qv
