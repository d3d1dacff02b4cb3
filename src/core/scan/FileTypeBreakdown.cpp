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

FileTypeBreakdown analyze(const DiskNode& root)
{
    std::array<qint64, FileCategories::all.size()> bytes{};
    std::array<qint64, FileCategories::all.size()> counts{};
    root.walk([&](const DiskNode& node) {
        if (node.isDirectory) {
            return;
        }
        const auto index = size_t(FileCategories::of(node));
        bytes[index] += node.allocatedSize;
        counts[index] += 1;
    });
    FileTypeBreakdown breakdown;
    for (FileCategory category : FileCategories::all) {
        const auto index = size_t(category);
        breakdown.slices.push_back({category, bytes[index], counts[index]});
        breakdown.total += bytes[index];
    }
    return breakdown;
}

} // namespace FileTypeAnalyzer

} // namespace qv
