#pragma once
// The one line of user text for a failed move, shown beside the item and
// stored in its "failed" receipt.
//
// A permission error (EPERM, EACCES, EROFS as std::system_error) found in the
// error or in its chain of nested errors (std::nested_exception, at most eight
// errors looked at) gives the permission text; anything else gives the
// error's own description, with plain texts for the command reader's and
// cancellation errors, which carry none.

#include <QString>

#include <exception>

namespace qv::CleanupFailure {

inline constexpr const char* kPermissionText =
    "The system did not allow this item to move to Trash. Use Reveal in File Manager to check its permissions or "
    "immutable flag. If access is restricted, ask the folder's owner or an administrator, then try again. Some system "
    "folders remain protected.";

QString message(const std::exception& error);
QString message(const std::exception_ptr& error);

// The error's own text (what() as UTF-8, with the plain texts above).
QString description(const std::exception& error);

} // namespace qv::CleanupFailure
