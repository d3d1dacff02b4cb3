#pragma once
// The developer rule set's categories, in display order.

#include <array>

namespace qv {

enum class DeveloperCategory {
    personal,
    aiAgents,
    xcode,
    packageCaches,
    dependencies,
    aiModels,
    containers,
    python,
    android,
    media,
};

namespace DeveloperCategories {
inline constexpr std::array<DeveloperCategory, 10> all{
    DeveloperCategory::personal,     DeveloperCategory::aiAgents, DeveloperCategory::xcode,
    DeveloperCategory::packageCaches, DeveloperCategory::dependencies, DeveloperCategory::aiModels,
    DeveloperCategory::containers,   DeveloperCategory::python,   DeveloperCategory::android,
    DeveloperCategory::media};
} // namespace DeveloperCategories

} // namespace qv
