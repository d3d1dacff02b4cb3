#pragma once
// Process-wide SQLite settings.

namespace qv {

// Called once at the start of every executable, before its first connection:
// SQLite keeps no memory statistics (their process-wide lock costs the index
// writer about a sixth of its time, and nothing reads them). False when
// SQLite was already in use; later calls report the first call's outcome.
bool configureSQLiteForProcess();

} // namespace qv
