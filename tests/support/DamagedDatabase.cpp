/*
 * Builds a recipient database with many rows in a fresh data folder, and damages such files by
 * writing zeros over whole pages in place. FillGroupDatabase returns the page size that ZeroPages
 * needs. ZeroTablePage reads the page size and the table's root page from the file itself, and
 * closes the file before writing zeros.
 */
#include "tests/support/DamagedDatabase.h"

#include "core/Database.h"
#include "core/Paths.h"
#include "tests/support/TestEnvironment.h"
#include "tests/support/TestFiles.h"

#include <QFile>
#include <gtest/gtest.h>

namespace testenv {

qint64 FillGroupDatabase(const QString& group, int count) {
    FreshDataPath();
    const QString filled = UserDatabasePath();
    Connection db;
    EXPECT_TRUE(db.Open());
    EXPECT_EQ(1, db.ExecuteWrite(QStringLiteral("INSERT INTO [Groups] ([GroupName]) VALUES ('") +
                                 SqlQuote(group) + QStringLiteral("')")));
    const qint32 id = GroupByName(db, group).id;
    EXPECT_EQ(count,
              db.ExecuteWrite(QStringLiteral("WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n "
                                             "WHERE i < %1) INSERT INTO [Emails] ([G-ID], [G-Email], "
                                             "[G-FirstName]) SELECT %2, 'r' || i || '@example.com', "
                                             "'Name' || i FROM n")
                                  .arg(count)
                                  .arg(id)));
    Recordset rs = db.Execute(QStringLiteral("PRAGMA page_size"));
    const qint64 page = rs.Field(QStringLiteral("page_size")).toLongLong();
    // The recordset and then the connection are closed before the file is copied, so the copy is
    // taken from a file no connection holds open.
    rs.Close();
    db.Close();
    // The check's verdict is kept per file: a copy under a new name is one it has not seen.
    FreshDataPath();
    // QFile::copy does not replace an existing file, so the new folder's database is removed
    // before the filled one is copied in.
    QFile::remove(UserDatabasePath());
    EXPECT_TRUE(QFile::copy(filled, UserDatabasePath()));
    return page;
}

void ZeroPages(const QString& file, qint64 pageSize, double fraction, int pages) {
    // The file size is cut to whole pages before the fraction is applied: 409600 bytes at 4096
    // bytes a page is 100 pages, so a fraction of 0.5 starts the zeros at page 50, byte 204800.
    const qint64 first = qint64(double(QFile(file).size() / pageSize) * fraction);
    OverwriteBytes(file, first * pageSize, QByteArray(int(pageSize * pages), '\0'));
}

void ZeroTablePage(const QString& file, const QString& table) {
    Connection db;
    ASSERT_TRUE(db.Open(file));
    qint32 root = 0;
    qint32 page = 0;
    ASSERT_TRUE(
        db.Execute(QStringLiteral("SELECT [rootpage] FROM [sqlite_master] WHERE [name] = '%1'").arg(table))
            .FieldInt(QStringLiteral("rootpage"), &root));
    ASSERT_TRUE(db.Execute(QStringLiteral("PRAGMA page_size")).FieldInt(QStringLiteral("page_size"), &page));
    db.Close();
    // SQLite numbers pages from 1, so root page 3 at 4096 bytes a page begins at byte 8192.
    OverwriteBytes(file, qint64(root - 1) * page, QByteArray(page, '\0'));
}

} // namespace testenv
