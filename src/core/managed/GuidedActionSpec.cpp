/*
 * Joins the tool name and arguments for display only: an argument containing a space looks like
 * two.
 */
#include "core/managed/GuidedActionSpec.hpp"

namespace qv {

std::optional<QString> GuidedActionSpec::displayDryRunCommand() const
{
    if (!dryRunArguments) {
        return std::nullopt;
    }
    return (QStringList{binaryName} + *dryRunArguments).join(' ');
}

QString GuidedActionSpec::commandLine() const
{
    return (QStringList{binaryName} + executeArguments).join(' ');
}

} // namespace qv
