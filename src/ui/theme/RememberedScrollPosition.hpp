#pragma once
// An invisible helper placed inside a scroll area's content: whenever its key
// changes it restores the offset the caller keeps for that key (the origin
// when none), and it reports every scroll movement under the current key.
// The store of offsets is the caller's: the helper only calls read and write.
//
//   auto* memory = new RememberedScrollPosition(content);
//   memory->configure(chartKey, [&](const QString& k) { return offsets.value(k); },
//                  [&](const QString& k, QPoint p) { offsets[k] = p; });
//
// It binds to the nearest enclosing QAbstractScrollArea when it is updated or
// moved into a widget tree; moved into another scroll area it restores the
// desired key again. The restore runs queued, after the current layout pass,
// and only when its key is still the current one; an offset the content is
// not yet tall enough for is reached as the content grows, until the user
// scrolls. Movements it makes itself, and cuts to the end by content that
// shrank between a change of key and its restore, are not reported. Outside any scroll area it neither reads nor writes.
// Deleting it ends the observation. GUI thread only.

#include <QPoint>
#include <QPointer>
#include <QWidget>

#include <functional>
#include <optional>

#include <QAbstractScrollArea>

namespace qv {

class RememberedScrollPosition : public QWidget {
    Q_OBJECT
public:
    using Reader = std::function<std::optional<QPoint>(const QString&)>;
    using Writer = std::function<void(const QString&, QPoint)>;

    explicit RememberedScrollPosition(QWidget* parent = nullptr);

    // The caller's update: the key and the two functions.
    void configure(const QString& key, Reader read, Writer write);

    QAbstractScrollArea* boundScrollArea() const { return scroll_; }
    QString currentKey() const { return currentKey_; }

protected:
    bool event(QEvent* event) override;

private:
    void bind();
    void restore(const QString& key);
    void changed();
    // Moves towards the restored offset as far as the content allows.
    void approach();

    QString desiredKey_;
    QString currentKey_;
    Reader read_;
    Writer write_;
    QPointer<QAbstractScrollArea> scroll_;
    bool restoring_ = false;
    std::optional<QPoint> wanted_; // the restored offset, until the content is tall enough for it
    bool pending_ = false; // a restore is queued: a cut to the end until then is not reported
    QList<QMetaObject::Connection> connections_;
};

} // namespace qv
