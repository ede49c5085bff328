// A Group.mdb that is damaged or that comes from elsewhere: the store never writes to a file that failed
// its check (the bytes on disk stay as they were; the check itself is tested in tests/core), reads go on
// where the file still reads and tell where they broke off, and a stored group order that is not a plain
// sort clause is never run.
#include "core/Database.h"
#include "core/DatabaseCheck.h"
#include "core/Paths.h"
#include "recipients/GroupCount.h"
#include "recipients/RecipientStore.h"
#include "tests/support/DamagedDatabase.h"
#include "tests/support/TestEnvironment.h"
#include "tests/support/TestFiles.h"

#include <QFile>
#include <functional>
#include <gtest/gtest.h>

namespace {

const QString kNotUpdated = QStringLiteral("The recipient database could not be updated.\n\n");
const QString kRestore = QStringLiteral("put back a copy of Group.mdb");

RecipientValues Recipient(const QString& email) {
    RecipientValues values;
    values[0] = email;
    return values;
}

// A fresh data folder whose database holds the group "Intact" with enough recipients to fill many pages,
// as a file the program has not checked yet; the size of one page.
qint64 FillFreshDatabase() {
    return testenv::FillGroupDatabase(QStringLiteral("Intact"), 3000);
}

TEST(DamagedStore, AFileThatFailsItsCheckIsNeverWrittenAndStillReads) {
    for (const char* damage : {"a zeroed page", "one flipped bit"}) {
        SCOPED_TRACE(damage);
        const qint64 page = FillFreshDatabase();
        ASSERT_GT(page, 0);
        const QString file = UserDatabasePath();
        const QByteArray sound = testenv::ReadFile(file);
        ASSERT_GT(sound.size(), 20 * page);
        // A page of the recipients' rows, far from the groups' table at the start of the file.
        const qint64 offset = (sound.size() / page - 4) * page;
        if (QByteArray(damage).contains("zeroed"))
            testenv::OverwriteBytes(file, offset, QByteArray(int(page), '\0'));
        else
            testenv::OverwriteBytes(file, offset + page / 2,
                                    QByteArray(1, char(sound[offset + page / 2] ^ 4)));
        const QByteArray damaged = testenv::ReadFile(file);

        const QString intact = QStringLiteral("Intact");
        const std::function<StoreResult(QString*)> writes[] = {
            [](QString* why) { return CreateGroup(QStringLiteral("New"), why); },
            [&](QString* why) { return AddRecipient(intact, Recipient("new@example.com"), why); },
            [&](QString* why) { return RenameGroup(intact, QStringLiteral("Renamed"), why); },
            [&](QString* why) { return ModifyRecipient(1, 1, Recipient("r1@example.com"), why); },
            [&](QString* why) { return DeleteRecipient(intact, QStringLiteral("r1@example.com"), why); },
            [&](QString* why) { return DeleteGroup(intact, why); },
        };
        for (const auto& write : writes) {
            // The user is told why, with the advice the start-up gives for a damaged file.
            QString why;
            EXPECT_EQ(StoreResult::Failed, write(&why));
            EXPECT_TRUE(why.startsWith(kNotUpdated) && why.contains(DatabaseWriteCheck(file).reason) &&
                        why.contains(kRestore))
                << why.toStdString();
        }
        EXPECT_TRUE(damaged == testenv::ReadFile(file)) << "the file was written";

        EXPECT_EQ(QStringList{QStringLiteral("Intact")}, ReadGroupNames()) << "the groups' page still reads";
    }
}

// A write refused because another program holds the file locked, or because the file is no recipient
// database, says so; only a file whose contents failed gets the advice to put back a saved copy.
TEST(DamagedStore, AWriteRefusedForABusyOrUnreadableFileSaysWhy) {
    const struct {
        const char* cause;
        const char* reason;
        bool restore;
    } cases[] = {{"busy", "database is locked", false},
                 {"another password", "file is encrypted or is not a database", true}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.cause);
        FillFreshDatabase();
        const QString file = UserDatabasePath();
        Connection other;
        ASSERT_TRUE(other.Open(file));
        if (QByteArray(c.cause) == "busy")
            ASSERT_GE(other.ExecuteWrite(QStringLiteral("BEGIN EXCLUSIVE")), 0);
        else
            other.Execute(QStringLiteral("PRAGMA rekey = 'not the program''s password'"));
        QString why;
        EXPECT_EQ(StoreResult::Failed,
                  AddRecipient(QStringLiteral("Intact"), Recipient("new@example.com"), &why));
        EXPECT_TRUE(why.startsWith(kNotUpdated) && why.contains(QLatin1String(c.reason)) &&
                    why.contains(kRestore) == c.restore)
            << why.toStdString();
    }
}

// A group whose row cannot be read is no missing group: adding to it or deleting from it fails, and
// says why.
TEST(DamagedStore, AGroupRowThatCannotBeReadIsAFailureNotAMissingGroup) {
    const QString intact = QStringLiteral("Intact");
    const std::function<StoreResult(QString*)> writes[] = {
        [&](QString* why) { return AddRecipient(intact, Recipient("new@example.com"), why); },
        [&](QString* why) { return DeleteRecipient(intact, QStringLiteral("r1@example.com"), why); },
    };
    for (const auto& write : writes) {
        FillFreshDatabase();
        testenv::ZeroTablePage(UserDatabasePath(), QStringLiteral("Groups"));
        QString why;
        EXPECT_EQ(StoreResult::Failed, write(&why));
        EXPECT_TRUE(why.startsWith(kNotUpdated) && why.contains(QLatin1String("malformed")) &&
                    why.contains(kRestore))
            << why.toStdString();
    }
}

// SortSQL is never written by the program: a foreign file may hold any statement text there.
TEST(DamagedStore, AGroupIsLoadedInItsStoredOrderOnlyWhenThatIsASortClause) {
    testenv::FreshDataPath();
    ASSERT_EQ(StoreResult::Done, CreateGroup(QStringLiteral("G")));
    for (const char* email : {"b@x.org", "c@x.org", "a@x.org"})
        ASSERT_EQ(StoreResult::Done,
                  AddRecipient(QStringLiteral("G"), Recipient(QString::fromLatin1(email))));
    const auto loaded = [](const QString& order) {
        Connection db;
        EXPECT_TRUE(db.Open());
        EXPECT_EQ(1, db.ExecuteWrite(QStringLiteral("UPDATE [Groups] SET [SortSQL] = '") + SqlQuote(order) +
                                     QStringLiteral("'")));
        db.Close();
        QStringList emails;
        GroupLoader loader;
        EXPECT_TRUE(loader.Start(QStringLiteral("G")));
        loader.Read(100, [&](QByteArrayView, QByteArrayView, QByteArrayView email) {
            emails << QString::fromUtf8(email);
        });
        loader.Finish();
        return emails;
    };
    EXPECT_EQ((QStringList{"c@x.org", "b@x.org", "a@x.org"}), loaded(QStringLiteral("G-Email desc")));
    EXPECT_EQ((QStringList{"b@x.org", "c@x.org", "a@x.org"}),
              loaded(QStringLiteral("[G-Email] DESC, (SELECT count(*) FROM [Emails])")));
}

// Every walk over a group's rows tells a read that broke off on a damaged page from the end of the
// group: the count, the Group Manager's load and the search say so instead of passing for the whole group.
TEST(DamagedStore, AReadThatBreaksOffIsAFailureAtEveryWalker) {
    const QString malformed = QStringLiteral("database disk image is malformed");
    const struct {
        const char* damage;
        double at;        // where in the file the zeroed page lies
        bool countBreaks; // the count reads the index alone
    } cases[] = {{"a page of the rows", 0.1, false}, {"a page of the index", 0.4, true}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.damage);
        const QString group = QStringLiteral("Large");
        testenv::ZeroPages(UserDatabasePath(), testenv::FillGroupDatabase(group, 3000), c.at, 1);
        QString why;
        EXPECT_EQ(CountGroupRecipients(group, &why), c.countBreaks ? -1 : 3000);
        EXPECT_EQ(why, c.countBreaks ? malformed : QString());

        int rows = 0;
        const auto take = [&rows](QByteArrayView, QByteArrayView, QByteArrayView) { ++rows; };
        GroupLoader loader;
        loader.Start(group);
        while (loader.Read(500, take)) {
        }
        EXPECT_EQ(loader.ReadError(), malformed);
        loader.Finish();
        EXPECT_LT(rows, 3000);
        rows = 0;
        EXPECT_EQ(SearchRecipients(group, QStringLiteral("First Name"), QStringLiteral("Starts with"),
                                   QStringLiteral("Name"), take),
                  malformed);
        EXPECT_LT(rows, 3000);
    }
    const struct {
        qint32 shown;
        const char* items;
        const char* reason;
        const char* text;
    } texts[] = {
        {219, "recipients", "disk I/O error",
         "The recipient database could not be read to the end: disk I/O error.\n\nThis list is incomplete: "
         "it shows only the 219 recipients read before that."},
        {0, "groups", "database is locked",
         "The recipient database could not be read: database is locked.\n\nNo groups are shown."},
    };
    for (const auto& t : texts)
        EXPECT_EQ(IncompleteListText(t.shown, QLatin1String(t.reason), t.items).toStdString(), t.text);
}

} // namespace
