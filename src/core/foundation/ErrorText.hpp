#pragma once
// The message of a caught error, for stores and the model that report an
// error they did not raise themselves.

#include <QException>
#include <QString>

#include <exception>

namespace qv {

inline QString errorText(const std::exception_ptr& error)
{
    try {
        std::rethrow_exception(error);
    } catch (const QUnhandledException& wrapped) {
        // A worker's future wraps what it threw; the message is the inner one.
        if (wrapped.exception()) {
            return errorText(wrapped.exception());
        }
        return QStringLiteral("Unknown error");
    } catch (const std::exception& e) {
        return QString::fromUtf8(e.what());
    } catch (...) {
        return QStringLiteral("Unknown error");
    }
}

} // namespace qv
