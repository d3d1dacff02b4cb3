/*
 * Maps categories to their ids and display texts, and ids back to categories, through one table
 * indexed by the enum value. A new category therefore needs its row at the same position as its
 * enumerator.
 */
#include "core/opportunities/DeveloperCategory.hpp"

namespace qv::DeveloperCategories {

namespace {

struct Names {
    const char* id;
    const char* label;
};

// In the order of `all`.
constexpr std::array<Names, 10> kNames{{
    {"personal", "Personal files"},
    {"aiAgents", "AI coding agents"},
    {"xcode", "Xcode"},
    {"packageCaches", "Package caches"},
    {"dependencies", "Project dependencies"},
    {"aiModels", "AI models"},
    {"containers", "Containers & VMs"},
    {"python", "Python"},
    {"android", "Android"},
    {"media", "Large media"},
}};

} // namespace

QString id(DeveloperCategory category) { return QString::fromLatin1(kNames[size_t(category)].id); }

QString label(DeveloperCategory category) { return QString::fromUtf8(kNames[size_t(category)].label); }

std::optional<DeveloperCategory> fromID(const QString& raw)
{
    for (DeveloperCategory category : all) {
        // Case-sensitive and against ids only: "aiModels" matches at index 5, while the label "AI
        // models" finds nothing.
        if (raw == QLatin1String(kNames[size_t(category)].id)) {
            return category;
        }
    }
    return std::nullopt;
}

} // namespace qv::DeveloperCategories
