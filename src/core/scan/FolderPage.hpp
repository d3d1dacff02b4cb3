#pragma once
// The entry that ends a page of a large folder's children and stands for
// the children not read yet ("More items — load next page"): a synthetic,
// non-folder node named below the folder. Pure; any thread.

#include "core/scan/DiskNode.hpp"

#include <QString>

namespace qv::FolderPage {

inline QString placeholderName() { return QStringLiteral("More items — load next page"); }
// The made-up path of the placeholder below folderPath.
inline QString placeholderPath(const QString& folderPath) { return folderPath + QStringLiteral("/.tessmoor-unloaded"); }

inline bool isPlaceholder(const DiskNode& node)
{
    return node.isSynthetic && !node.isDirectory && node.path.endsWith(QStringLiteral("/.tessmoor-unloaded"));
}

} // namespace qv::FolderPage
