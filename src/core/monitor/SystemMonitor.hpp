#pragma once
// The sampler behind the Monitor screen.
//
// The application model owns one, points it at the storage volume and starts
// it when the Monitor screen is shown; leaving the screen stops it. Sampling
// runs only between start() and stop(). Main thread only.

#include <QObject>
#include <QString>

#include <memory>

namespace qv {

class SystemMonitor : public QObject {
    Q_OBJECT
    Q_PROPERTY(QString volumeURL READ volumeURL WRITE setVolumeURL NOTIFY volumeURLChanged)
    Q_PROPERTY(bool isSampling READ isSampling NOTIFY isSamplingChanged)
public:
    explicit SystemMonitor(QObject* parent = nullptr);
    ~SystemMonitor() override;

    // The volume whose capacity the sampler reads; "/" at first.
    QString volumeURL() const { return volumeURL_; }
    void setVolumeURL(const QString& url);

    // Starts the sampling task; does nothing while one is in the slot.
    void start();
    // Cancels the sampling task and clears the slot.
    void stop();
    // True while a sampling task is in the slot.
    bool isSampling() const { return sampling_; }

signals:
    void changed();
    void volumeURLChanged();
    void isSamplingChanged();

private:
    QString volumeURL_ = QStringLiteral("/");
    bool sampling_ = false;
};

} // namespace qv
