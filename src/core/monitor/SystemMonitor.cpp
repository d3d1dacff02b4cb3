/*
 * Publishes a stream of background readings. start() posts a reading that first resets the shared
 * reader; once its result is stored and announced, the single-shot timer is armed, and its timeout
 * posts the next reading, so a slow reading delays the following one instead of overlapping it.
 * start() and stop() both raise run_, and a result that carries an older run is dropped without
 * re-arming the timer.
 */
#include "core/monitor/SystemMonitor.hpp"

#include "core/foundation/PoolTask.hpp"

#include <QPointer>

namespace qv {

SystemMonitor::SystemMonitor(QObject* parent) : SystemMonitor(MonitorReader::Environment{}, parent) {}

SystemMonitor::SystemMonitor(MonitorReader::Environment environment, QObject* parent)
    : QObject(parent), reader_(std::make_shared<MonitorReader>(std::move(environment)))
{
    // With one thread, the reset of a quick restart waits for a reading still under way on the
    // same reader.
    worker_.setMaxThreadCount(1);
    next_.setSingleShot(true);
    next_.setInterval(kIntervalMs);
    connect(&next_, &QTimer::timeout, this, [this] { readOnce(false); });
}

SystemMonitor::~SystemMonitor()
{
    ++run_;
    next_.stop();
    worker_.waitForDone();
}

void SystemMonitor::setVolumePath(const QString& path)
{
    // Sent before the new path is stored, so a directly connected slot still reads the old one.
    emit changed();
    volumePath_ = path;
    emit volumePathChanged();
}

void SystemMonitor::start()
{
    if (sampling_) {
        return;
    }
    emit changed();
    sampling_ = true;
    emit isSamplingChanged();
    readOnce(true);
}

void SystemMonitor::stop()
{
    if (!sampling_) {
        return;
    }
    ++run_;
    next_.stop();
    emit changed();
    sampling_ = false;
    emit isSamplingChanged();
}

void SystemMonitor::setSort(ProcessSort sort)
{
    if (sort == sort_) {
        return;
    }
    sort_ = sort;
    emit sortChanged();
}

std::vector<ProcessRow> SystemMonitor::processes() const
{
    return sample_ ? sample_->ranked(sort_) : std::vector<ProcessRow>();
}

void SystemMonitor::readOnce(bool first)
{
    const quint64 run = first ? ++run_ : run_;
    std::shared_ptr<MonitorReader> reader = reader_;
    // Copied here because the main thread may change volumePath_ while the worker reads.
    const QString volume = volumePath_;
    whenFinished<MonitorSample>(
        this, worker_,
        [reader, volume, first] {
            if (first) {
                reader->reset();
            }
            return reader->read(volume);
        },
        [this, run](MonitorSample sample) {
            if (run != run_ || !sampling_) {
                return;
            }
            sample_ = std::move(sample);
            emit sampleChanged();
            next_.start();
        });
}

} // namespace qv
