#include "core/monitor/SystemMonitor.hpp"

namespace qv {

SystemMonitor::SystemMonitor(QObject* parent) : QObject(parent) {}

SystemMonitor::~SystemMonitor() = default;

void SystemMonitor::setVolumeURL(const QString& url)
{
    emit changed();
    volumeURL_ = url;
    emit volumeURLChanged();
}

void SystemMonitor::start()
{
    if (sampling_) {
        return;
    }
    emit changed();
    sampling_ = true;
    emit isSamplingChanged();
}

void SystemMonitor::stop()
{
    if (!sampling_) {
        return;
    }
    emit changed();
    sampling_ = false;
    emit isSamplingChanged();
}

} // namespace qv
