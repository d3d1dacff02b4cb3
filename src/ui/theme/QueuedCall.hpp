#pragma once
// Runs a call once on a later turn of the event loop, however often it is
// asked for before then: a view rebuilt from a model rebuilds once for a
// burst of changes, and never from inside a button of the content it is
// about to replace. GUI thread only.

#include <QObject>

#include <functional>

namespace qv {

class QueuedCall {
public:
    // context: the object the call belongs to, usually the one holding this;
    // a request still waiting when it is destroyed is dropped.
    QueuedCall(QObject* context, std::function<void()> call);

    void request();
    bool pending() const { return pending_; }

private:
    QObject* context_;
    std::function<void()> call_;
    bool pending_ = false;
};

} // namespace qv
