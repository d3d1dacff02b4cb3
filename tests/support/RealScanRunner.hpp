#pragma once
// The real scanner as a model's scan runner, with the order of its walks and
// the items it cannot read chosen by the test: one walk at a time in name
// order or in reverse name order, or side by side as the application walks.

#include "core/scan/DiskScanner.hpp"
#include "core/state/AppServices.hpp"

#include <cerrno>
#include <memory>
#include <string>

namespace qvtest {

enum class WalkOrder { oneByOneInNameOrder, oneByOneReversed, sideBySide };

inline const char* describe(WalkOrder order)
{
    switch (order) {
    case WalkOrder::oneByOneInNameOrder: return "one walk at a time, in name order";
    case WalkOrder::oneByOneReversed: return "one walk at a time, in reverse name order";
    case WalkOrder::sideBySide: return "side by side";
    }
    return "";
}

// unreadable: a folder the scan is told it may not open (as for another
// user's folder; the tests run as root, which opens everything).
inline qv::AppServices::ScanRunner realScanRunner(WalkOrder order, const std::string& unreadable = {})
{
    auto faults = std::make_shared<qv::ScanFaults>();
    faults->reverseWalkOrder = order == WalkOrder::oneByOneReversed;
    if (!unreadable.empty()) {
        faults->openDirectory = [unreadable](std::string_view path) { return path == unreadable ? EACCES : 0; };
    }
    qv::DiskScanner::Environment environment;
    environment.faults = faults;
    auto scanner = std::make_shared<qv::DiskScanner>(environment);
    return [scanner, order](const QString& root, bool summaryOnly,
                            const std::function<void(const qv::ScanProgress&)>& onProgress, std::stop_token token) {
        qv::ScanConfiguration configuration = qv::ScanConfiguration::defaults();
        configuration.summaryOnly = summaryOnly;
        if (order != WalkOrder::sideBySide) {
            configuration.workerWidth = 1;
        }
        return scanner->scan(root, configuration,
                             summaryOnly ? qv::DiskScanner::IndexFactory{} : qv::DiskScanner::defaultIndexFactory(),
                             onProgress, token);
    };
}

} // namespace qvtest
