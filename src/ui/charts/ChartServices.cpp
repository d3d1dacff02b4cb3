/*
 * Copies a service set, filling an empty reveal and leaving the other functions as given.
 */
#include "ui/charts/ChartServices.hpp"

#include "ui/theme/DesktopActions.hpp"

namespace qv {

ChartServices ChartServices::withDefaults() const
{
    ChartServices filled = *this;
    if (!filled.reveal) {
        filled.reveal = &DesktopActions::revealInFileManager;
    }
    return filled;
}

} // namespace qv
