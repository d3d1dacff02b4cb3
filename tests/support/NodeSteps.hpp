#pragma once
// Finding an item of a shown scan as a person would: a child by its name, and
// a path below the scan root opened folder by folder (each page read from the
// index as the model reads it).

#include "core/state/AppState.hpp"

#include "support/TestSupport.hpp"

#include <QCoreApplication>
#include <QString>

#include <gtest/gtest.h>

namespace qvtest {

inline qv::DiskNodePtr childNamed(const qv::DiskNodePtr& node, const QString& name)
{
    for (const qv::DiskNodePtr& child : node ? node->children : std::vector<qv::DiskNodePtr>{}) {
        if (child->name == name) {
            return child;
        }
    }
    return nullptr;
}

// Opens each folder on the way to relative (below the scan root) and returns
// the item at its end; null, with a failure, when one is not there.
inline qv::DiskNodePtr openDown(qv::AppState& model, const QString& relative)
{
    qv::DiskNodePtr node = model.session().scan()->root;
    for (const QString& name : relative.split('/')) {
        model.navigate(node, true);
        EXPECT_TRUE(waitUntil([&] {
            QCoreApplication::processEvents();
            return !model.navigation().isLoadingFolder() && model.navigation().focus() &&
                   model.navigation().focus()->path == node->path;
        }));
        node = childNamed(model.navigation().focus(), name);
        if (!node) {
            ADD_FAILURE() << "no " << name.toStdString() << " on the way to " << relative.toStdString();
            return nullptr;
        }
    }
    return node;
}

} // namespace qvtest
