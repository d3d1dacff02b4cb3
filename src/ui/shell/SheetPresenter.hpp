#pragma once
// Presents one window-modal sheet while a model condition holds.
//
// sync() compares the condition with what is shown: it opens a fresh sheet
// (made by the factory) when the condition turned true, and closes the shown
// sheet when it turned false. However the sheet closes (its own buttons,
// Escape, the window's close button, or the condition turning false),
// onClosed runs first (it sets the model's flag back) and then afterClose
// (the deferred step). A factory that returns no sheet (a screen that has not
// been built yet) counts as a sheet that closed at once.
//
// The presenter owns the shown sheet and deletes it after it closed.
// GUI thread only.

#include <QDialog>
#include <QObject>
#include <QPointer>

#include <functional>

namespace qv {

class SheetPresenter : public QObject {
    Q_OBJECT
public:
    using Factory = std::function<QDialog*(QWidget* parent)>;

    SheetPresenter(QWidget* host, std::function<bool()> isPresented, Factory factory, std::function<void()> onClosed,
                   std::function<void()> afterClose = {}, QObject* parent = nullptr);

    void sync();
    QDialog* sheet() const { return sheet_; }
    bool isShown() const { return sheet_ != nullptr; }

private:
    void closed();

    QWidget* host_;
    std::function<bool()> isPresented_;
    Factory factory_;
    std::function<void()> onClosed_;
    std::function<void()> afterClose_;
    QPointer<QDialog> sheet_;
    bool syncing_ = false;
};

} // namespace qv
