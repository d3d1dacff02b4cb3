/*
 * Asks whether a tray is there, at once and then on a timer, and stops the timer before telling,
 * so listeners already see isWatching() as false.
 */
#include "ui/shell/TrayWatch.hpp"

#include <QSystemTrayIcon>

namespace qv {

TrayWatch::TrayWatch(QObject* parent, std::function<bool()> available, int intervalMs)
    : QObject(parent),
      available_(available ? std::move(available) : std::function<bool()>(&QSystemTrayIcon::isSystemTrayAvailable))
{
    timer_.setInterval(intervalMs);
    connect(&timer_, &QTimer::timeout, this, &TrayWatch::check);
}

void TrayWatch::start()
{
    if (available_()) {
        // Sent from within start(), so connect to appeared() before calling it.
        emit appeared();
        return;
    }
    timer_.start();
}

void TrayWatch::check()
{
    if (available_()) {
        timer_.stop();
        emit appeared();
    }
}

} // namespace qv
