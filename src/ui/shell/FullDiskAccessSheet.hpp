#pragma once
// The sheet shown when a scan of the whole computer is asked for without
// full read access: three numbered steps and three ways on. 460 wide on the
// theme's paper; its height follows the texts, which are never cut short.
//
// "Scan without it" and "Cancel" close the sheet (accept / reject) and report
// the choice; "Open Settings" reports the request and keeps the sheet
// open. The root decides what each choice does to the model.

#include <QDialog>

class QPushButton;

namespace qv {

class FullDiskAccessSheet : public QDialog {
    Q_OBJECT
public:
    explicit FullDiskAccessSheet(QWidget* parent = nullptr);

    QPushButton* scanWithoutButton() const { return scanWithout_; }
    QPushButton* cancelButton() const { return cancel_; }
    QPushButton* openSettingsButton() const { return openSettings_; }

signals:
    // The user chose to scan "/" without the access (the sheet is closing).
    void scanWithoutAccess();
    // The user asked for the settings page (the sheet stays open).
    void openSettingsRequested();

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    QPushButton* scanWithout_;
    QPushButton* cancel_;
    QPushButton* openSettings_;
};

} // namespace qv
