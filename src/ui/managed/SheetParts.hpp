#pragma once
// Small pieces the managed-storage sheets share. GUI thread only.

#include <QColor>
#include <QFont>
#include <QFutureWatcher>
#include <QString>
#include <QtConcurrent/QtConcurrentRun>

#include <functional>
#include <memory>
#include <stop_token>

class QFrame;
class QHBoxLayout;
class QLabel;
class QWidget;

namespace qv::SheetParts {

// A thin horizontal rule.
QFrame* divider(QWidget* parent);

// The label, made selectable with the mouse.
QLabel* selectable(QLabel* label);

// A symbol and a wrapping plain-text label beside it, both in the colour.
QHBoxLayout* symbolRow(const QString& symbol, const QString& text, const QFont& font, const QColor& color,
                       QWidget* parent);

// An indeterminate progress bar with its label.
QHBoxLayout* progressRow(const QString& text, const QColor& color, QWidget* parent);

// The newest background run of a sheet: start() runs work on the thread pool
// and hands its result to done on the GUI thread, unless a newer start()
// replaced it or the owner is gone. A replaced run, and the running one when
// this is destroyed (the sheet closed), is told to stop through its token.
class LatestRun {
public:
    LatestRun() = default;
    LatestRun(const LatestRun&) = delete;
    LatestRun& operator=(const LatestRun&) = delete;
    ~LatestRun() { stop(); }

    void stop()
    {
        if (stop_) {
            stop_->request_stop();
        }
    }

    template <typename T>
    void start(QObject* owner, std::function<T(std::stop_token)> work, std::function<void(T)> done)
    {
        stop();
        stop_ = std::make_unique<std::stop_source>();
        const std::stop_token token = stop_->get_token();
        auto* watcher = new QFutureWatcher<T>(owner);
        QObject::connect(watcher, &QFutureWatcherBase::finished, owner, [watcher, token, done] {
            T result = watcher->result();
            watcher->deleteLater();
            if (!token.stop_requested()) {
                done(std::move(result));
            }
        });
        watcher->setFuture(QtConcurrent::run([work, token] { return work(token); }));
    }

private:
    std::unique_ptr<std::stop_source> stop_;
};

} // namespace qv::SheetParts
