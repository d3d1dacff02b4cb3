#pragma once
// Small trees and item lists for the layout tests.

#include "core/scan/DiskNode.hpp"

#include <QString>
#include <QStringList>
#include <QUuid>

#include <algorithm>
#include <cmath>
#include <functional>
#include <ostream>
#include <random>
#include <vector>

namespace qv {
// Failure messages name the node instead of dumping its bytes.
inline void PrintTo(const DiskNodePtr& node, std::ostream* os)
{
    *os << (node ? node->name.toStdString() : std::string("(none)"));
}
} // namespace qv

namespace qvtest {

inline qv::DiskNodePtr item(qint64 allocated, std::vector<qv::DiskNodePtr> children = {}, QString name = {})
{
    if (name.isEmpty()) {
        name = QStringLiteral("item-%1").arg(allocated);
    }
    const bool folder = !children.empty();
    return qv::DiskNode::create({.id = QUuid::createUuid(), .path = QStringLiteral("/scan/") + name, .name = name,
                                 .isDirectory = folder, .logicalSize = allocated, .allocatedSize = allocated,
                                 .fileCount = 1, .children = std::move(children)});
}

inline std::vector<qv::DiskNodePtr> items(const std::vector<qint64>& sizes)
{
    std::vector<qv::DiskNodePtr> out;
    for (qint64 size : sizes) {
        out.push_back(item(size));
    }
    return out;
}

// The nodes' names, in order.
inline QStringList names(const std::vector<qv::DiskNodePtr>& nodes)
{
    QStringList out;
    for (const auto& n : nodes) {
        out << n->name;
    }
    return out;
}

// A folder whose size is the sum of its children's.
inline qv::DiskNodePtr folder(std::vector<qv::DiskNodePtr> children, QString name = {})
{
    qint64 total = 0;
    for (const auto& child : children) {
        total += std::max<qint64>(child->allocatedSize, 0);
    }
    return item(total, std::move(children), std::move(name));
}

// A uniform tree: every folder has `fanOut` children, `levels` deep below the root, leaves of `leafSize`.
inline qv::DiskNodePtr uniformTree(int fanOut, int levels, qint64 leafSize = 10)
{
    if (levels == 0) {
        return item(leafSize);
    }
    std::vector<qv::DiskNodePtr> children;
    for (int i = 0; i < fanOut; ++i) {
        children.push_back(uniformTree(fanOut, levels - 1, leafSize));
    }
    return folder(std::move(children));
}

// Sizes spread over several orders of magnitude, largest first, as the scanner delivers them.
inline std::vector<qint64> randomSizes(std::mt19937& rng, int count)
{
    std::uniform_real_distribution<double> exponent(0, 9);
    std::vector<qint64> sizes;
    for (int i = 0; i < count; ++i) {
        sizes.push_back(static_cast<qint64>(std::pow(10.0, exponent(rng))) + 1);
    }
    std::sort(sizes.begin(), sizes.end(), std::greater<>());
    return sizes;
}

// A random tree of about `count` nodes below the root, up to five levels,
// children largest first, about one leaf in ten of 0 bytes.
inline qv::DiskNodePtr randomTree(std::mt19937& rng, int count, int maxFanOut)
{
    std::uniform_int_distribution<int> fan(0, maxFanOut);
    std::uniform_int_distribution<int> size(0, 1000);
    int budget = count;
    std::function<qv::DiskNodePtr(int)> build = [&](int depth) -> qv::DiskNodePtr {
        std::vector<qv::DiskNodePtr> children;
        const int wanted = depth == 0 ? maxFanOut : (depth < 5 ? fan(rng) : 0);
        const int n = std::min(wanted, budget);
        budget -= n;
        for (int i = 0; i < n; ++i) {
            children.push_back(build(depth + 1));
        }
        if (children.empty()) {
            const int s = size(rng);
            return item(s < 100 ? 0 : s);
        }
        std::stable_sort(children.begin(), children.end(),
                         [](const auto& a, const auto& b) { return a->allocatedSize > b->allocatedSize; });
        return folder(std::move(children));
    };
    return build(0);
}

} // namespace qvtest
