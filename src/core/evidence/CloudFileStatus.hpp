#pragma once
// Whether an item belongs to a cloud-synced location, which provider syncs
// it and whether its content is stored locally. Nothing on Linux is a cloud
// placeholder, so the metadata source of the running system reports
// nothing and every item outside a provider's folder is not a cloud item;
// the provider and state rules stay, behind a source that tests replace.
//
//   const auto status = CloudFileStatus::evaluate(path, source.readMetadata(path), QDir::homePath());
//
// Stateless; any thread.

#include <QString>

#include <memory>
#include <optional>

namespace qv {

struct CloudFileStatus {
    enum class State { downloaded, onlineOnly, notCloud, unknown };

    // What a platform reports for one item.
    struct Metadata {
        std::optional<bool> isUbiquitousItem;
        std::optional<QString> downloadingStatus;
    };

    // The raw downloading-status texts a metadata source reports.
    static constexpr const char* kNotDownloaded = "NSURLUbiquitousItemDownloadingStatusNotDownloaded";
    static constexpr const char* kCurrent = "NSURLUbiquitousItemDownloadingStatusCurrent";
    static constexpr const char* kDownloaded = "NSURLUbiquitousItemDownloadingStatusDownloaded";

    State state = State::notCloud;
    std::optional<QString> provider;

    bool operator==(const CloudFileStatus&) const = default;

    static QString rawValue(State state);
    static std::optional<State> stateFromRawValue(const QString& text);

    // The provider whose folder (below home) holds the path, or none.
    static std::optional<QString> providerFor(const QString& path, const QString& home);
    static CloudFileStatus evaluate(const QString& path, const std::optional<Metadata>& metadata,
                                    const QString& home);
};

// Where the cloud metadata of an item comes from.
class CloudMetadataSource {
public:
    virtual ~CloudMetadataSource() = default;
    // Blocking; nothing when the read fails or the system has no such data.
    virtual std::optional<CloudFileStatus::Metadata> readMetadata(const QString& path) const = 0;
};

// The running system: no cloud provider marks files here, so nothing is read.
class LocalMetadataSource : public CloudMetadataSource {
public:
    std::optional<CloudFileStatus::Metadata> readMetadata(const QString& path) const override;
};

} // namespace qv
