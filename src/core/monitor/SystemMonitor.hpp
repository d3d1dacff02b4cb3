#pragma once
// The sampler behind the Monitor screen.
//
// The application model owns one, points it at the storage volume and starts
// it when the Monitor screen is shown; leaving the screen stops it. Between
// start() and stop() it takes one reading, publishes it (sampleChanged), waits
// 1.5 s and reads again; readings run on the monitor's own worker thread, one
// at a time, and a reading that finishes after stop() is dropped. The last
// sample survives a stop. Main thread only.
//
// A new sample is announced by sampleChanged, not changed, so views that do
// not show it are not redrawn every 1.5 s.

#include "core/monitor/MonitorReader.hpp"
#include "core/monitor/MonitorSample.hpp"
#include "core/monitor/ProcessSort.hpp"

#include <QObject>
#include <QString>
#include <QThreadPool>
#include <QTimer>

#include <memory>
#include <optional>

namespace qv {

class SystemMonitor : public QObject {
    Q_OBJECT
    Q_PROPERTY(QString volumePath READ volumePath WRITE setVolumePath NOTIFY volumePathChanged)
    Q_PROPERTY(bool isSampling READ isSampling NOTIFY isSamplingChanged)
public:
    static constexpr int kIntervalMs = 1500;

    explicit SystemMonitor(QObject* parent = nullptr);
    // Tests read a fake proc tree.
    explicit SystemMonitor(MonitorReader::Environment environment, QObject* parent = nullptr);
    ~SystemMonitor() override;

    // The volume whose capacity the sampler reads; "/" at first.
    QString volumePath() const { return volumePath_; }
    void setVolumePath(const QString& path);

    // Starts sampling; does nothing while running.
    void start();
    // Stops sampling; a reading under way publishes nothing.
    void stop();
    // True between start() and stop().
    bool isSampling() const { return sampling_; }

    // The latest reading; none before the first.
    const std::optional<MonitorSample>& sample() const { return sample_; }
    ProcessSort sort() const { return sort_; }
    void setSort(ProcessSort sort);
    // Every row of the sample, ranked by sort(); empty without a sample.
    std::vector<ProcessRow> processes() const;

signals:
    void changed();
    void volumePathChanged();
    void isSamplingChanged();
    void sampleChanged();
    void sortChanged();

private:
    void readOnce(bool first);

    QString volumePath_ = QStringLiteral("/");
    bool sampling_ = false;
    quint64 run_ = 0;
    std::optional<MonitorSample> sample_;
    ProcessSort sort_ = ProcessSort::memory;
    std::shared_ptr<MonitorReader> reader_;
    QTimer next_;
    QThreadPool worker_;
};

} // namespace qv
