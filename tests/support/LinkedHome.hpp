#pragma once
// Helpers for screen tests on a home that holds files under several names.

#include "core/scan/ScanIndex.hpp"
#include "core/search/IndexNameSearch.hpp"
#include "core/state/AppServices.hpp"

#include <QDir>
#include <QFile>
#include <QLabel>
#include <QPoint>
#include <QPushButton>
#include <QTextEdit>
#include <QStringList>
#include <QWidget>

#include <gtest/gtest.h>

#include <algorithm>
#include <unistd.h>
#include <utility>
#include <vector>

namespace qvtest {

// A model's services for a scan of a test home where no locate database
// stands behind Search: no volumes, and the name search reads the newest
// scan index.
inline qv::AppServices indexSearchServices()
{
    qv::AppServices services;
    services.volumeProvider = [] { return std::vector<qv::VolumeInfo>{}; };
    services.nameSearch =
        std::make_shared<qv::IndexNameSearch>(qv::IndexNameSearch::newestIndexIn(qv::ScanIndex::defaultDirectory()));
    return services;
}

// A second name for a file, its folders made as needed.
inline void hardLink(const QString& from, const QString& to)
{
    QDir().mkpath(to.section('/', 0, -2));
    ASSERT_EQ(::link(QFile::encodeName(from).constData(), QFile::encodeName(to).constData()), 0) << to.toStdString();
}

// The texts of the labels, text views and buttons ("[text]") below a
// widget, top to bottom and left to right as drawn.
inline QStringList textsAsDrawn(const QWidget& widget)
{
    std::vector<std::pair<QPoint, QString>> shown;
    for (const QWidget* child : widget.findChildren<QWidget*>()) {
        QString text;
        if (const auto* label = qobject_cast<const QLabel*>(child)) {
            text = label->text();
        } else if (const auto* button = qobject_cast<const QPushButton*>(child)) {
            text = "[" + button->text() + "]";
        } else if (const auto* view = qobject_cast<const QTextEdit*>(child)) {
            text = view->toPlainText();
        }
        if (child->isVisibleTo(&widget) && !text.isEmpty()) {
            shown.emplace_back(child->mapTo(&widget, QPoint(0, 0)), text);
        }
    }
    std::stable_sort(shown.begin(), shown.end(), [](const auto& a, const auto& b) {
        return a.first.y() != b.first.y() ? a.first.y() < b.first.y() : a.first.x() < b.first.x();
    });
    QStringList texts;
    for (const auto& [at, text] : shown) {
        texts << text;
    }
    return texts;
}

} // namespace qvtest
