#pragma once
// The frame the managed-storage report sheets share (Simulator Storage,
// Local Snapshots): a title with Done, a scrolling body the sheet fills with
// its own texts, a results column and an action note placed in it, and a
// footer with Refresh. It reads the sheet's report when the sheet asks
// (reload: when it opens and on Refresh) through a LatestRun: only the
// newest read is applied, and closing the sheet cancels one. While a read
// runs, the results column shows a busy row and Refresh is off. GUI thread
// only.
//
//   class MySheet : public ReportSheet {
//       MySheet(QWidget* parent) : ReportSheet("Title", "Reading…", 12, parent)
//       {
//           body()->addWidget(resultsHost());
//           reload();
//       }
//       void startRead() override { readInto<Report>(reader_, report_); }
//       void showResults(QVBoxLayout* results, QWidget* host) override;
//   };

#include "core/foundation/LatestRun.hpp"

#include <QDialog>

#include <functional>
#include <optional>
#include <stop_token>
#include <utility>

class QHBoxLayout;
class QLabel;
class QPushButton;
class QScrollArea;
class QVBoxLayout;

namespace qv {

class ReportSheet : public QDialog {
    Q_OBJECT
public:
    bool isLoading() const { return loading_; }
    // Reads the report again; a read still running is made stale.
    void reload();

signals:
    // A read's result has been applied.
    void loaded();

protected:
    // title: the window's title and heading; readingText: the busy row's
    // text; spacing: between the body's parts.
    ReportSheet(const QString& title, const QString& readingText, int spacing, QWidget* parent);

    // The scrolled column below the title; its widgets' parent is bodyHost().
    QVBoxLayout* body() const { return body_; }
    QWidget* bodyHost() const;
    QScrollArea* scrollArea() const { return scroll_; }
    // Refresh, then a stretch; an action of the sheet's own goes before or
    // after the stretch.
    QHBoxLayout* footer() const { return footer_; }
    // The results column and the action note, for the sheet to place in its
    // body. The note stays hidden until an action sets it.
    QWidget* resultsHost() const { return resultsHost_; }
    QVBoxLayout* results() const { return results_; }
    QLabel* actionNote() const { return actionNote_; }
    void setActionNote(const QString& text);

    // Starts the read through readInto (called by reload).
    virtual void startRead() = 0;
    // Fills the emptied results column from the report; not while reading.
    virtual void showResults(QVBoxLayout* results, QWidget* host) = 0;

    // Runs a copy of reader on the sheet's own pool (so it must not reach
    // into the sheet); its report goes into `into` on the GUI thread while
    // this read is the newest, then the results show.
    template <class Report>
    void readInto(const std::function<Report(std::stop_token)>& reader, std::optional<Report>& into)
    {
        run_.start<Report>(this, reader, [this, &into](Report report) {
            into = std::move(report);
            loading_ = false;
            rebuild();
            emit loaded();
        });
    }

private:
    void rebuild();

    QString readingText_;
    bool loading_ = true;
    QScrollArea* scroll_ = nullptr;
    QVBoxLayout* body_ = nullptr;
    QWidget* resultsHost_ = nullptr;
    QVBoxLayout* results_ = nullptr;
    QLabel* actionNote_ = nullptr;
    QHBoxLayout* footer_ = nullptr;
    QPushButton* refresh_ = nullptr;
    // Its destructor asks the read to stop and waits for it.
    LatestRun run_;
};

} // namespace qv
