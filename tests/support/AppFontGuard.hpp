#pragma once
// The application's font, put back when the guard ends, for the tests that
// try a desktop font running wider than the default (text that must not be
// cut where letters are wide).

#include <QApplication>
#include <QFont>

namespace qvtest {

class AppFontGuard {
public:
    AppFontGuard() : saved_(QApplication::font()) {}
    ~AppFontGuard() { QApplication::setFont(saved_); }
    AppFontGuard(const AppFontGuard&) = delete;
    AppFontGuard& operator=(const AppFontGuard&) = delete;

    const QFont& saved() const { return saved_; }
    // The saved font with its letters spaced at `percent` of their width.
    QFont wider(qreal percent) const
    {
        QFont font = saved_;
        font.setLetterSpacing(QFont::PercentageSpacing, percent);
        return font;
    }

private:
    QFont saved_;
};

} // namespace qvtest
