#pragma once
// Waits for the desktop's tray: a panel started (or restarted) after the
// application must still get the guardian's icon. Asks again at an interval
// until the tray is there, tells once, and stops asking. GUI thread only.
//
//   auto* watch = new TrayWatch(this);
//   connect(watch, &TrayWatch::appeared, this, [this] { makeTrayIcon(); });
//   watch->start();

#include <QObject>
#include <QTimer>

#include <functional>

namespace qv {

class TrayWatch : public QObject {
    Q_OBJECT
public:
    // available: whether a tray is there now (the system tray check by
    // default); intervalMs: how often it is asked while there is none.
    explicit TrayWatch(QObject* parent = nullptr, std::function<bool()> available = {}, int intervalMs = 5000);

    // Tells appeared() at once when the tray is there, else starts asking.
    void start();
    bool isWatching() const { return timer_.isActive(); }

signals:
    void appeared();

private:
    void check();

    std::function<bool()> available_;
    QTimer timer_;
};

} // namespace qv
