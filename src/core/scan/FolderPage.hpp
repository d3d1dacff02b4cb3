#pragma once
// The entry that ends a page of a large folder's children and stands for
// the children not read yet ("More items — load next page"): a synthetic,
// non-folder node below the folder, known by its flag
// (DiskNode::isPagePlaceholder), never by its made-up path. Pure; any thread.

#include "core/scan/DiskNode.hpp"

#include <QString>

#include <algorithm>

namespace qv::FolderPage {

inline QString placeholderName() { return QStringLiteral("More items — load next page"); }
// The made-up path of the placeholder below folderPath.
inline QString placeholderPath(const QString& folderPath) { return folderPath + QStringLiteral("/.tessmoor-unloaded"); }

inline bool isPlaceholder(const DiskNode& node) { return node.isPagePlaceholder; }

// The placeholder below folderPath standing for the given sizes (negative
// ones read as 0), with a fresh id.
inline DiskNodePtr placeholder(const QString& folderPath, qint64 logical, qint64 allocated, qint64 files)
{
    return DiskNode::create({.id = QUuid::createUuid(), .path = placeholderPath(folderPath), .name = placeholderName(),
                             .logicalSize = std::max<qint64>(logical, 0), .allocatedSize = std::max<qint64>(allocated, 0),
                             .fileCount = std::max<qint64>(files, 0), .isSynthetic = true, .isPagePlaceholder = true});
}

} // namespace qv::FolderPage
