/*
 * Records what left, moved or appeared since a scan and applies that to measured trees, index rows
 * and file visits. add, move and appear write three hashes keyed by cleaned paths: paths_ for what
 * is gone, landed_ for where some of it went, arrivals_ for what lies at a new place. The const
 * methods only read them; origin leads from a present place back to the scanned one, whereNow the
 * other way. prune rebuilds the changed part of a tree.
 */
#include "core/scan/GonePaths.hpp"

#include "core/scan/LoadedSubtree.hpp"
#include "core/scan/TreeInvariants.hpp"

#include <QDir>

#include <algorithm>

namespace qv {

namespace {

// Keeps node's other fields, its id included. The sums passed in may have fallen below zero, so
// each is raised to 0 here; sizes.folders is not used.
DiskNodePtr rebuilt(const DiskNode& node, std::vector<DiskNodePtr> children, const GonePaths::Sizes& sizes)
{
    DiskNode::Fields fields = node.fieldsWithoutChildren();
    fields.logicalSize = std::max<qint64>(sizes.logical, 0);
    fields.allocatedSize = std::max<qint64>(sizes.allocated, 0);
    fields.fileCount = std::max<qint64>(sizes.files, 0);
    fields.children = std::move(children);
    return DiskNode::create(std::move(fields));
}

// The character after the prefix must be a slash, so "/a/bc" is not below "/a/b". The root is
// handled apart because it already ends in its slash.
bool strictlyBelow(const QString& path, const QString& folder)
{
    if (folder == QLatin1String("/")) {
        return path.size() > 1 && path.startsWith(u'/');
    }
    return path.size() > folder.size() && path.startsWith(folder) && path.at(folder.size()) == u'/';
}

bool atOrBelow(const QString& path, const QString& folder)
{
    return path == folder || strictlyBelow(path, folder);
}

QString parentOf(const QString& path)
{
    const qsizetype slash = path.lastIndexOf(u'/');
    return slash > 0 ? path.left(slash) : QStringLiteral("/");
}

// Cuts from by length without checking that path starts with it, so callers must ensure path lies
// at or below from. "/p/a/x" taken from "/p" to "/t/p" becomes "/t/p/a/x".
QString placed(const QString& path, const QString& from, const QString& to)
{
    return to + path.mid(from.size());
}

// A copy of node and everything below it, moved from one place to another
// (new ids, so the old place and the new never share a node).
DiskNodePtr relocated(const DiskNode& node, const QString& from, const QString& to)
{
    std::vector<DiskNodePtr> children;
    children.reserve(node.children.size());
    for (const DiskNodePtr& child : node.children) {
        children.push_back(relocated(*child, from, to));
    }
    DiskNode::Fields fields = node.fieldsWithoutChildren();
    fields.path = placed(node.path, from, to);
    if (node.path == from) {
        fields.name = to.section(u'/', -1);
    }
    // Derived from the old id and the new path, so relocating the same node to the same place
    // again gives the same id.
    fields.id = QUuid::createUuidV5(node.id, fields.path);
    fields.children = std::move(children);
    return DiskNode::create(std::move(fields));
}

// The real entries in the order charts draw (LargerFirst: size, then name,
// then path, as bytes); the synthetic entries (roll-ups, the unloaded rest of
// a page) keep their places.
void largestFirst(std::vector<DiskNodePtr>& nodes)
{
    // Remembers the slots of the real nodes and refills just those: sizes 5, roll-up, 9 become 9,
    // roll-up, 5.
    std::vector<size_t> places;
    std::vector<DiskNodePtr> real;
    for (size_t i = 0; i < nodes.size(); ++i) {
        if (!nodes[i]->isSynthetic) {
            places.push_back(i);
            real.push_back(nodes[i]);
        }
    }
    std::stable_sort(real.begin(), real.end(), LargerFirst());
    for (size_t i = 0; i < places.size(); ++i) {
        nodes[places[i]] = real[i];
    }
}

} // namespace

GonePaths::Sizes& GonePaths::Sizes::operator+=(const Sizes& other)
{
    logical += other.logical;
    allocated += other.allocated;
    files += other.files;
    folders += other.folders;
    return *this;
}

GonePaths::Sizes& GonePaths::Sizes::operator-=(const Sizes& other)
{
    logical -= other.logical;
    allocated -= other.allocated;
    files -= other.files;
    folders -= other.folders;
    return *this;
}

GonePaths::Sizes GonePaths::sizesOf(const DiskNode& node)
{
    return {node.logicalSize, node.allocatedSize, node.fileCount, 0};
}

void GonePaths::add(const QString& path, const Sizes& measured)
{
    if (path.isEmpty()) {
        return;
    }
    const QString clean = QDir::cleanPath(path);
    // A covered path was already measured as part of the gone folder above it; recording it as
    // well would subtract its bytes twice.
    if (covers(clean)) {
        return;
    }
    // With 10 bytes recorded at "/a/b", adding "/a" with 30 leaves only "/a", since the 30 include
    // the 10. landed_ is trimmed alongside, so it has no key that paths_ lacks.
    for (auto it = paths_.begin(); it != paths_.end();) {
        it = strictlyBelow(it.key(), clean) ? paths_.erase(it) : std::next(it);
    }
    for (auto it = landed_.begin(); it != landed_.end();) {
        it = strictlyBelow(it.key(), clean) ? landed_.erase(it) : std::next(it);
    }
    paths_.insert(clean, measured);
}

void GonePaths::move(const QString& path, const QString& to, const Sizes& measured, const DiskNodePtr& shape)
{
    if (path.isEmpty() || to.isEmpty() || !shape) {
        add(path, measured);
        return;
    }
    const QString from = QDir::cleanPath(path);
    const QString dest = QDir::cleanPath(to);
    // Ignores an item already gone from its old place, and a destination at or inside the item
    // itself, which whereNow would follow round without getting out.
    if (covers(from) || atOrBelow(dest, from)) {
        return;
    }
    // What left from inside it before stays gone from inside it, now at its
    // new place (and what of that landed elsewhere still lies there).
    QHash<QString, Sizes> inside;
    QHash<QString, QString> insideLanded;
    for (auto it = paths_.cbegin(); it != paths_.cend(); ++it) {
        if (strictlyBelow(it.key(), from)) {
            inside.insert(placed(it.key(), from, dest), it.value());
            if (const auto landed = landed_.constFind(it.key()); landed != landed_.cend()) {
                insideLanded.insert(placed(it.key(), from, dest), *landed);
            }
        }
    }
    // add erases the records below from, so the loop above must copy them first. Say "/p/a" moved
    // to "/t/a" and now "/p" moves to "/t/p": paths_ gains "/p" and "/t/p/a", and landed_ leads
    // from these to "/t/p" and "/t/a".
    add(from, measured);
    paths_.insert(inside);
    landed_.insert(insideLanded);
    landed_.insert(from, dest);
    arrivals_.insert(dest, Arrival{from, measured, shape});
}

void GonePaths::appear(const DiskNodePtr& entry)
{
    if (!entry || entry->path.isEmpty()) {
        return;
    }
    Sizes sizes = sizesOf(*entry);
    sizes.folders = entry->isDirectory && !entry->isPackage ? 1 : 0;
    arrivals_.insert(QDir::cleanPath(entry->path), Arrival{QString(), sizes, LoadedSubtree::withChildren(*entry, {})});
}

QString GonePaths::coveringPath(const QString& path) const
{
    if (paths_.isEmpty() || path.isEmpty()) {
        return {};
    }
    QString p = QDir::cleanPath(path);
    while (true) {
        if (paths_.contains(p)) {
            return p;
        }
        const qsizetype slash = p.lastIndexOf(QLatin1Char('/'));
        // Truncating at index 0 would leave an empty string instead of the root, so "/" is looked
        // up separately here. A path that is the root was already tried above.
        if (slash <= 0) {
            const QString root = QStringLiteral("/");
            return slash == 0 && p.size() > 1 && paths_.contains(root) ? root : QString();
        }
        p.truncate(slash);
    }
}

bool GonePaths::covers(const QString& path) const
{
    return !coveringPath(path).isEmpty();
}

bool GonePaths::holdsBelow(const QString& path) const
{
    const QString p = QDir::cleanPath(path);
    for (auto it = paths_.cbegin(); it != paths_.cend(); ++it) {
        if (strictlyBelow(it.key(), p)) {
            return true;
        }
    }
    for (auto it = arrivals_.cbegin(); it != arrivals_.cend(); ++it) {
        if (strictlyBelow(it.key(), p)) {
            return true;
        }
    }
    return false;
}

// If an item of 10 bytes left and one of 4 arrived below path, the result is -6. An item moved
// between two places below path is in both hashes and cancels out.
GonePaths::Sizes GonePaths::change(const QString& path) const
{
    const QString p = QDir::cleanPath(path);
    Sizes sum;
    for (auto it = paths_.cbegin(); it != paths_.cend(); ++it) {
        if (strictlyBelow(it.key(), p)) {
            sum -= it.value();
        }
    }
    for (auto it = arrivals_.cbegin(); it != arrivals_.cend(); ++it) {
        if (strictlyBelow(it.key(), p)) {
            sum += it.value().sizes;
        }
    }
    return sum;
}

QString GonePaths::origin(const QString& path) const
{
    QString p = QDir::cleanPath(path);
    // A moved item never lands inside another, so one step is the most;
    // the bound only guards against a malformed record.
    for (int step = 0; step < 8; ++step) {
        bool moved = false;
        // The search restarts after a hit because p then names another place. With "/p" moved to
        // "/t/p", "/t/p/x" becomes "/p/x"; entries that appeared have no old place and are passed
        // over.
        for (auto it = arrivals_.cbegin(); it != arrivals_.cend(); ++it) {
            if (!it->from.isEmpty() && atOrBelow(p, it.key())) {
                p = placed(p, it.key(), it->from);
                moved = true;
                break;
            }
        }
        if (!moved) {
            break;
        }
    }
    return p;
}

qint64 GonePaths::childrenChange(const QString& folder) const
{
    const QString now = QDir::cleanPath(folder);
    const QString was = origin(now);
    qint64 change = 0;
    for (auto it = paths_.cbegin(); it != paths_.cend(); ++it) {
        // The inequality matters for the root: parentOf("/") is "/", so a gone root would
        // otherwise count as its own child.
        if (it.key() != was && parentOf(it.key()) == was) {
            --change;
        }
    }
    for (auto it = arrivals_.cbegin(); it != arrivals_.cend(); ++it) {
        if (it.key() != now && parentOf(it.key()) == now) {
            ++change;
        }
    }
    return change;
}

std::optional<QString> GonePaths::whereNow(const QString& path) const
{
    QString p = QDir::cleanPath(path);
    // Each round resolves one move. In the example in move, "/p/a/x" goes to "/t/p/a/x" and then
    // to "/t/a/x". A gone path without a landing place gives nothing, as do eight rounds without
    // an answer.
    for (int step = 0; step < 8; ++step) {
        const QString gone = coveringPath(p);
        if (gone.isEmpty()) {
            return p;
        }
        const auto landed = landed_.constFind(gone);
        if (landed == landed_.cend()) {
            return std::nullopt;
        }
        p = placed(p, gone, *landed);
    }
    return std::nullopt;
}

DiskNodePtr GonePaths::arrived(const QString& path, const Arrival& arrival, bool withContents) const
{
    if (!arrival.from.isEmpty()) {
        // Moved: its shape is as the trees held it when it moved.
        if (withContents) {
            return relocated(*arrival.shape, arrival.shape->path, path);
        }
        return relocated(*LoadedSubtree::withChildren(*arrival.shape, {}), arrival.shape->path, path);
    }
    if (withContents) {
        // Empty as it appeared; what arrived below it is grafted in.
        return prune(rebuilt(*arrival.shape, {}, arrival.sizes));
    }
    // A bare row gets no grafted children, so its sizes take the net change directly: a folder
    // that appeared with 4 bytes and received a file of 10 reads 14.
    Sizes sizes = arrival.sizes;
    sizes += change(path);
    return rebuilt(*arrival.shape, {}, sizes);
}

std::vector<DiskNodePtr> GonePaths::appeared() const
{
    std::vector<DiskNodePtr> nodes;
    for (auto it = arrivals_.cbegin(); it != arrivals_.cend(); ++it) {
        if (it->from.isEmpty()) {
            nodes.push_back(arrived(it.key(), *it, false));
        }
    }
    return nodes;
}

// Each change is taken off or added through the child or grafted entry leading to it, else from
// its record. The input must be sized as the scan measured it: an item that an earlier prune
// dropped would count as unreached and be subtracted again.
DiskNodePtr GonePaths::prune(const DiskNodePtr& root) const
{
    if (!root || empty()) {
        return root;
    }
    if (covers(root->path)) {
        return rebuilt(*root, {}, {});
    }
    // Returning the same pointer keeps unchanged branches shared and tells the loop over the
    // children below that this one's sizes need no correction.
    if (!holdsBelow(root->path)) {
        return root;
    }
    const QString path = QDir::cleanPath(root->path);
    // What arrived directly here joins the children where this node holds
    // its contents; elsewhere it only counts in the sizes.
    QStringList grafted;
    if (root->isDirectory && !root->isPackage && !root->isSynthetic && LoadedSubtree::holdsContents(*root)) {
        for (auto it = arrivals_.cbegin(); it != arrivals_.cend(); ++it) {
            if (parentOf(it.key()) != path) {
                continue;
            }
            const bool held = std::any_of(root->children.begin(), root->children.end(), [&](const DiskNodePtr& c) {
                return !c->isSynthetic && c->path == it.key();
            });
            if (!held) {
                grafted << it.key();
            }
        }
    }
    // What changed below a real child (or a grafted entry) is taken through
    // it; the rest sat in a roll-up or in contents not loaded here.
    const auto reached = [&](const QString& changed) {
        return std::any_of(root->children.begin(), root->children.end(),
                           [&](const DiskNodePtr& c) { return !c->isSynthetic && atOrBelow(changed, c->path); }) ||
               std::any_of(grafted.begin(), grafted.end(), [&](const QString& g) { return atOrBelow(changed, g); });
    };
    // With no children loaded nothing is reached, so the whole change lands in these two sums and
    // a bare folder row still has its sizes adjusted.
    Sizes unreachedGone;
    for (auto it = paths_.cbegin(); it != paths_.cend(); ++it) {
        if (strictlyBelow(it.key(), path) && !reached(it.key())) {
            unreachedGone += it.value();
        }
    }
    Sizes unreachedArrived;
    for (auto it = arrivals_.cbegin(); it != arrivals_.cend(); ++it) {
        if (strictlyBelow(it.key(), path) && !reached(it.key())) {
            unreachedArrived += it.value().sizes;
        }
    }
    Sizes sizes = sizesOf(*root);
    sizes -= unreachedGone;
    sizes += unreachedArrived;
    std::vector<DiskNodePtr> kept;
    kept.reserve(root->children.size() + size_t(grafted.size()));
    std::vector<size_t> rollUps;
    for (const DiskNodePtr& child : root->children) {
        if (child->isSynthetic) {
            // A synthetic node's path is made up, so it is not tested against the records. The
            // stored index stays valid because kept only grows until the final erase.
            rollUps.push_back(kept.size());
            kept.push_back(child);
            continue;
        }
        if (covers(child->path)) {
            sizes -= sizesOf(*child);
            continue;
        }
        DiskNodePtr pruned = prune(child);
        if (pruned != child) {
            sizes -= sizesOf(*child);
            sizes += sizesOf(*pruned);
        }
        kept.push_back(std::move(pruned));
    }
    for (const QString& at : grafted) {
        DiskNodePtr node = arrived(at, arrivals_.value(at), true);
        sizes += sizesOf(*node);
        kept.push_back(std::move(node));
    }
    // The roll-ups give up the unreached part that left, largest first, and
    // the largest takes what arrived below the folders it stands for.
    std::stable_sort(rollUps.begin(), rollUps.end(),
                     [&](size_t a, size_t b) { return kept[a]->allocatedSize > kept[b]->allocatedSize; });
    // The folder's own sizes are already lowered; this spreads the same loss over the roll-ups.
    // Owing 50 bytes against roll-ups of 40 and 30 leaves 0 and 20. Bytes and files are limited
    // separately.
    Sizes owed = unreachedGone;
    for (size_t at : rollUps) {
        if (owed.allocated <= 0 && owed.logical <= 0 && owed.files <= 0) {
            break;
        }
        const Sizes had = sizesOf(*kept[at]);
        const Sizes taken{std::min(std::max<qint64>(owed.logical, 0), had.logical),
                          std::min(std::max<qint64>(owed.allocated, 0), had.allocated),
                          std::min(std::max<qint64>(owed.files, 0), had.files)};
        Sizes left = had;
        left -= taken;
        owed -= taken;
        kept[at] = rebuilt(*kept[at], kept[at]->children, left);
    }
    if (!rollUps.empty() && (unreachedArrived.allocated > 0 || unreachedArrived.files > 0)) {
        const size_t at = rollUps.front();
        Sizes grown = sizesOf(*kept[at]);
        grown += unreachedArrived;
        kept[at] = rebuilt(*kept[at], kept[at]->children, grown);
    }
    // Must follow the growth step, since a roll-up drained to 0 may just have received arrivals,
    // and the last use of rollUps, whose indices it can invalidate.
    kept.erase(std::remove_if(kept.begin(), kept.end(),
                              [](const DiskNodePtr& c) {
                                  return c->isSynthetic && c->allocatedSize <= 0 && c->fileCount <= 0;
                              }),
               kept.end());
    largestFirst(kept);
    DiskNodePtr copy = rebuilt(*root, std::move(kept), sizes);
    if (DiskNodePtr parent = root->parent()) {
        // A loaded copy hung below a parent that does not hold it keeps that place.
        const bool owned = std::any_of(parent->children.begin(), parent->children.end(),
                                       [&](const DiskNodePtr& c) { return c == root; });
        if (!owned) {
            copy->hangBelow(parent);
        }
    }
    // A folder whose sizes summed its children still does: checked at each
    // folder rebuilt, not over the whole tree at every level.
    Q_ASSERT_X(TreeInvariants::brokenHere(*root) != 0 || TreeInvariants::brokenHere(*copy) == 0, "GonePaths::prune",
               TreeInvariants::kBroken);
    return copy;
}

std::vector<DiskNodePtr> GonePaths::filter(std::vector<DiskNodePtr> nodes) const
{
    // With nothing recorded the list goes back untouched, null entries included; otherwise nulls
    // are dropped along with gone nodes, which prune alone would return emptied.
    if (empty()) {
        return nodes;
    }
    std::vector<DiskNodePtr> kept;
    kept.reserve(nodes.size());
    for (DiskNodePtr& node : nodes) {
        if (node && !covers(node->path)) {
            kept.push_back(prune(node));
        }
    }
    return kept;
}

std::vector<DiskNodePtr> GonePaths::rowsOf(const QString& folder, std::vector<DiskNodePtr> rowsAtOrigin,
                                           bool withArrivals) const
{
    if (empty()) {
        return rowsAtOrigin;
    }
    const QString now = QDir::cleanPath(folder);
    const QString old = origin(now);
    // Must come before filter: a moved folder's old place is itself a gone path, so rows still
    // named there would be dropped.
    if (old != now) {
        for (DiskNodePtr& row : rowsAtOrigin) {
            if (row && atOrBelow(row->path, old)) {
                row = relocated(*row, old, now);
            }
        }
    }
    std::vector<DiskNodePtr> rows = filter(std::move(rowsAtOrigin));
    if (withArrivals) {
        for (auto it = arrivals_.cbegin(); it != arrivals_.cend(); ++it) {
            if (parentOf(it.key()) != now) {
                continue;
            }
            const bool listed = std::any_of(rows.begin(), rows.end(),
                                            [&](const DiskNodePtr& r) { return !r->isSynthetic && r->path == it.key(); });
            if (!listed) {
                rows.push_back(arrived(it.key(), *it, false));
            }
        }
    }
    largestFirst(rows);
    return rows;
}

void GonePaths::filesBelow(const QString& folder, const FilesReader& read,
                           const std::function<void(const DiskNodePtr&)>& visit) const
{
    const QString now = QDir::cleanPath(folder);
    const QString old = origin(now);
    const auto within = [&](const QString& p) { return strictlyBelow(p, now); };
    const auto visitAt = [&](const DiskNodePtr& member, const QString& at) {
        if (at == member->path) {
            visit(member);
        } else {
            visit(relocated(*member, member->path, at));
        }
    };
    read(old, [&](const DiskNodePtr& member) {
        // Names the member at the folder's present place, then follows any move. A file moved from
        // "/f/x" to "/f/t/x" is visited here at its new path; one now outside folder is skipped.
        const std::optional<QString> at = whereNow(placed(member->path, old, now));
        if (at && within(*at)) {
            visitAt(member, *at);
        }
    });
    for (auto it = arrivals_.cbegin(); it != arrivals_.cend(); ++it) {
        if (!within(it.key())) {
            continue;
        }
        const Arrival& arrival = *it;
        if (arrival.from.isEmpty()) {
            if (!arrival.shape->isDirectory || arrival.shape->isPackage) {
                visit(arrived(it.key(), arrival, false));
            }
            continue;
        }
        if (atOrBelow(arrival.from, old)) {
            continue; // read above, at its old place
        }
        if (!arrival.shape->isDirectory || arrival.shape->isPackage) {
            visit(arrived(it.key(), arrival, false));
            continue;
        }
        // This folder came from outside, so the first read missed it. The covers test drops what
        // had left it before, which move recorded under the new place.
        read(arrival.from, [&](const DiskNodePtr& member) {
            const QString at = placed(member->path, arrival.from, it.key());
            if (!covers(at)) {
                visitAt(member, at);
            }
        });
    }
}

DiskNodePtr GonePaths::entry(const QString& path, const std::function<DiskNodePtr(const QString&)>& read) const
{
    const QString now = QDir::cleanPath(path);
    if (covers(now)) {
        return nullptr;
    }
    // The index holds a moved item at its old place and lacks entries that appeared, so both are
    // answered from the record.
    if (const auto found = arrivals_.constFind(now); found != arrivals_.cend()) {
        return arrived(now, *found, false);
    }
    const QString old = origin(now);
    DiskNodePtr row = read ? read(old) : nullptr;
    if (!row) {
        return nullptr;
    }
    // The row takes its present path before prune, so that it is compared with records below the
    // place where it lies now.
    if (old != now) {
        row = relocated(*row, old, now);
    }
    return prune(row);
}

} // namespace qv
