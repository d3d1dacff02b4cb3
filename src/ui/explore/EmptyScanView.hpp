#pragma once
// The first-run panel of the Inspect screen: what the application is for and
// three ways to start a scan (whole computer, home folder, a chosen folder).
// It starts nothing itself: each button reports its choice and the caller
// hands it to the model. No button is ever disabled; the panel is shown only
// while no scan runs.

#include <QWidget>

class QPushButton;

namespace qv {

class EmptyScanView : public QWidget {
    Q_OBJECT
public:
    explicit EmptyScanView(QWidget* parent = nullptr);

    QPushButton* fullScanButton() const { return full_; }
    QPushButton* homeButton() const { return home_; }
    QPushButton* folderButton() const { return folder_; }

signals:
    void scanFullComputer();
    void scanHomeFolder();
    void chooseFolder();

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    QPushButton* full_;
    QPushButton* home_;
    QPushButton* folder_;
};

} // namespace qv
