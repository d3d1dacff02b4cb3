/*
 * Turns an exception into one line of text for the user. message() first searches the error and
 * those nested in it for a permission problem, which wins over all other text. Without one,
 * description() picks a text by the type of the outermost error and falls back to what().
 */
#include "core/cleanup/CleanupFailure.hpp"

#include "core/cleanup/CleanupPolicyError.hpp"
#include "core/cleanup/ProjectCacheCheck.hpp"
#include "core/foundation/Cancellation.hpp"
#include "core/foundation/CommandRunner.hpp"

#include <cerrno>
#include <system_error>

namespace qv::CleanupFailure {

namespace {

bool isPermissionError(const std::exception& error)
{
    const auto* system = dynamic_cast<const std::system_error*>(&error);
    if (!system) {
        return false;
    }
    // Error numbers mean errno values only in these two categories; the same number in another
    // category may stand for something else.
    const std::error_code& code = system->code();
    if (code.category() != std::generic_category() && code.category() != std::system_category()) {
        return false;
    }
    return code.value() == EPERM || code.value() == EACCES || code.value() == EROFS;
}

} // namespace

QString description(const std::exception& error)
{
    // Their own texts, which keep a name's exact bytes (what() is UTF-8).
    if (const auto* cache = dynamic_cast<const ProjectCacheCheck*>(&error)) {
        return cache->reason();
    }
    if (const auto* policy = dynamic_cast<const CleanupPolicyError*>(&error)) {
        return policy->errorDescription();
    }
    if (const auto* reader = dynamic_cast<const CommandRunner::DiscoveryError*>(&error)) {
        // Without a default case, a kind not listed leaves the switch and ends at the what() text
        // below.
        switch (reader->kind()) {
        case CommandRunner::DiscoveryError::Kind::timedOut:
            return "Git did not answer in time, so the checkout could not be verified.";
        case CommandRunner::DiscoveryError::Kind::oversized:
            return "Git printed more than expected, so the checkout could not be verified.";
        case CommandRunner::DiscoveryError::Kind::failed:
        case CommandRunner::DiscoveryError::Kind::invalidOutput:
            return "Git did not recognise the project folder as a checkout, so it could not be verified.";
        }
    }
    if (dynamic_cast<const CommandRunner::LaunchError*>(&error)) {
        return "Git could not be started, so the checkout could not be verified.";
    }
    if (dynamic_cast<const CancellationError*>(&error)) {
        return "The cleanup was cancelled before this item moved.";
    }
    const QString text = QString::fromUtf8(error.what());
    return text.isEmpty() ? QStringLiteral("The item could not be moved to the Trash.") : text;
}

QString message(const std::exception& error)
{
    const std::exception* current = &error;
    std::exception_ptr keep; // keeps the nested error alive while it is looked at
    // The limit bounds the work on a long chain: a permission error nested as the ninth is not
    // found.
    for (int examined = 0; examined < 8 && current; ++examined) {
        if (isPermissionError(*current)) {
            return kPermissionText;
        }
        const auto* nested = dynamic_cast<const std::nested_exception*>(current);
        if (!nested || !nested->nested_ptr()) {
            break;
        }
        // Owns the nested exception beyond the catch block below, so that current can still point
        // to it in the next round.
        keep = nested->nested_ptr();
        // Stays null when the nested exception is not a std::exception, which ends the loop.
        current = nullptr;
        try {
            std::rethrow_exception(keep);
        } catch (const std::exception& inner) {
            current = &inner;
        } catch (...) {
        }
    }
    // Describes the outermost error, not the last one examined: "copy failed" wrapping a
    // non-permission error still reads "copy failed".
    return description(error);
}

QString message(const std::exception_ptr& error)
{
    try {
        // The pointer must hold an exception; rethrowing a null one is undefined.
        std::rethrow_exception(error);
    } catch (const std::exception& e) {
        return message(e);
    } catch (...) {
        return "The item could not be moved to the Trash.";
    }
}

} // namespace qv::CleanupFailure
