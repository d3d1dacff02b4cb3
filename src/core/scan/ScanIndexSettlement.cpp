#include "core/scan/ScanIndex.hpp"

#include "core/foundation/SQLiteDatabase.hpp"

#include <map>
#include <optional>
#include <sqlite3.h>

namespace qv {

// After a batch's rows: the names the walks withdrew leave the folders above
// them, and the names of hard-linked files not measured are listed.
void ScanIndex::writeSettlement(const Batch& batch)
{
    // Each folder above a withdrawn name loses the sum of what left below
    // it, in one update per folder.
    std::map<std::string, Totals> losses;
    std::string stored;
    for (const Batch::Withdrawn& gone : batch.withdrawn_) {
        mapStoragePath(batch.text(gone.pathOffset, gone.pathLength), stored);
        for (size_t slash = stored.rfind('/'); slash != std::string::npos && stored.size() > canonicalRootUtf8_.size();
             slash = stored.rfind('/')) {
            stored.resize(slash == 0 ? 1 : slash);
            Totals& loss = losses[stored];
            loss.logical += gone.logical;
            loss.allocated += gone.allocated;
            loss.files += 1;
            if (slash == 0) {
                break;
            }
        }
    }
    const auto step = [this](sqlite3_stmt* statement) {
        const int rc = sqlite3_step(statement);
        sqlite3_reset(statement);
        if (rc != SQLITE_DONE) {
            throw SQLiteError(SQLiteError::Kind::Step, db_->errorMessage());
        }
    };
    try {
        // A package counts as one file however few it holds, as its node does.
        SQLiteStatement lessen = db_->prepare(
            "UPDATE entries SET logical=max(0,logical-?2), allocated=max(0,allocated-?3),"
            " files=max(package,files-?4) WHERE path=?1");
        for (const auto& [folder, loss] : losses) {
            sqlite3_bind_text(lessen.handle(), 1, folder.data(), int(folder.size()), SQLITE_STATIC);
            sqlite3_bind_int64(lessen.handle(), 2, loss.logical);
            sqlite3_bind_int64(lessen.handle(), 3, loss.allocated);
            sqlite3_bind_int64(lessen.handle(), 4, loss.files);
            step(lessen.handle());
        }
        lessen.finalize();
        // The other names go in many at a time: the table has no index to keep.
        constexpr size_t kNamesPerInsert = 100;
        const auto& names = batch.otherNames_;
        std::vector<std::string> bound(2 * kNamesPerInsert);
        std::optional<SQLiteStatement> many;
        std::optional<SQLiteStatement> one;
        for (size_t first = 0; first < names.size();) {
            const size_t count = names.size() - first >= kNamesPerInsert ? kNamesPerInsert : 1;
            std::optional<SQLiteStatement>& statement = count == 1 ? one : many;
            if (!statement) {
                QString sql = "INSERT INTO other_names VALUES(?,?)";
                for (size_t i = 1; i < count; ++i) {
                    sql += ",(?,?)";
                }
                statement.emplace(db_->prepare(sql));
            }
            for (size_t k = 0; k < count; ++k) {
                const Batch::OtherName& name = names[first + k];
                mapStoragePath(batch.text(name.pathOffset, name.pathLength), bound[2 * k]);
                mapStoragePath(batch.text(name.measuredOffset, name.measuredLength), bound[2 * k + 1]);
                for (int column = 0; column < 2; ++column) {
                    const std::string& text = bound[2 * k + size_t(column)];
                    sqlite3_bind_text(statement->handle(), int(2 * k) + column + 1, text.data(), int(text.size()),
                                      SQLITE_STATIC);
                }
            }
            step(statement->handle());
            first += count;
        }
    } catch (...) {
        storeFailure(std::current_exception());
    }
}

} // namespace qv
