#pragma once
// The "Understanding Storage" sheet: a fresh reading of the volume that
// holds the scan root beside what the scan measured, with what each figure
// means and does not prove. The reading runs off the GUI thread (a
// StorageExplanationLoader) and is taken again when the scan changes; the
// sheet changes nothing on disk. GUI thread only.

#include "core/evidence/StorageExplanation.hpp"

#include <QDialog>

class QLabel;
class QStackedWidget;
class QVBoxLayout;

namespace qv {

class AppState;

class StorageExplanationView : public QDialog {
    Q_OBJECT
public:
    explicit StorageExplanationView(AppState& state, StorageExplanationLoader::VolumeReader reader = {},
                                    QWidget* parent = nullptr);

    StorageExplanationLoader& loader() { return loader_; }
    enum class Shown { noScan, reading, explained };
    Shown shown() const;
    // The texts of the explanation, in order (tests read them).
    QStringList shownTexts() const;

private:
    void refresh();
    void build(const StorageExplanation& explanation);

    AppState& state_;
    StorageExplanationLoader loader_;
    QStackedWidget* pages_;
    QWidget* noScan_;
    QWidget* reading_;
    QWidget* list_;
    QVBoxLayout* listLayout_;
    QWidget* content_ = nullptr;
    std::optional<StorageExplanation> built_;
};

} // namespace qv
