#pragma once
// The check of a tree's invariants (numbered in DiskNode.hpp) and of a scan
// index's (numbered in ScanIndex.hpp): which one a tree or an index breaks,
// so that an assert stops on it and a test sees it. They walk a whole tree
// or read a whole index: call them only inside Q_ASSERT_X, which the builds
// without asserts compile out. Any thread.
//
//   Q_ASSERT_X(TreeInvariants::broken(*root) == 0, "withdrawNames", TreeInvariants::kBroken);

#include "core/scan/DiskNode.hpp"
#include "core/scan/HardLinkNames.hpp"

#include <vector>

namespace qv::TreeInvariants {

// 0 when node keeps invariants 1 and 2 with its children, else the number
// of the one it breaks: for an operation that rebuilt one node.
int brokenHere(const DiskNode& node);
// The same for root and every node below it, the first broken in pre-order.
int broken(const DiskNode& root);
// The same, and 3 when one of the names taken out of the tree (absolute
// paths as the walk spells them) still has a node in it.
int broken(const DiskNode& root, const std::vector<HardLinkNames::Name>& withdrawn);
// 0 when a finished index keeps invariants 1, 3 and 4 of ScanIndex.hpp, else
// the number of the first one broken. Reads the whole file; throws as
// ScanIndexReaders do.
int brokenInIndex(const QString& indexPath);

// The message of those asserts.
inline constexpr const char* kBroken = "an invariant of DiskNode.hpp or ScanIndex.hpp is broken";

} // namespace qv::TreeInvariants
