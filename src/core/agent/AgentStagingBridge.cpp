/*
 * Keeps agent proposals as single JSON files: propose() writes one, pendingProposals() reads them
 * back and remove() deletes them. propose() puts its checks, the identity and the measurement
 * before the write, so a refusal thrown on the way leaves no file. pendingProposals() notes in
 * sourceFile where a proposal came from, and remove() uses that to delete the right file even when
 * its name does not match its id.
 */
#include "core/agent/AgentStagingBridge.hpp"

#include "core/agent/BoundedSize.hpp"
#include "core/cleanup/CleanupPolicy.hpp"
#include "core/cleanup/ProjectCacheCheck.hpp"
#include "core/foundation/FileError.hpp"
#include "core/foundation/FileNameCodec.hpp"
#include "core/foundation/ReferenceDate.hpp"
#include "core/foundation/RuntimePaths.hpp"
#include "core/platform/FileSafety.hpp"

#include <QCoreApplication>
#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <algorithm>
#include <cerrno>

namespace qv::AgentStagingBridge {

namespace {
// Both propose() and remove() build names here, so they agree on the upper case, which matters on
// a case-sensitive file system.
QString fileNameFor(const QUuid& id)
{
    return id.toString(QUuid::WithoutBraces).toUpper() + ".json";
}
} // namespace

QString defaultDirectory()
{
    return RuntimePaths::persistedDataDirectory() + "/AgentProposals";
}

AgentProposal propose(const QString& path, const QString& agentName, const QString& reason,
                      const QString& directory, const QString& currentApp, const QString& dataDirectory)
{
    const QString item = FileNameCodec::absolutePath(path);
    // applicationDirPath() needs an application object; without one the policy gets an empty
    // folder.
    const QString app = !currentApp.isEmpty() ? currentApp
                        : QCoreApplication::instance() ? QCoreApplication::applicationDirPath()
                                                       : QString();
    CleanupPolicy::validate(item, app, dataDirectory.isEmpty() ? RuntimePaths::persistedDataDirectory() : dataDirectory);
    const FileIdentity identity = FileIdentity::read(item);
    // The import stages it as a finding: a project's cache must pass the
    // check every road applies to one.
    CleanupItem asStaged;
    // The two fields are filled for the check alone; its refusal arrives as an exception and ends
    // propose() here.
    asStaged.path = item;
    asStaged.kind = CleanupItem::Kind::quickWin;
    ProjectCacheCheck::check(asStaged);

    AgentProposal p;
    p.id = QUuid::createUuid();
    // Trimming is just for the test: a blank name becomes "AI Agent", while " Bot " is stored with
    // its spaces.
    p.agentName = agentName.trimmed().isEmpty() ? QStringLiteral("AI Agent") : agentName;
    p.path = item;
    p.name = QFileInfo(item).fileName();
    p.measuredBytes = BoundedSize::allocatedBytes(item, kMeasureEntryLimit, false);
    p.reason = reason.trimmed().isEmpty() ? "Proposed by " + p.agentName : reason;
    p.createdAt = toReferenceSeconds(QDateTime::currentDateTimeUtc());
    p.identity = identity;

    const auto data = p.toJson().serialize(JsonValue::SortKeys::no);
    const QString target = directory + "/" + fileNameFor(p.id);
    if (!data || !FileSafety::writeFileAtomically(target, *data, true)) {
        throw FileError(FileError::Code::fileWriteUnknown, target, errno);
    }
    return p;
}

std::vector<AgentProposal> pendingProposals(const QString& directory)
{
    std::vector<AgentProposal> out;
    const QDir dir(directory);
    const QStringList names = dir.entryList(QDir::Files | QDir::Hidden | QDir::System, QDir::Unsorted);
    for (const QString& name : names) {
        // ".json" is 5 characters, so a file with nothing before the suffix is skipped.
        if (!name.endsWith(QLatin1String(".json")) || name.size() <= 5) {
            continue;
        }
        QFile file(dir.filePath(name));
        if (!file.open(QIODevice::ReadOnly) || file.size() > kMaxProposalFileBytes) {
            continue;
        }
        // Bounded again, as the file may have grown since its size was checked.
        const auto json = JsonValue::parse(file.read(kMaxProposalFileBytes));
        if (!json) {
            continue;
        }
        auto proposal = AgentProposal::fromJson(*json);
        if (!proposal) {
            continue;
        }
        proposal->sourceFile = file.fileName();
        out.push_back(std::move(*proposal));
    }
    std::stable_sort(out.begin(), out.end(),
                     [](const AgentProposal& a, const AgentProposal& b) { return a.createdAt > b.createdAt; });
    return out;
}

void remove(const QUuid& id, const QString& directory)
{
    QFile::remove(directory + "/" + fileNameFor(id));
}

void remove(const AgentProposal& proposal, const QString& directory)
{
    // The recorded file is deleted just when it lies directly in this folder. A proposal fresh
    // from propose() has no sourceFile and goes by its id.
    if (!proposal.sourceFile.isEmpty() && QFileInfo(proposal.sourceFile).absolutePath() == QDir(directory).absolutePath()) {
        QFile::remove(proposal.sourceFile);
        return;
    }
    remove(proposal.id, directory);
}

} // namespace qv::AgentStagingBridge
