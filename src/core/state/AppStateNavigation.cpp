/*
 * Moves the user through the scanned folder tree and keeps focus, selection, path trail, history
 * and chart contents in step. navigate shows the bare node at once, loadFolder then reads a page
 * from the index in the background, and showLoaded swaps in a copy that carries the children.
 * ensureChartDetail afterwards fills in the levels the current chart needs. Since the user may
 * move on during a read, callbacks check their task and the current state before they write. Index
 * reads are corrected with gonePaths_, because the index still describes the disk as it was
 * scanned.
 */
#include "core/state/AppState.hpp"

#include "core/foundation/ErrorText.hpp"
#include "core/layout/ExploreRules.hpp"
#include "core/scan/FolderPage.hpp"
#include "core/scan/ScanIndexReaders.hpp"
#include "core/state/AppStateWork.hpp"

#include <QDateTime>
#include <QThread>

#include <algorithm>

namespace qv {

namespace {

bool isFolderLike(const DiskNodePtr& node) { return node && (node->isDirectory || node->isPackage); }

// Root first, following parent links up from node.
std::vector<DiskNodePtr> chainTo(const DiskNodePtr& node)
{
    std::vector<DiskNodePtr> chain;
    for (DiskNodePtr current = node; current; current = current->parent()) {
        chain.insert(chain.begin(), current);
    }
    return chain;
}

// A new node with F's fields and the given children, hung below F's parent.
DiskNodePtr loadedCopy(const DiskNodePtr& folder, std::vector<DiskNodePtr> children)
{
    DiskNode::Fields fields = folder->fieldsWithoutChildren();
    // Set for a package too, which isFolderLike accepts without this flag, because the copy now
    // carries children.
    fields.isDirectory = true;
    fields.isSynthetic = false;
    fields.children = std::move(children);
    DiskNodePtr copy = DiskNode::create(std::move(fields));
    copy->hangBelow(folder->parent());
    return copy;
}

// A reader of index rows that reads each folder as it is now: what left the
// disk left out, what moved within the tree read at its old place and found
// at its new one.
std::function<LoadedSubtree::ChildrenReader(const QString&)>
asItIsNow(std::function<LoadedSubtree::ChildrenReader(const QString&)> factory, const GonePaths& gone)
{
    // An empty factory must stay empty: callers test it before use, and a wrapper around it would
    // pass that test and then call nothing. Without gone paths there is nothing to correct.
    if (!factory || gone.empty()) {
        return factory;
    }
    return [factory, gone](const QString& indexPath) -> LoadedSubtree::ChildrenReader {
        const LoadedSubtree::ChildrenReader read = factory(indexPath);
        LoadedSubtree::ChildrenReader::Count count;
        // count stays empty when the reader has none, so that the test of read.count in loadFolder
        // still tells the truth.
        if (read.count) {
            count = [read, gone](const QString& folderPath) {
                // Counts at the folder's old place and adds the change since the scan: 10 indexed
                // children and a change of -3 give 7. The floor of 0 keeps a mismatch from giving
                // a negative count.
                return std::max<qint64>(read.count(gone.origin(folderPath)) + gone.childrenChange(folderPath), 0);
            };
        }
        return {[read, gone](const QString& folderPath, int limit, qint64 minBytes) {
                    std::vector<DiskNodePtr> rows =
                        gone.rowsOf(folderPath, read(gone.origin(folderPath), limit, minBytes), true);
                    // The reader applied limit and minBytes to the indexed rows, but rowsOf may
                    // have changed the rows since, so both are applied again. A negative limit
                    // means no cut.
                    rows.erase(std::remove_if(rows.begin(), rows.end(),
                                              [&](const DiskNodePtr& row) { return row->allocatedSize < minBytes; }),
                               rows.end());
                    if (limit >= 0 && rows.size() > size_t(limit)) {
                        rows.resize(size_t(limit));
                    }
                    return rows;
                },
                count};
    };
}

} // namespace

// ---------------------------------------------------------------------------
// Navigation, selection and paging

void AppState::select(DiskNodePtr node)
{
    Q_ASSERT(QThread::currentThread() == thread());
    // Cancelled even when the selection is being cleared: a late result of the earlier read must
    // not replace what is selected now.
    if (inspectorTask_) {
        inspectorTask_->cancel();
    }
    navigation_->setSelection(node);
    // Clearing the selection leaves the path trail alone, so breadcrumb goes on showing the last
    // place.
    if (!node) {
        return;
    }
    navigation_->setPathTrail(chainTo(node));
    if (!isFolderLike(node) || node->isSynthetic) {
        return;
    }
    // Without an index or a reader the node stays selected as it is, with whatever children it
    // already has.
    if (!session_->scan() || !session_->scan()->indexPath || !rankedChildrenReader_) {
        return;
    }
    const QUuid scanID = session_->scan()->id;
    const QString indexPath = *session_->scan()->indexPath;
    auto task = std::make_shared<ModelTask>();
    inspectorTask_ = task;
    RankedChildrenReader reader = rankedChildrenReader_;
    runDetached<std::vector<DiskNodePtr>>(
        [reader, indexPath, path = node->path, gone = gonePaths_](std::stop_token) {
            // The index knows a moved folder by its old path, so the read asks for
            // gone.origin(path) while rowsOf works with the present one.
            std::vector<DiskNodePtr> rows = gone.rowsOf(path, reader(indexPath, gone.origin(path)), true);
            if (rows.size() > size_t(kInspectorChildren)) {
                rows.resize(size_t(kInspectorChildren));
            }
            return rows;
        },
        task->token(),
        [this, task, scanID, node](std::optional<std::vector<DiskNodePtr>> rows, std::exception_ptr error) {
            if (task->isCancelled() || !session_->scan() || session_->scan()->id != scanID) {
                return;
            }
            if (error) {
                session_->setScanError(QStringLiteral("Could not read ranked contents: ") + errorText(error));
                return;
            }
            // Ids are compared, not pointers: meanwhile showLoaded may have replaced the node by a
            // copy of the same folder, which is still the same choice.
            const DiskNodePtr current = navigation_->selection();
            if (!current || current->id != node->id) {
                return;
            }
            if (current == navigation_->focus() && !current->children.empty()) {
                // The focus's loaded page (with the contents below it)
                // already lists the largest children; ten bare rows would
                // hide the rest.
                return;
            }
            navigation_->setSelection(loadedCopy(node, std::move(*rows)));
        });
}

void AppState::navigate(DiskNodePtr node, bool recordHistory)
{
    Q_ASSERT(QThread::currentThread() == thread());
    if (!node) {
        return;
    }
    if (navigationTask_) {
        navigationTask_->cancel();
        navigationTask_.reset();
    }
    // A cancelled read returns from its callback without clearing this flag. Left set, it would
    // block loadMoreChildren and ensureChartDetail.
    navigation_->setIsLoadingFolder(false);
    navigation_->setHasMoreChildren(false);
    // A file or a synthetic node becomes the selection only; the focus and the history stay as
    // they are.
    if (node->isSynthetic || !isFolderLike(node)) {
        select(node);
        // A page read just given up leaves the focus's contents to load.
        ensureChartDetail();
        return;
    }
    if (detailTask_) {
        detailTask_->cancel();
        detailTask_.reset();
    }
    // Opening the focused folder again adds no history entry. Paths are compared because the focus
    // is usually a loaded copy, not the node passed in.
    if (recordHistory && navigation_->focus() && navigation_->focus()->path != node->path) {
        std::vector<DiskNodePtr> back = navigation_->backHistory();
        back.push_back(navigation_->focus());
        if (back.size() > size_t(kBackHistoryLimit)) {
            // Drops the oldest entries, which are at the front.
            back.erase(back.begin(), back.end() - kBackHistoryLimit);
        }
        navigation_->setBackHistory(std::move(back));
        // A new step starts a new branch, so the places ahead no longer follow from here.
        navigation_->setForwardHistory({});
    }
    // The focus must be set before loadFolder starts, because its callback drops a page whose path
    // is not the focus's.
    navigation_->setFocus(node);
    // An empty focusDetail_ means that the focus is a bare node and not a copy made by showLoaded;
    // ensureChartDetail decides by it.
    focusDetail_.reset();
    navigation_->setFocusFolderCount(std::nullopt);
    select(node);
    navigation_->setFolderPage(0);
    loadFolder(node, 0);
}

void AppState::goBack()
{
    if (navigation_->backHistory().empty()) {
        return;
    }
    std::vector<DiskNodePtr> back = navigation_->backHistory();
    DiskNodePtr target = back.back();
    back.pop_back();
    navigation_->setBackHistory(std::move(back));
    // The place being left goes onto the other stack. With back [A, B] and focus C, the result is
    // back [A], focus B and forward [C]. navigate is then told not to record, or it would push C
    // onto back and clear the forward list.
    if (navigation_->focus()) {
        std::vector<DiskNodePtr> forward = navigation_->forwardHistory();
        forward.push_back(navigation_->focus());
        navigation_->setForwardHistory(std::move(forward));
    }
    navigate(target, false);
}

void AppState::goForward()
{
    if (navigation_->forwardHistory().empty()) {
        return;
    }
    std::vector<DiskNodePtr> forward = navigation_->forwardHistory();
    DiskNodePtr target = forward.back();
    forward.pop_back();
    navigation_->setForwardHistory(std::move(forward));
    // The mirror of goBack: with back [A], focus B and forward [C], the result is back [A, B],
    // focus C and an empty forward list.
    if (navigation_->focus()) {
        std::vector<DiskNodePtr> back = navigation_->backHistory();
        back.push_back(navigation_->focus());
        navigation_->setBackHistory(std::move(back));
    }
    navigate(target, false);
}

void AppState::loadFolder(DiskNodePtr node, int offset)
{
    if (!isFolderLike(node)) {
        return;
    }
    if (!session_->scan() || !session_->scan()->indexPath) {
        return;
    }
    // The detail read goes too: it completes the children of a focus that this page is about to
    // replace.
    for (const ModelTaskPtr& task : {navigationTask_, detailTask_}) {
        if (task) {
            task->cancel();
        }
    }
    navigation_->setIsLoadingFolder(true);
    const QUuid scanID = session_->scan()->id;
    const QString indexPath = *session_->scan()->indexPath;
    auto task = std::make_shared<ModelTask>();
    navigationTask_ = task;
    FolderChildrenLoader loader = services_.folderChildrenLoader;
    auto counter = services_.folderCountReader;
    const SubtreeDetail detail = wantedDetail();
    auto reader = asItIsNow(services_.subtreeReader, gonePaths_);
    struct Page {
        DiskNodePtr copy;
        bool more = false;
        // Children of the next page, when the index counts them.
        std::optional<qint64> next;
    };
    runDetached<Page>(
        [loader, reader, indexPath, node, offset, detail, tree = session_->scan()->root,
         gone = gonePaths_](std::stop_token token) {
            // The exception reaches the callback below as its error, where it is shown and the
            // loading flag is cleared.
            if (!loader) {
                throw std::runtime_error("No index reader is available.");
            }
            std::vector<DiskNodePtr> rows = loader(indexPath, gone.origin(node->path), offset);
            Page page;
            // The loader returns more than kPageSize rows when another page follows; the surplus
            // is cut off. This is decided before rowsOf, because a page thinned by removals must
            // still know that more rows follow in the index.
            page.more = rows.size() > size_t(kPageSize);
            rows.resize(std::min(rows.size(), size_t(kPageSize)));
            rows = gone.rowsOf(node->path, std::move(rows), offset == 0);
            std::vector<DiskNodePtr> shown;
            if (offset != 0) {
                // A later page is added to the children already shown. The old placeholder is left
                // out, since a new one is made for the smaller rest.
                for (const DiskNodePtr& child : node->children) {
                    if (!child->isSynthetic) {
                        shown.push_back(child);
                    }
                }
            }
            shown.insert(shown.end(), rows.begin(), rows.end());
            const LoadedSubtree::ChildrenReader read = reader ? reader(indexPath) : LoadedSubtree::ChildrenReader{};
            if (page.more && read.count) {
                // Only the paging button's figure: a count that cannot be
                // read leaves it unnamed rather than fail the page.
                try {
                    // With 230 children counted and 200 shown, the next page has 30, or kPageSize
                    // if that is less.
                    page.next = std::clamp<qint64>(read.count(node->path) - qint64(shown.size()), 0, kPageSize);
                } catch (const std::exception&) {
                    page.next.reset();
                }
            }
            if (page.more) {
                // The rest is the folder's totals less the shown rows, so it must be worked out
                // before the placeholder joins them.
                const LoadedSubtree::Remainder rest = LoadedSubtree::remainder(*node, shown);
                shown.push_back(FolderPage::placeholder(node->path, rest.logical, rest.allocated, rest.files));
            }
            // The rows carry no contents: the charts' levels below them come
            // from the scan tree or the index, never from an earlier copy.
            page.copy = LoadedSubtree::complete(node, std::move(shown), detail, tree, read, token);
            return page;
        },
        task->token(),
        [this, task, scanID, node, offset, detail, counter, indexPath](std::optional<Page> page,
                                                                       std::exception_ptr error) {
            if (task->isCancelled() || !session_->scan() || session_->scan()->id != scanID ||
                !navigation_->focus() || navigation_->focus()->path != node->path) {
                return;
            }
            if (error) {
                session_->setScanError(QStringLiteral("Could not open indexed folder: ") + errorText(error));
                navigation_->setIsLoadingFolder(false);
                return;
            }
            // loadMoreChildren works out its offset from this number: page 0 leads to offset
            // kPageSize, page 1 to twice that.
            navigation_->setFolderPage(offset / kPageSize);
            navigation_->setNextPageCount(page->next);
            navigation_->setHasMoreChildren(page->more);
            showLoaded(page->copy, detail);
            // Must be cleared before ensureChartDetail below, which returns at once while a folder
            // is loading.
            navigation_->setIsLoadingFolder(false);
            if (offset == 0 && counter) {
                // The count is an extra, read after the page is shown: over a
                // large folder it takes longer than the page.
                runDetached<qint64>(
                    [counter, indexPath, path = node->path, gone = gonePaths_](std::stop_token) {
                        // The index holds the count as scanned, so the folders gained or lost
                        // since are added, with 0 as the floor.
                        return std::max<qint64>(counter(indexPath, gone.origin(path)) + gone.change(path).folders, 0);
                    },
                    task->token(), [this, task, path = node->path](std::optional<qint64> folders, std::exception_ptr) {
                        if (!task->isCancelled() && folders && navigation_->focus() &&
                            navigation_->focus()->path == path) {
                            navigation_->setFocusFolderCount(folders);
                        }
                    });
            }
            ensureChartDetail();
        });
}

void AppState::showLoaded(const DiskNodePtr& copy, const SubtreeDetail& detail)
{
    // Focus and selection become the same object; the callback in select relies on that to
    // recognise a loaded page.
    navigation_->setFocus(copy);
    navigation_->setSelection(copy);
    navigation_->setPathTrail(chainTo(copy));
    focusDetail_ = detail;
    // The copy keeps the folder's id, and the cache key is built from it, so the old grouping
    // would pass for the new copy's.
    groupedCache_.reset();
    if (groupTask_) {
        // The grouping is made again for the new copy when it is asked for.
        groupTask_->cancel();
        groupTask_.reset();
        // The cancelled task's callback returns before it would clear this flag.
        navigation_->setIsGrouping(false);
    }
}

SubtreeDetail AppState::wantedDetail() const
{
    return ExploreRules::chartDetail(navigation_->visualization(), navigation_->renderDepth());
}

void AppState::ensureChartDetail()
{
    const auto& scan = session_->scan();
    const DiskNodePtr focus = navigation_->focus();
    // Returning during a load loses nothing, because loadFolder's callback calls this method again
    // once the page is shown.
    if (!scan || !scan->indexPath || !focus || navigation_->isLoadingFolder() || !isFolderLike(focus)) {
        return;
    }
    if (!focusDetail_ && !LoadedSubtree::covers(*focus, 0)) {
        // A scan tree folder that rolled some children up: its first page
        // comes from the index, as when the folder is opened.
        loadFolder(focus, 0);
        return;
    }
    const SubtreeDetail detail = wantedDetail();
    // A copy made for another detail is not reused even when it holds more:
    // a chart draws a folder the same way whatever was shown before.
    if (focusDetail_ && *focusDetail_ == detail) {
        return;
    }
    if (detailTask_) {
        detailTask_->cancel();
    }
    auto task = std::make_shared<ModelTask>();
    detailTask_ = task;
    const QUuid scanID = scan->id;
    const QString indexPath = *scan->indexPath;
    auto reader = asItIsNow(services_.subtreeReader, gonePaths_);
    runDetached<DiskNodePtr>(
        [reader, indexPath, focus, detail, tree = scan->root](std::stop_token token) {
            // Starts from the focus's own children, so pages already added stay and only the
            // contents below them are completed.
            return LoadedSubtree::complete(focus, focus->children, detail, tree,
                                           reader ? reader(indexPath) : LoadedSubtree::ChildrenReader{}, token);
        },
        task->token(), [this, task, scanID, focus, detail](std::optional<DiskNodePtr> copy, std::exception_ptr) {
            // Here the pointer itself must match: a copy built from an older focus would undo a
            // page loaded since. A failed read leaves the focus as it is.
            if (task->isCancelled() || !copy || !session_->scan() || session_->scan()->id != scanID ||
                navigation_->focus() != focus) {
                return;
            }
            // Both values are read before showLoaded, which overwrites the selection with the
            // copy.
            const bool selected = navigation_->selection() && navigation_->selection()->id == focus->id;
            const auto selection = navigation_->selection();
            showLoaded(*copy, detail);
            if (!selected && selection) {
                // The user chose something else meanwhile: keep it.
                navigation_->setSelection(selection);
                navigation_->setPathTrail(chainTo(selection));
            }
            // The chart or depth may have changed during the read. The calls end once focusDetail_
            // equals the wanted detail.
            ensureChartDetail();
        });
}

void AppState::loadMoreChildren()
{
    // A second request during a load is ignored, so the same page is not added twice.
    if (navigation_->isLoadingFolder() || !navigation_->focus()) {
        return;
    }
    loadFolder(navigation_->focus(), (navigation_->folderPage() + 1) * kPageSize);
}

void AppState::resetFocus()
{
    if (session_->scan()) {
        navigate(session_->scan()->root, true);
    }
}

void AppState::chooseChart(Visualization chart)
{
    // Stores the choice only; wantedDetail combines it with the render depth the next time
    // ensureChartDetail runs.
    navigation_->setVisualization(chart);
}

void AppState::chooseGroupMode(GroupMode mode)
{
    // Needs no cache reset, because the mode is part of the key in displayedRoot.
    navigation_->setGroupMode(mode);
}

void AppState::chooseRenderDepth(int depth)
{
    navigation_->setRenderDepth(depth);
}

void AppState::filterByName(const QString& text)
{
    navigation_->setSearchQuery(text);
}

DiskNodePtr AppState::displayedRoot()
{
    DiskNodePtr base = navigation_->focus() ? navigation_->focus()
                                            : (session_->scan() ? session_->scan()->root : nullptr);
    const GroupMode mode = navigation_->groupMode();
    if (!base || mode == GroupMode::byFolder) {
        return base;
    }
    const QString key = base->id.toString(QUuid::WithoutBraces) + "|" + GroupModes::rawValue(mode);
    // Repeated calls for the same folder and mode return the same tree, including the waiting node
    // while its groups are still being read.
    if (groupedCache_ && groupedCache_->first == key) {
        return groupedCache_->second;
    }
    if (groupTask_) {
        groupTask_->cancel();
        groupTask_.reset();
    }
    const auto& scan = session_->scan();
    if (!scan || !scan->indexPath || GroupedTree::holdsWholeSubtree(*base)) {
        // The loaded tree holds everything below (or nothing more exists).
        DiskNodePtr tree = GroupedTree::regroup(base, mode, QDateTime::currentDateTimeUtc());
        groupedCache_ = std::make_pair(key, tree);
        navigation_->setIsGrouping(false);
        return tree;
    }
    // The groups add up to the whole subtree: read it from the index in the
    // background. Meanwhile the folder shows no groups and says why.
    DiskNodePtr waiting = DiskNode::create({.id = base->id, .path = base->path, .name = base->name, .isDirectory = true,
                                            .logicalSize = base->logicalSize, .allocatedSize = base->allocatedSize,
                                            .fileCount = base->fileCount, .modified = base->modified,
                                            .created = base->created, .isSynthetic = true});
    // The waiting node has the folder's id, path and totals and hangs at its place, so parent
    // links still lead up to the root.
    waiting->hangBelow(base->parent());
    // Cached before the read starts: without this, each call in the meantime would cancel the task
    // and start another.
    groupedCache_ = std::make_pair(key, waiting);
    navigation_->setIsGrouping(true);
    auto task = std::make_shared<ModelTask>();
    groupTask_ = task;
    runDetached<DiskNodePtr>(
        [indexPath = *scan->indexPath, base, mode, gone = gonePaths_](std::stop_token token) -> DiskNodePtr {
            // One open index serves both readers. They borrow it, gone and the token by reference,
            // so source must not be used after this call ends.
            ScanIndexReaders::OpenIndex index(indexPath);
            GroupedTree::MemberSource source;
            source.members = [&](const std::function<void(const DiskNodePtr&)>& visit) {
                appstate::indexedFilesBelow(index, base->path, gone, visit, token);
            };
            source.folder = [&](const QString& folder) {
                return gone.entry(folder, [&](const QString& at) { return ScanIndexReaders::entry(index, at); });
            };
            return GroupedTree::regroup(base, mode, QDateTime::currentDateTimeUtc(), source, token);
        },
        task->token(), [this, task, key](std::optional<DiskNodePtr> tree, std::exception_ptr error) {
            if (task->isCancelled() || !groupedCache_ || groupedCache_->first != key) {
                return;
            }
            // On an error the waiting node stays cached, so the same key is not read again until
            // the cache is reset or replaced.
            if (tree && *tree) {
                groupedCache_->second = *tree;
            } else if (error) {
                session_->setScanError(QStringLiteral("Could not open indexed folder: ") + errorText(error));
            }
            navigation_->setIsGrouping(false);
            // The cache is a plain member that announces nothing by itself; this signal tells
            // listeners to ask displayedRoot again.
            emit navigation_->groupedTreeChanged();
        });
    return waiting;
}

std::vector<DiskNodePtr> AppState::breadcrumb() const
{
    // The trail is empty until something has been selected; the scan root then stands alone, and
    // without a scan there is no breadcrumb.
    if (!navigation_->pathTrail().empty()) {
        return navigation_->pathTrail();
    }
    if (session_->scan()) {
        return {session_->scan()->root};
    }
    return {};
}

} // namespace qv
