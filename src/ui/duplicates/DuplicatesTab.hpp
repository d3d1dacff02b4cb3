#pragma once
// The Duplicates screen: starts the content search over the current scan,
// lists each group of byte-identical files with the copy that stays, lets
// the user keep another copy instead, and stages the other copies into the
// Review Queue as duplicates naming the kept copy. Each copy says what it
// is: the one kept, one staged, one that can neither stay nor go (gone, in a
// Trash, tool-managed or protected: no button on it could succeed), or an
// extra copy with "Keep instead" and "Stage extra". A group none of whose
// copies can stay offers nothing and says why. Nothing is deleted here.
//
// It keeps no state of its own beyond where its list is scrolled: the search,
// its groups and the keeper choices are the model's, staged items the Review
// Queue's. It rebuilds when they change, at the same scroll position for the
// same scan. Each time it is shown, and when the application comes back to
// the front while it is, the model reads what each copy is again (a copy
// deleted or moved meanwhile no longer reads as the one kept). GUI thread
// only.

#include "ui/theme/QueuedCall.hpp"

#include <QPoint>
#include <QString>
#include <QWidget>

class QLabel;
class QPushButton;
class QVBoxLayout;

namespace qv {

class AppState;
struct DuplicateGroup;

class DuplicatesTab : public QWidget {
    Q_OBJECT
public:
    explicit DuplicatesTab(AppState& state, QWidget* parent = nullptr);

    // "Stage extra" on one copy of a group.
    void stageExtra(const DuplicateGroup& group, const QString& copy);
    // "Keep instead" on one copy of a group.
    void keepInstead(const DuplicateGroup& group, const QString& copy);
    // The summary line of a group ("1 MB · 3 copies · 2 MB logical duplicate
    // bytes"), the last figure being what moving every copy but the keeper
    // frees (DuplicateGroup::bytesFreed).
    static QString summary(const DuplicateGroup& group, qint64 freedBytes);

protected:
    void showEvent(QShowEvent* event) override;

private:
    void rebuild();
    QWidget* groupCard(const DuplicateGroup& group, QWidget* parent);

    AppState& state_;
    QWidget* badge_ = nullptr;
    QPushButton* find_ = nullptr;
    QVBoxLayout* contentLayout_ = nullptr;
    // Where the list of this scan was scrolled to.
    QString scrolledScan_;
    QPoint scrolledTo_;
    QueuedCall rebuildLater_{this, [this] { rebuild(); }};
};

} // namespace qv
