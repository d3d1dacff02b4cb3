#pragma once
// The sheet in which the user reviews one guided action, runs its read-only
// preview on request, and runs its real command with the main button.
//
//   auto* sheet = new GuidedActionSheet(state, spec, parent);
//   sheet->open();
//
// Runs go through the model (AppState::runGuidedAction, on its pool); one at
// a time (both buttons are disabled while one runs). Closing the sheet lets a
// running tool run to its end (stopping an uninstall half-way could leave it
// worse than either end) and drops its result. Command, output and
// errors are shown as plain text, never interpreted. GUI thread only.
//
// A removal the user cannot take back (uninstalling an application) asks once
// more before the real run: requireConfirmation() sets the question, and
// declining runs nothing.

#include "core/managed/GuidedActionService.hpp"
#include "core/managed/GuidedActionSpec.hpp"

#include <QDialog>
#include <QSize>

#include <functional>
#include <optional>

class QGroupBox;
class QLabel;
class QPlainTextEdit;
class QPushButton;
class QScrollArea;

namespace qv {

class AppState;
class WrapAnywhereText;

class GuidedActionSheet : public QDialog {
    Q_OBJECT
public:
    GuidedActionSheet(AppState& state, GuidedActionSpec spec, QWidget* parent = nullptr);
    ~GuidedActionSheet() override;

    void runPreview();
    void runExecute();

    struct Confirmation {
        QString question;    // "Uninstall Editor?"
        QString detail;      // what the command removes
        QString acceptLabel; // the destructive button, "Uninstall"
    };
    // Asks through `ask` (a warning box whose default is Cancel when empty)
    // before every real run.
    using Ask = std::function<bool(QWidget* parent, const Confirmation& confirmation)>;
    void requireConfirmation(Confirmation confirmation, Ask ask = {});

    bool isLoading() const { return loading_; }
    const std::optional<QString>& errorMessage() const { return error_; }
    // The error as shown: all of it, its lines broken anywhere to fit.
    WrapAnywhereText* errorText() const { return errorLabel_; }
    const std::optional<GuidedActionCommandOutput>& previewOutput() const { return preview_; }
    const std::optional<GuidedActionCommandOutput>& executionOutput() const { return execution_; }

    // At least this large; as large as its content needs, up to the screen.
    static constexpr QSize kMinimumSize{540, 320};

signals:
    void runFinished();

protected:
    void showEvent(QShowEvent* event) override;

private:
    void start(bool execution);
    void refresh();
    // Sizes the sheet to what it shows: the output box never below its 120
    // high, the sheet never taller than the screen (the error line scrolls
    // when its lines would not fit).
    void fitContent();

    AppState& state_;
    GuidedActionSpec spec_;
    std::optional<Confirmation> confirmation_;
    Ask ask_;
    bool loading_ = false;
    std::optional<QString> error_;
    std::optional<GuidedActionCommandOutput> preview_;
    std::optional<GuidedActionCommandOutput> execution_;

    WrapAnywhereText* errorLabel_ = nullptr;
    QScrollArea* errorArea_ = nullptr;
    QGroupBox* outputBox_ = nullptr;
    QPlainTextEdit* output_ = nullptr;
    QPushButton* previewButton_ = nullptr;
    QPushButton* mainButton_ = nullptr;
};

} // namespace qv
