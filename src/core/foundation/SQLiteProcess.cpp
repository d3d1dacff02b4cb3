/*
 * Turns SQLite's memory statistics off once per process and remembers whether that worked.
 */
#include "core/foundation/SQLiteProcess.hpp"

#include <sqlite3.h>

namespace qv {

bool configureSQLiteForProcess()
{
    static const bool configured = sqlite3_config(SQLITE_CONFIG_MEMSTATUS, 0) == SQLITE_OK;
    return configured;
}

} // namespace qv
