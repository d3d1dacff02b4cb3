#pragma once
// A scan index written from a tree built in the test, and the ways the model
// tests take that tree apart: the in-memory tree a spent node budget leaves,
// a child by name.

#include "ModelFixture.hpp"

#include "core/scan/LoadedSubtree.hpp"
#include "core/scan/ScanIndex.hpp"

#include <QTemporaryDir>

namespace qvtest {

inline void recordTree(qv::ScanIndex& index, const qv::DiskNode& node)
{
    for (const qv::DiskNodePtr& child : node.children) {
        recordTree(index, *child);
    }
    index.record(node);
}

// Writes every node of root's tree into a finished index; returns its path.
inline QString writeIndex(const QString& rootPath, const QString& folder, const qv::DiskNode& root)
{
    qv::ScanIndex index(rootPath, folder, {}, {},
                        [](const QString&) { return qv::VolumeCapacity(1LL << 40, 1LL << 39, 1LL << 39); });
    recordTree(index, root);
    index.finish();
    return index.path();
}

// The scan tree as a spent budget leaves it: the root's children without theirs.
inline qv::DiskNodePtr shallow(const qv::DiskNode& root)
{
    std::vector<qv::DiskNodePtr> children;
    for (const qv::DiskNodePtr& child : root.children) {
        children.push_back(qv::LoadedSubtree::withChildren(*child, {}));
    }
    return qv::LoadedSubtree::withChildren(root, std::move(children));
}

inline qv::DiskNodePtr childNamed(const qv::DiskNodePtr& node, const QString& name)
{
    for (const qv::DiskNodePtr& child : node->children) {
        if (child->name == name) {
            return child;
        }
    }
    return nullptr;
}

// A model test over one tree written into an index in a folder of its own:
// build() makes the tree below rootPath.
struct IndexedTreeTest : ModelTest {
    QTemporaryDir dir;
    QString rootPath;
    QString indexPath;
    qv::DiskNodePtr full;

    virtual qv::DiskNodePtr build() = 0;

    void SetUp() override
    {
        ModelTest::SetUp();
        rootPath = QDir(dir.path()).canonicalPath() + "/scan";
        QDir().mkpath(rootPath);
        full = build();
        indexPath = writeIndex(rootPath, dir.filePath("Indexes"), *full);
    }
};

} // namespace qvtest
