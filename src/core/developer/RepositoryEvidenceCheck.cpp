/*
 * Runs RepositoryEvidence::observe through run_ and keeps its lines for the view.
 */
#include "core/developer/RepositoryEvidenceCheck.hpp"

#include "core/developer/RepositoryEvidence.hpp"

namespace qv {

RepositoryEvidenceCheck::RepositoryEvidenceCheck(QObject* parent) : QObject(parent) {}

void RepositoryEvidenceCheck::setFolders(QStringList folders)
{
    checking_ = true;
    observations_.clear();
    run_.start<QStringList>(
        this, [folders = std::move(folders)](std::stop_token) { return RepositoryEvidence::observe(folders); },
        [this](QStringList lines) {
            checking_ = false;
            observations_ = std::move(lines);
            // Emitted last, so a slot already sees the new lines and the cleared flag; an empty
            // folder list takes the same path.
            emit finished();
        });
}

} // namespace qv
