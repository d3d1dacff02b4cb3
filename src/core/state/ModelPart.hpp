#pragma once
// How a part of the application model publishes a field: store it, emit the
// field's own signal, then the part's changed().

#include <utility>

namespace qv {

template <class Part, class T>
void publishPart(Part* part, T& field, T value, void (Part::*signal)())
{
    field = std::move(value);
    emit(part->*signal)();
    emit part->changed();
}

} // namespace qv
