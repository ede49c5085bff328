/*
 * Translates a handle's failures into the check's verdicts and keeps, per connection, whether a
 * write of ours is under way. WriteState's began, ask or askBeforeCommit, then ended or takenBack
 * follow each write, so the check learns which size and time changes are ours.
 */
#include "core/DatabaseWrites.h"

#include <sqlite3.h>
#include <utility>

namespace {

QString errorOf(sqlite3* db) {
    return QString::fromUtf8(sqlite3_errmsg(db));
}

// Pages the handle has written to its file so far.
int pagesWritten(sqlite3* db) {
    int current = 0;
    int highest = 0;
    sqlite3_db_status(db, SQLITE_DBSTATUS_CACHE_WRITE, &current, &highest, 0);
    return current;
}

} // namespace

DatabaseCheckResult HandleProblem(sqlite3* db) {
    DatabaseHealth health = DatabaseHealth::Sound; // only the statement failed: a constraint, a full disk
    // The low byte is the primary code, so an extended code such as SQLITE_CORRUPT_VTAB falls
    // under SQLITE_CORRUPT.
    switch (sqlite3_errcode(db) & 0xff) {
    case SQLITE_CORRUPT:
    case SQLITE_NOTADB:
        health = DatabaseHealth::Damaged;
        break;
    case SQLITE_BUSY:
    case SQLITE_LOCKED:
    case SQLITE_INTERRUPT:
        health = DatabaseHealth::Unchecked;
        break;
    case SQLITE_PERM:
    case SQLITE_READONLY:
    case SQLITE_AUTH:
        health = DatabaseHealth::NoAccess;
        break;
    case SQLITE_CANTOPEN:
        health = DatabaseHealth::Unopenable;
        break;
    }
    return {health, errorOf(db)};
}

void NoteDamageMet(sqlite3* db, const QString& path) {
    const int primary = sqlite3_errcode(db) & 0xff;
    if (primary == SQLITE_CORRUPT || primary == SQLITE_NOTADB)
        DatabaseDamageFound(path, errorOf(db));
}

bool WriteState::held(sqlite3* db) const {
    // Autocommit is off only while a transaction is open on the handle.
    return wrote && !sqlite3_get_autocommit(db);
}

DatabaseCheckResult WriteState::ask(sqlite3* db) const {
    return DatabaseWriteCheck(path, held(db));
}

void WriteState::began(sqlite3* db) {
    // Only the first write after the check last heard of ours records the baseline, so later
    // writes in the same transaction keep it.
    if (!std::exchange(wrote, true))
        pagesBefore = pagesWritten(db);
}

DatabaseCheckResult WriteState::askBeforeCommit(sqlite3* db) const {
    // If the page count moved since began, the cache spilled to the file: our transaction holds
    // it, and its size and time are our own.
    return DatabaseWriteCheck(path, pagesWritten(db) != pagesBefore);
}

void WriteState::ended(sqlite3* db, bool wroteTheFile) {
    // Inside an open transaction nothing is reported yet; the COMMIT's ended call does it.
    if (wrote && sqlite3_get_autocommit(db)) {
        wrote = false;
        if (wroteTheFile)
            DatabaseWritten(path);
    }
}
