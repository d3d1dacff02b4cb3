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

// The display label of a category.
inline const char* label(DeveloperCategory category)
{
    switch (category) {
    case DeveloperCategory::personal: return "Personal files";
    case DeveloperCategory::aiAgents: return "AI coding agents";
    case DeveloperCategory::xcode: return "Xcode";
    case DeveloperCategory::packageCaches: return "Package caches";
    case DeveloperCategory::dependencies: return "Project dependencies";
    case DeveloperCategory::aiModels: return "AI models";
    case DeveloperCategory::containers: return "Containers & VMs";
    case DeveloperCategory::python: return "Python";
    case DeveloperCategory::android: return "Android";
    case DeveloperCategory::media: return "Large media";
    }
    return "";
}
} // namespace DeveloperCategories

} // namespace qv
