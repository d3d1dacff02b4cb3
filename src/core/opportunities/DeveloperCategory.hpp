#pragma once
// The developer rule set's categories, in display order. The raw text (`id`)
// equals the case name and is what agent tools and stored data carry.

#include <QString>

#include <array>
#include <optional>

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

// The case name ("aiModels").
QString id(DeveloperCategory category);
// The display text ("AI models").
QString label(DeveloperCategory category);
// The category whose id is exactly raw; none for any other text.
std::optional<DeveloperCategory> fromID(const QString& raw);
} // namespace DeveloperCategories

} // namespace qv
