#pragma once
// Between the recipient database's statements (Database.h) and the file's check (DatabaseCheck.h): what a
// failure on a handle says about the file, and what a connection knows of its own writes to it, so that
// a change of the file's size or time is taken for ours only when a write of ours made it.
#include "core/DatabaseCheck.h"

#include <QString>

struct sqlite3;

// What the last failure on the handle says about the file, in the check's terms, with the engine's words.
DatabaseCheckResult HandleProblem(sqlite3* db);

// A statement that met damage (a page that does not decrypt or parse) fails the file's check at once,
// whatever the last check found: nothing more is written to it.
void NoteDamageMet(sqlite3* db, const QString& path);

// The file's check is asked before the first write of each transaction and before every write outside
// one. When the write has ended (its statement outside a transaction, else the COMMIT), the check learns
// that the file's new size and time are our own, whichever statement wrote: a connection's prepared
// statements share this with it.
struct WriteState {
    QString path;
    bool wrote = false;  // a write was let through since the check last heard of ours
    int pagesBefore = 0; // the pages the handle had written to the file when it was

    // A transaction of ours is open on db and has written: it holds the file's lock.
    bool held(sqlite3* db) const;

    // The answer for a write about to run on db. Within a transaction that has written already the file
    // is held by us: only what is known counts.
    DatabaseCheckResult ask(sqlite3* db) const;

    // A write the check let through is about to run on db.
    void began(sqlite3* db);

    // The answer before a transaction's COMMIT. Until then it writes nothing to the file, unless its
    // changes outgrow the cache: when none went to the file yet, a change of the file's size or time is
    // another program's, and the file is checked again before ours go in on top of it.
    DatabaseCheckResult askBeforeCommit(sqlite3* db) const;

    // A statement that may have written has run on db. Once no transaction of ours is open any more, the
    // file's new size and time are our own if it wrote them: a write outside a transaction or a COMMIT
    // that went through. A write that failed (the engine may have taken our transaction back) leaves the
    // file as anyone may have changed it, and the next write compares it again.
    void ended(sqlite3* db, bool wroteTheFile);

    // Our transaction is about to be taken back: what the file holds then is nothing we can vouch for.
    void takenBack() { wrote = false; }
};
