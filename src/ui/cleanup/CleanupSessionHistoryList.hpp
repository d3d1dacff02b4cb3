#pragma once
// The newest cleanup session records, at most `limit`, newest first; each
// row opens that record's results sheet (the model's presented session).
// No heading and no empty text: the host adds those.

#include "ui/theme/QueuedCall.hpp"

#include <QWidget>

class QVBoxLayout;
class QPushButton;

namespace qv {

class CleanupModel;

class CleanupSessionHistoryList : public QWidget {
    Q_OBJECT
public:
    CleanupSessionHistoryList(CleanupModel& model, int limit, QWidget* parent = nullptr);

    void refresh();
    QList<QPushButton*> rows() const;

private:
    void scheduleRefresh();

    CleanupModel& model_;
    int limit_;
    QVBoxLayout* layout_;
    QueuedCall refreshLater_{this, [this] { refresh(); }};
};

} // namespace qv
