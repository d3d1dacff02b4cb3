#pragma once
// Turning a search hit into a Review Queue item.
//
// The item carries the bytes the hit takes on disk as measured — the scan's
// allocated size when the hit came from a scan, else a fresh reading of the
// item (a folder is walked) — never the logical size the search reported,
// which for a sparse or compressed file, or a folder, says nothing about the
// space a cleanup would free.
//
//   CleanupItem item = SearchStaging::item(hit, stopToken);   // worker thread
//   queue.stage(item);                                         // GUI thread

#include "core/cleanup/CleanupItem.hpp"
#include "core/search/SearchHit.hpp"

#include <stop_token>

namespace qv::SearchStaging {

// "Staged from search".
QString reason();

// Bytes on disk for the hit; 0 when it cannot be read (the queue then treats
// the size as not measured). Blocks for a folder without a scan measurement:
// call it from background work. Throws CancellationError when stopped.
qint64 allocatedSize(const SearchHit& hit, std::stop_token stop = {});

// The item for the hit: a new id, its path and name, allocatedSize(hit),
// folder or file, the reason above, and its identity read now (none when the
// read fails; the queue then refuses it with its own message).
CleanupItem item(const SearchHit& hit, std::stop_token stop = {});

} // namespace qv::SearchStaging
