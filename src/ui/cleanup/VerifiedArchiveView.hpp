#pragma once
// The "Copy to Another Volume" sheet: a window-modal dialog over the main
// window that lets the user choose a source and a destination folder, runs
// the verified copy (always asking for another volume), lets the user cancel
// after the current file, and shows the verified result or why it failed.
// It never deletes anything.
//
//   auto* sheet = new VerifiedArchiveView(appState, mainWindow);
//   sheet->open();
//
// Built on the application model, each copy is one of the model's active file
// operations for as long as it runs (so quitting is refused meanwhile), and
// closing the sheet sets the model's showArchive back to false.
//
// The flow and its state live in VerifiedArchiveController (core); this view
// only shows it. While a copy runs, "Done", Escape and closing the window are
// refused. The open panel and the reveal action are replaceable so tests
// never show a native dialog or reach the desktop.

#include "core/cleanup/VerifiedArchive.hpp"

#include <QDialog>

#include <functional>
#include <optional>

class QLabel;
class QProgressBar;
class QPushButton;

namespace qv {

class AppState;

class VerifiedArchiveView : public QDialog {
    Q_OBJECT
public:
    // Returns the chosen path, nothing when the panel is cancelled.
    using Chooser = std::function<std::optional<QString>(QWidget* parent, bool folderOnly)>;
    using Revealer = std::function<void(const QString& path)>;

    // Takes ownership of controller; a default one runs the real copy.
    explicit VerifiedArchiveView(QWidget* parent = nullptr, VerifiedArchiveController* controller = nullptr);
    // The same, tied to the application model (see the top of this file).
    explicit VerifiedArchiveView(AppState& app, QWidget* parent = nullptr,
                                 VerifiedArchiveController* controller = nullptr);

    VerifiedArchiveController& controller() { return *controller_; }
    void setChooser(Chooser chooser) { chooser_ = std::move(chooser); }
    void setRevealer(Revealer revealer) { revealer_ = std::move(revealer); }

    // The system's open panel: files unless folderOnly, folders always, one item.
    static std::optional<QString> choose(QWidget* parent, bool folderOnly);

public slots:
    void reject() override;

protected:
    void closeEvent(QCloseEvent* event) override;
    bool event(QEvent* event) override;

private:
    void refresh();
    void applyTheme();

    VerifiedArchiveController* controller_;
    Chooser chooser_;
    Revealer revealer_;

    QPushButton* doneButton_ = nullptr;
    QPushButton* chooseSourceButton_ = nullptr;
    QPushButton* chooseDestinationButton_ = nullptr;
    QPushButton* copyButton_ = nullptr;
    QPushButton* cancelButton_ = nullptr;
    QPushButton* revealButton_ = nullptr;
    QLabel* sourceLabel_ = nullptr;
    QLabel* destinationLabel_ = nullptr;
    QWidget* workingBlock_ = nullptr;
    QProgressBar* progress_ = nullptr;
    QLabel* messageLabel_ = nullptr;
    QWidget* resultBlock_ = nullptr;
    QLabel* resultLabel_ = nullptr;
    QList<QLabel*> secondaryLabels_;
};

} // namespace qv
