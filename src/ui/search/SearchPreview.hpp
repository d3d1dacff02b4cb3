#pragma once
// The right pane of the search screen: "Select a result" without a
// selection; otherwise the hit's symbol, name, size, full path (selectable,
// wrapping), its modification date when known, and the Reveal, Quick Look
// and Stage buttons. Shows the values it is given; reads nothing from disk.

#include "core/search/SearchHit.hpp"

#include <QWidget>

#include <optional>

class QLabel;
class QStackedWidget;

namespace qv {

class ElidingLabel;
class PathText;
class QVSecondaryButton;

class SearchPreview : public QWidget {
    Q_OBJECT
public:
    explicit SearchPreview(QWidget* parent = nullptr);

    void setHit(const std::optional<SearchHit>& hit);
    const std::optional<SearchHit>& hit() const { return hit_; }

    bool showsHit() const;
    ElidingLabel* nameLabel() const { return name_; }
    QLabel* sizeLabel() const { return size_; }
    PathText* pathLabel() const { return path_; }
    QLabel* modifiedLabel() const { return modified_; }
    QLabel* emptyLabel() const { return emptyTitle_; }
    QVSecondaryButton* revealButton() const { return reveal_; }
    QVSecondaryButton* quickLookButton() const { return quickLook_; }
    QVSecondaryButton* stageButton() const { return stage_; }

signals:
    void revealRequested();
    void quickLookRequested();
    void stageRequested();

protected:
    bool event(QEvent* event) override;

private:
    void applyTheme();

    std::optional<SearchHit> hit_;
    QStackedWidget* stack_ = nullptr;
    QLabel* emptyTitle_ = nullptr;
    QLabel* symbol_ = nullptr;
    ElidingLabel* name_ = nullptr;
    QLabel* size_ = nullptr;
    PathText* path_ = nullptr;
    QLabel* clock_ = nullptr;
    QLabel* modified_ = nullptr;
    QWidget* modifiedRow_ = nullptr;
    QVSecondaryButton* reveal_ = nullptr;
    QVSecondaryButton* quickLook_ = nullptr;
    QVSecondaryButton* stage_ = nullptr;
};

} // namespace qv
