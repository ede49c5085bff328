// Import and export over a damaged file: neither passes a read that broke off for the end of the group,
// and an import stops where the file fails its check.
#include "core/Database.h"
#include "core/DatabaseCheck.h"
#include "core/Paths.h"
#include "tests/support/DamagedDatabase.h"
#include "tests/support/TestFiles.h"
#include "transfer/RecipientExporter.h"
#include "transfer/RecipientImporter.h"

#include <QDir>
#include <gtest/gtest.h>

namespace {

// The export stops at a damaged page of the rows and keeps the file it would have replaced; the import's
// look-up for duplicates that breaks off on a damaged page of the index never adds the address.
TEST(DamagedRead, ExportAndImportTellAReadThatBrokeOff) {
    testenv::ZeroPages(UserDatabasePath(), testenv::FillGroupDatabase(QStringLiteral("Large"), 3000), 0.1, 1);
    const QString kept = testenv::WriteFile(DataPath() + QStringLiteral("kept.txt"), "old content");
    ExportOptions out;
    out.groupName = QStringLiteral("Large");
    out.outputPath = kept;
    EXPECT_EQ(RecipientExporter(out).Run().status, ExportResult::Status::ReadFailed);
    EXPECT_EQ(testenv::ReadFile(kept), QByteArray("old content"));

    testenv::ZeroPages(UserDatabasePath(), testenv::FillGroupDatabase(QStringLiteral("Large"), 3000), 0.4, 1);
    QByteArray addresses;
    for (int i = 1; i <= 3000; ++i)
        addresses += "r" + QByteArray::number(i) + "@example.com\r\n";
    ImportOptions in;
    in.groupName = QStringLiteral("Large");
    in.filePath = testenv::WriteFile(DataPath() + QStringLiteral("again.txt"), addresses);
    const ImportResult result = RecipientImporter(in).Run();
    EXPECT_EQ(result.added, 0);
    EXPECT_GT(result.failed, 0);
    EXPECT_EQ(result.duplicates + result.failed, 3000);
    Connection db;
    ASSERT_TRUE(db.Open());
    int rows = 0;
    Recordset rs = db.Execute(GroupRecipientsSql(1, QString())); // the table's rows, not the index
    for (; !rs.Eof(); rs.MoveNext())
        ++rows;
    EXPECT_FALSE(rs.Failed());
    EXPECT_EQ(rows, 3000);
}

// A group whose row cannot be read is no missing group: the import fails, says why, and adds nothing;
// only damage gets the advice to put back a saved copy.
TEST(DamagedRead, AnImportIntoAGroupThatCannotBeReadFails) {
    const struct {
        const char* cause;
        DatabaseHealth health;
        const char* reason;
    } cases[] = {{"a damaged page", DatabaseHealth::Damaged, "database disk image is malformed"},
                 {"no table of groups", DatabaseHealth::Sound, "no such table: Groups"}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.cause);
        testenv::FillGroupDatabase(QStringLiteral("Large"), 10);
        if (c.health == DatabaseHealth::Damaged) {
            testenv::ZeroTablePage(UserDatabasePath(), QStringLiteral("Groups"));
        } else {
            Connection db;
            ASSERT_TRUE(db.Open());
            ASSERT_GE(db.ExecuteWrite(QStringLiteral("DROP TABLE [Groups]")), 0);
        }
        ImportOptions in;
        in.groupName = QStringLiteral("Large");
        in.filePath = testenv::WriteFile(DataPath() + QStringLiteral("new.txt"), "new@example.com\r\n");
        const ImportResult result = RecipientImporter(in).Run();
        EXPECT_EQ(result.status, ImportResult::Status::Stopped);
        EXPECT_EQ(result.added, 0);
        EXPECT_EQ(result.stopReason.health, c.health);
        const QString summary = ImportSummaryText(result);
        EXPECT_TRUE(summary.contains(QLatin1String(c.reason)) &&
                    summary.contains(QLatin1String("put back a copy of Group.mdb")) ==
                        (c.health == DatabaseHealth::Damaged))
            << summary.toStdString();
    }
}

// Damage written over the file in place while an import runs (a saved copy put back, a sync tool): the
// file is checked again before the import writes on, within a batch or between two. It fails, so the
// import stops as a failure, says how many went in before, and writes nothing more to the file.
TEST(DamagedImport, DamageWrittenOverTheFileStopsTheImport) {
    for (const int damagedAfter : {RecipientImporter::BatchSize + 4000, RecipientImporter::BatchSize}) {
        SCOPED_TRACE(damagedAfter);
        const qint64 page = testenv::FillGroupDatabase(QStringLiteral("Large"), 3000);
        const QString file = UserDatabasePath();
        const QString copy =
            testenv::WriteFile(DataPath() + QStringLiteral("copy.mdb"), testenv::ReadFile(file));
        testenv::ZeroPages(copy, page, 0.1, 1);
        const QByteArray damaged = testenv::ReadFile(copy);
        QByteArray addresses;
        for (int i = 1; i <= 3 * RecipientImporter::BatchSize; ++i)
            addresses += "new" + QByteArray::number(i) + "@example.com\r\n";
        ImportOptions in;
        in.groupName = QStringLiteral("Large");
        in.filePath = testenv::WriteFile(DataPath() + QStringLiteral("new.txt"), addresses);
        int records = 0;
        ImportRunHooks hooks;
        hooks.yield = [&] {
            if (++records == damagedAfter)
                testenv::WriteFile(file, damaged); // as cp does: the same file, truncated and written
        };
        const ImportResult result = RecipientImporter(in).Run(hooks);
        EXPECT_EQ(result.status, ImportResult::Status::Stopped);
        EXPECT_EQ(result.added, RecipientImporter::BatchSize);
        EXPECT_LE(records, 2 * RecipientImporter::BatchSize) << "the import read on";
        EXPECT_TRUE(testenv::ReadFile(file) == damaged) << "the file was written after the damage";
        const QString summary = ImportSummaryText(result);
        EXPECT_TRUE(summary.startsWith(
                        QStringLiteral("The import was stopped after 10000 recipients had been imported;")) &&
                    summary.contains(DatabaseProblemText(file, result.stopReason)) &&
                    summary.contains(QStringLiteral("put back a copy of Group.mdb")))
            << summary.toStdString();
        const QByteArray report = testenv::ReadFile(ImportReportPath());
        EXPECT_TRUE(report.endsWith("----------------\r\nImport Stopped") &&
                    !report.contains("Import Completed"))
            << report.right(200).toStdString();
    }
}

} // namespace
