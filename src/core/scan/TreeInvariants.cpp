#include "core/scan/TreeInvariants.hpp"

#include "core/foundation/FileNameCodec.hpp"
#include "core/scan/ScanIndexReaders.hpp"

#include <string>
#include <string_view>

namespace qv::TreeInvariants {

namespace {

} // namespace

int brokenHere(const DiskNode& node)
{
    if (node.children.empty()) {
        return 0;
    }
    qint64 logical = 0;
    qint64 allocated = 0;
    const DiskNode* previous = nullptr;
    for (size_t i = 0; i < node.children.size(); ++i) {
        const DiskNode& child = *node.children[i];
        logical += child.logicalSize;
        allocated += child.allocatedSize;
        if (child.isPagePlaceholder && i + 1 != node.children.size()) {
            return 2;
        }
        if (!child.isSynthetic) {
            if (previous && drawnBefore(child, *previous)) {
                return 2;
            }
            previous = &child;
        }
    }
    return logical == node.logicalSize && allocated == node.allocatedSize ? 0 : 1;
}

namespace {

int brokenBelow(const DiskNode& node)
{
    if (const int here = brokenHere(node)) {
        return here;
    }
    for (const DiskNodePtr& child : node.children) {
        if (const int below = brokenBelow(*child)) {
            return below;
        }
    }
    return 0;
}

// Whether the tree has a node at path (bytes), roll-ups and placeholders aside.
bool holds(const DiskNode& root, std::string_view path)
{
    const std::string rootPath = FileNameCodec::encodeStd(root.path);
    const bool inside = rootPath == "/" ? path.size() > 1 && path.front() == '/'
                                        : path.size() > rootPath.size() && path.substr(0, rootPath.size()) == rootPath
                                              && path[rootPath.size()] == '/';
    if (!inside) {
        return false;
    }
    std::string_view rest = path.substr(rootPath == "/" ? 1 : rootPath.size() + 1);
    const DiskNode* at = &root;
    while (!rest.empty()) {
        const size_t slash = rest.find('/');
        const std::string_view component = rest.substr(0, slash);
        const DiskNode* next = nullptr;
        for (const DiskNodePtr& child : at->children) {
            if (!child->isSynthetic && FileNameCodec::encodeStd(child->name) == component) {
                next = child.get();
                break;
            }
        }
        if (!next) {
            return false;
        }
        at = next;
        rest = slash == std::string_view::npos ? std::string_view() : rest.substr(slash + 1);
    }
    return true;
}

} // namespace

int broken(const DiskNode& root) { return brokenBelow(root); }

int broken(const DiskNode& root, const std::vector<HardLinkNames::Name>& withdrawn)
{
    if (const int kept = broken(root)) {
        return kept;
    }
    for (const HardLinkNames::Name& name : withdrawn) {
        if (holds(root, name.path)) {
            return 3;
        }
    }
    return 0;
}

int brokenInIndex(const QString& indexPath)
{
    ScanIndexReaders::OpenIndex index(indexPath);
    const auto count = [&](const QString& sql) {
        const std::vector<qint64> rows =
            index.db().query<qint64>(sql, {}, [](SQLiteStatement& s) { return s.int64(0); });
        return rows.empty() ? 0 : rows.front();
    };
    // A scan of "/" stores "/" as its own parent: that row is no child of it.
    if (count("SELECT count(*) FROM entries f JOIN (SELECT parent, sum(logical) AS logical, sum(allocated) AS allocated"
              " FROM entries WHERE path != parent GROUP BY parent) c ON c.parent = f.path"
              " WHERE f.logical != c.logical OR f.allocated != c.allocated")
        != 0) {
        return 1;
    }
    if (count("SELECT count(*) FROM other_names n JOIN entries e ON e.path = n.path") != 0
        || count("SELECT count(*) FROM other_names n LEFT JOIN entries e ON e.path = n.measured WHERE e.path IS NULL")
            != 0) {
        return 3;
    }
    if (index.hasColumn("child_counts", "children")) {
        constexpr const char* kRowsPerParent =
            "SELECT parent, count(*) FROM entries WHERE path != parent GROUP BY parent";
        if (count(QStringLiteral("SELECT count(*) FROM (SELECT * FROM (%1 EXCEPT SELECT folder, children FROM child_counts)"
                                 " UNION ALL SELECT * FROM (SELECT folder, children FROM child_counts EXCEPT %1))")
                      .arg(QLatin1String(kRowsPerParent)))
            != 0) {
            return 4;
        }
    }
    return 0;
}

} // namespace qv::TreeInvariants
