#pragma once
// The evidence inspector beside the Explore screen's charts: the selected
// item's header, size and share of the scan, its everyday actions and
// "Add to Review Queue" (enabled only once the cleanup verdict says it is
// reviewable), the "Observed metadata" and "Evidence for review" cards, and
// the ranked list of its largest contents. The file-system evidence comes
// from an EvidenceInspector that probes each new selection off the GUI
// thread; what the panel shows is rebuilt only when something it shows
// changed. GUI thread only.
//
//   tab->setInspector(new InspectorPanel(model, tab->actions()));

#include "core/evidence/EvidenceInspector.hpp"

#include <QWidget>

#include <memory>

class QLabel;
class QStackedWidget;
class QVBoxLayout;

namespace qv {

class AppState;
class ChartActions;
class QVButton;

class InspectorPanel : public QWidget {
    Q_OBJECT
public:
    InspectorPanel(AppState& state, ChartActions& actions, EvidenceInspector::Probes probes = {},
                   QWidget* parent = nullptr);
    ~InspectorPanel() override;

    void refresh();

    EvidenceInspector& inspector() { return *inspector_; }
    bool showsEmptyState() const;
    // The texts of the shown cards, in order (tests read them).
    QStringList shownTexts() const;
    QVButton* stageButton() const { return stage_; }
    QList<QWidget*> smallActionButtons() const { return smallActions_; }
    QSize sizeHint() const override;

protected:
    bool event(QEvent* event) override;
    void paintEvent(QPaintEvent* event) override;

private:
    void rebuild();
    QWidget* header(const DiskNode& node);
    QWidget* headline(const DiskNode& node);
    QWidget* actionsBlock(const DiskNodePtr& node);
    QWidget* detailsCard(const DiskNode& node);
    QWidget* evidenceCard(const DiskNode& node);
    QWidget* largestInside(const DiskNode& node);
    QString signature() const;

    AppState& state_;
    ChartActions& actions_;
    std::unique_ptr<EvidenceInspector> inspector_;
    QStackedWidget* pages_;
    QWidget* empty_;
    QWidget* scrollPage_;
    QWidget* content_ = nullptr;
    QVBoxLayout* contentHost_;
    QVButton* stage_ = nullptr;
    QList<QWidget*> smallActions_;
    bool limitsOpen_ = false;
    QString shownSignature_;
};

} // namespace qv
