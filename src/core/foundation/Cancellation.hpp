#pragma once
// Cooperative cancellation for blocking work.
//
// Long operations take a std::stop_token; when it is stopped they give up at
// their next check and throw CancellationError. Callers treat it as "nothing to
// show": cancellation is never reported to the user as a failure.

#include <exception>
#include <stop_token>

namespace qv {

class CancellationError : public std::exception {
public:
    const char* what() const noexcept override { return "cancelled"; }
};

inline void checkCancellation(const std::stop_token& token)
{
    if (token.stop_requested()) {
        throw CancellationError();
    }
}

} // namespace qv
