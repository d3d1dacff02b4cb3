#pragma once
// The scan-storage dialog's face: why a scan waits before it starts (a hard
// stop for lack of free space or index budget, or a low-space warning) and
// the five ways on. It shows no figures of its own: they are in the message.
//
// The dialog only reports which button was chosen; the main window's root
// decides what each one does (see RootView) and closes it by clearing the
// model's fields. Escape or closing the window counts as "Cancel". Exactly
// 540 wide; its height follows the message.

#include "core/scan/ScanIndex.hpp"

#include <QDialog>

#include <optional>

class QLabel;
class QPushButton;

namespace qv {

class ScanStorageDialog : public QDialog {
    Q_OBJECT
public:
    explicit ScanStorageDialog(QWidget* parent = nullptr);

    // The hard stop, if any, and the warning text, if any.
    void setSituation(const std::optional<ScanIndex::StorageError>& error, const std::optional<QString>& warning);

    static QString titleFor(bool hardStop);
    static QString messageFor(const std::optional<ScanIndex::StorageError>& error,
                              const std::optional<QString>& warning);

    QString titleText() const;
    QString messageText() const;
    QPushButton* manageButton() const { return manage_; }
    QPushButton* chooseSmallerButton() const { return chooseSmaller_; }
    QPushButton* summaryButton() const { return summary_; }
    QPushButton* cancelButton() const { return cancel_; }
    // "Continue scan" for a warning, "Check again and retry" after a hard stop.
    QPushButton* proceedButton() const { return proceed_; }

signals:
    void manageSavedScans();
    void chooseSmallerFolder();
    void scanWithoutIndex();
    void cancelled();
    void continueScan();
    void checkAgain();

private:
    QLabel* title_;
    QLabel* message_;
    QPushButton* manage_;
    QPushButton* chooseSmaller_;
    QPushButton* summary_;
    QPushButton* cancel_;
    QPushButton* proceed_;
    bool hardStop_ = false;
};

} // namespace qv
