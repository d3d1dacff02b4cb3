/*
 * Sums the size and number of a scan's non-folder nodes per file category. Both analyze overloads
 * fill a local Tally, one by walking a tree and the other through a visitor the caller supplies,
 * then turn it into slices; visible later filters and orders those slices.
 */
#include "core/scan/FileTypeBreakdown.hpp"

#include <algorithm>
#include <array>

namespace qv {

std::vector<FileTypeSlice> FileTypeBreakdown::visible() const
{
    std::vector<FileTypeSlice> shown;
    for (const FileTypeSlice& slice : slices) {
        if (slice.bytes > 0) {
            shown.push_back(slice);
        }
    }
    std::stable_sort(shown.begin(), shown.end(),
                     [](const FileTypeSlice& a, const FileTypeSlice& b) { return a.bytes > b.bytes; });
    return shown;
}

namespace FileTypeAnalyzer {

namespace {

// Both arrays are indexed by the enum's numeric value, so FileCategory must run from 0 without
// gaps and all must list each case: image, the third, uses index 2.
struct Tally {
    std::array<qint64, FileCategories::all.size()> bytes{};
    std::array<qint64, FileCategories::all.size()> counts{};

    void add(const DiskNode& node)
    {
        if (node.isDirectory) {
            return;
        }
        const auto index = size_t(FileCategories::of(node));
        bytes[index] += node.allocatedSize;
        counts[index] += 1;
    }
    FileTypeBreakdown breakdown() const
    {
        FileTypeBreakdown breakdown;
        for (FileCategory category : FileCategories::all) {
            const auto index = size_t(category);
            breakdown.slices.push_back({category, bytes[index], counts[index]});
            breakdown.total += bytes[index];
        }
        return breakdown;
    }
};

} // namespace

FileTypeBreakdown analyze(const DiskNode& root)
{
    Tally tally;
    root.walk([&](const DiskNode& node) { tally.add(node); });
    return tally.breakdown();
}

FileTypeBreakdown analyze(const Members& members)
{
    Tally tally;
    members([&](const DiskNodePtr& node) {
        if (node) {
            tally.add(*node);
        }
    });
    return tally.breakdown();
}

} // namespace FileTypeAnalyzer

} // namespace qv
