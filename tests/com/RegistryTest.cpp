// The per-user registry file and the registry scripts applied to it.
#include "com/Registry.h"
#include "com/Registrar.h"
#include "tests/support/TimeBounds.h"

#include <QDir>
#include <QTemporaryDir>
#include <chrono>
#include <cstdlib>
#include <fcntl.h>
#include <fstream>
#include <gtest/gtest.h>
#include <pwd.h>
#include <sstream>
#include <sys/file.h>
#include <sys/stat.h>
#include <thread>
#include <unistd.h>

using namespace com;

namespace {
// The file is read in binary mode, so the check compares exactly what lies on disk.
std::string ReadFile(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
}

// The script's flags: ForceRemove clears the key's subtree before writing it on register; NoRemove
// keeps the key on unregister; `val` sets a named value; %MODULE% is filled from the map passed
// in.
constexpr char kScript[] = R"(HKCR
{
    My.Thing.1 = s 'My Thing'
    {
        CLSID = s '{11111111-2222-3333-4444-555555555555}'
    }
    NoRemove CLSID
    {
        ForceRemove {11111111-2222-3333-4444-555555555555} = s 'My Thing'
        {
            InprocServer32 = s '%MODULE%'
            {
                val ThreadingModel = s 'Apartment'
            }
            'Implemented Categories'
            {
                ForceRemove {7DD95801-9882-11CF-9FA9-00AA006C42C4}
            }
        }
        val Shared = s 'x'
    }
}
)";
// The class key the script creates under CLSID, with its GUID.
constexpr char kClassKey[] = "CLSID\\{11111111-2222-3333-4444-555555555555}";
} // namespace

TEST(ComRegistry, KeysIgnoreLetterCaseAndTreesStayApart) {
    Registry r;
    // Case differs across these three writes, yet they all reach the same keys.
    r.SetValue("CLSID\\{ABC}\\InprocServer32", "", "/a.so");
    // "{ABC}x" shares its start with "{ABC}", so deleting the tree of "{abc}" must leave this key
    // alone.
    r.SetValue("CLSID\\{ABC}x", "", "sibling with a common prefix");
    r.SetValue("clsid\\{abc}", "Name", "v");
    EXPECT_TRUE(r.KeyExists("CLSID"));
    EXPECT_TRUE(r.KeyExists("Clsid\\{Abc}"));
    EXPECT_EQ(r.GetValue("CLSID\\{ABC}", "NAME"), "v");
    // Only direct children are listed, in the spelling first written ("{ABC}", not "{abc}").
    EXPECT_EQ(r.SubKeys("CLSID"), (std::vector<std::string>{"{ABC}", "{ABC}x"}));
    EXPECT_TRUE(r.DeleteTree("CLSID\\{abc}"));
    EXPECT_FALSE(r.KeyExists("CLSID\\{ABC}\\InprocServer32"));
    EXPECT_EQ(r.GetValue("CLSID\\{ABC}x"), "sibling with a common prefix");
    // DeleteKeyIfLeaf refuses a key that has children, and DeleteTree reports false once the key
    // is gone.
    EXPECT_FALSE(r.DeleteKeyIfLeaf("CLSID"));
    EXPECT_FALSE(r.DeleteTree("CLSID\\{ABC}"));
}

TEST(ComRegistry, FileLivesInTheUsersOwnDataFolder) {
    // These are restored at the end so the other tests see the environment unchanged.
    const std::string savedData = std::getenv("XDG_DATA_HOME");
    const std::string savedHome = std::getenv("HOME");
    ::setenv("XDG_DATA_HOME", "/abs/data", 1);
    // An absolute XDG_DATA_HOME is used as it stands, with "velanto-com/classes.reg" appended.
    EXPECT_EQ(Registry::DefaultPath(), "/abs/data/velanto-com/classes.reg");
    ::setenv("XDG_DATA_HOME", "relative/data", 1); // not absolute: ignored, as the XDG rules say
    EXPECT_EQ(Registry::DefaultPath(), savedHome + "/.local/share/velanto-com/classes.reg");
    // Without HOME the account's home folder is used, never a folder every user can write to, where
    // anyone could plant a registry that makes the program load a module of theirs.
    ::unsetenv("XDG_DATA_HOME");
    ::unsetenv("HOME");
    // The home folder comes from the password database entry of the current user id.
    const passwd* account = ::getpwuid(::getuid());
    ASSERT_NE(account, nullptr);
    EXPECT_EQ(Registry::DefaultPath(),
              std::string(account->pw_dir) + "/.local/share/velanto-com/classes.reg");
    ::setenv("HOME", savedHome.c_str(), 1);
    ::setenv("XDG_DATA_HOME", savedData.c_str(), 1);
}

TEST(ComRegistry, FileRoundTripKeepsEveryCharacter) {
    Registry r;
    // Tab, newline, carriage return and backslash in data must survive the file's escaping.
    r.SetValue("A\\Key with spaces", "", "tab\there\nline\r\\back");
    // A value name holding a tab, with empty data; the value-less key "Empty\\Leaf" must also
    // survive the trip.
    r.SetValue("A\\Key with spaces", "named\tvalue", "");
    r.CreateKey("Empty\\Leaf");
    Registry back;
    ASSERT_TRUE(back.Parse(r.Serialize()));
    EXPECT_EQ(back.GetValue("A\\Key with spaces"), "tab\there\nline\r\\back");
    EXPECT_EQ(back.GetValue("A\\Key with spaces", "named\tvalue"), "");
    EXPECT_TRUE(back.KeyExists("Empty\\Leaf"));
    // Serialize gives the same text for the same content, so a full reparse reproduces it byte for
    // byte.
    EXPECT_EQ(back.Serialize(), r.Serialize());
    // Each of these is refused: text without the header, an unknown line kind, an unknown escape,
    // and a value line of the wrong shape.
    for (const char* bad : {"not a registry", "VELANTO-REGISTRY 1\nX\tfoo\n",
                            "VELANTO-REGISTRY 1\nK\tbad\\q\n", "VELANTO-REGISTRY 1\nV\tname\tvalue\n"})
        EXPECT_FALSE(Registry().Parse(bad)) << bad;
}

TEST(ComRegistry, CorruptFileIsNeverOverwrittenAndWritesAreAtomic) {
    QTemporaryDir dir;
    // The "sub" folder does not exist yet; Commit has to create it.
    const std::string path = QDir(dir.path()).filePath("sub/classes.reg").toStdString();
    {
        // A transaction holds the lock and the loaded registry until it goes out of scope; Commit
        // writes the changes back.
        RegistryTransaction tx(path);
        ASSERT_TRUE(tx.ok());
        tx.registry().SetValue("K", "", "v");
        ASSERT_TRUE(tx.Commit());
    }
    struct stat st {};
    ASSERT_EQ(::stat(path.c_str(), &st), 0);
    // The registry file is readable and writable by its owner only.
    EXPECT_EQ(st.st_mode & 0777, 0600u);
    EXPECT_EQ(QDir(QString::fromStdString(path.substr(0, path.rfind('/')))).entryList(QDir::Files),
              QStringList{QStringLiteral("classes.reg")})
        << "only the file: no temporary and no lock left";

    // Once the content is unreadable, the transaction is not ok, Commit refuses, and the bytes
    // stay "garbage".
    std::ofstream(path) << "garbage";
    RegistryTransaction tx(path);
    EXPECT_FALSE(tx.ok());
    EXPECT_FALSE(tx.Commit());
    EXPECT_EQ(ReadFile(path), "garbage");
    EXPECT_FALSE(ReadRegistry(path));
}

TEST(ComRegistry, LockHeldElsewhereEndsTheWaitInsteadOfHanging) {
    QTemporaryDir dir;
    const std::string path = QDir(dir.path()).filePath("classes.reg").toStdString();
    // Another registration that hangs while it holds the lock.
    const int holder = ::open((path + ".lock").c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0600);
    ASSERT_GE(holder, 0);
    ASSERT_EQ(::flock(holder, LOCK_EX), 0);
    const auto start = std::chrono::steady_clock::now();
    {
        RegistryTransaction tx(path, 2000);
        EXPECT_FALSE(tx.ok());
        EXPECT_FALSE(tx.Commit()); // no second wait
    }
    const auto took = std::chrono::steady_clock::now() - start;
    // The wait lasted about the 2000 ms timeout and no longer.
    EXPECT_TRUE(testenv::EndedByItsTimeOut(
        std::chrono::duration_cast<std::chrono::milliseconds>(took).count(), 2000));
    // Once the lock is free again, the next update goes through.
    ::close(holder);
    RegistryTransaction tx(path, 300);
    EXPECT_TRUE(tx.ok());
}

TEST(ComRegistry, ConcurrentUpdatesLoseNothing) {
    QTemporaryDir dir;
    const std::string path = QDir(dir.path()).filePath("classes.reg").toStdString();
    std::vector<std::thread> threads;
    // Four threads each commit 25 keys; every read-modify-write runs under the lock, so all 100
    // keys must reach the file.
    for (int t = 0; t < 4; ++t) {
        threads.emplace_back([&path, t] {
            for (int i = 0; i < 25; ++i) {
                RegistryTransaction tx(path);
                // Inside a thread, a failed ASSERT only returns from the lambda.
                ASSERT_TRUE(tx.ok());
                tx.registry().SetValue("T" + std::to_string(t) + "\\" + std::to_string(i), "", "x");
                ASSERT_TRUE(tx.Commit());
            }
        });
    }
    for (std::thread& t : threads)
        t.join();
    std::optional<Registry> r = ReadRegistry(path);
    ASSERT_TRUE(r);
    for (int t = 0; t < 4; ++t)
        EXPECT_EQ(r->SubKeys("T" + std::to_string(t)).size(), 25u);
}

TEST(ComRegistrar, RegisterThenUnregisterFollowsTheFlags) {
    Registry r;
    // Left-overs of an older registration under the ForceRemove key go away on register.
    r.SetValue(std::string(kClassKey) + "\\Stale", "", "old");
    // Foreign keys under NoRemove and plain keys survive unregister.
    r.SetValue("CLSID\\{99999999-0000-0000-0000-000000000000}", "", "other");
    r.SetValue("CLSID", "Shared", "someone else's");

    // Register mode; the module path contains a quote character and has to be stored exactly as
    // given.
    ASSERT_EQ(ApplyRegistryScript(kScript, {{"MODULE", "/opt/it's/thing.so"}}, true, r), S_OK);
    EXPECT_EQ(r.GetValue("My.Thing.1"), "My Thing");
    EXPECT_EQ(r.GetValue("My.Thing.1\\CLSID"), "{11111111-2222-3333-4444-555555555555}");
    EXPECT_EQ(r.GetValue(std::string(kClassKey) + "\\InprocServer32"), "/opt/it's/thing.so");
    EXPECT_EQ(r.GetValue(std::string(kClassKey) + "\\InprocServer32", "ThreadingModel"), "Apartment");
    EXPECT_TRUE(r.KeyExists(std::string(kClassKey) +
                            "\\Implemented Categories\\{7DD95801-9882-11CF-9FA9-00AA006C42C4}"));
    // ForceRemove cleared the old subtree before writing.
    EXPECT_FALSE(r.KeyExists(std::string(kClassKey) + "\\Stale"));
    // A `val` under a NoRemove key overwrites the existing value.
    EXPECT_EQ(r.GetValue("CLSID", "Shared"), "x");

    // A foreign subkey under the plain ProgID key keeps that key alive (only the script's part goes).
    r.SetValue("My.Thing.1\\Foreign", "", "keep");
    // Unregister mode; no substitutions are needed to remove keys.
    ASSERT_EQ(ApplyRegistryScript(kScript, {}, false, r), S_OK);
    EXPECT_FALSE(r.KeyExists(kClassKey));
    EXPECT_TRUE(r.KeyExists("CLSID"));
    // The value named in the script is removed, even though someone else had set it.
    EXPECT_FALSE(r.GetValue("CLSID", "Shared"));
    EXPECT_EQ(r.GetValue("CLSID\\{99999999-0000-0000-0000-000000000000}"), "other");
    EXPECT_TRUE(r.KeyExists("My.Thing.1\\Foreign"));
    EXPECT_FALSE(r.KeyExists("My.Thing.1\\CLSID"));
    // The ProgID key survives only because of "Foreign"; its default value goes.
    EXPECT_FALSE(r.GetValue("My.Thing.1"));

    // Again: nothing left to remove, nothing else touched.
    const std::string before = r.Serialize();
    ASSERT_EQ(ApplyRegistryScript(kScript, {}, false, r), S_OK);
    EXPECT_EQ(r.Serialize(), before);
}

TEST(ComRegistrar, ScriptsThatDoNotParseChangeNothing) {
    // Rejected in turn: a root other than HKCR, an unclosed quote, an unknown type letter, `val`
    // without a name, an extra brace, a missing brace, a backslash in a key name, and ForceRemove
    // without a key.
    const char* bad[] = {
        "HKLM { Key = s 'v' }",
        "HKCR { Key = s 'unterminated }",
        "HKCR { Key = x 'v' }",
        "HKCR { Key { val = s 'v' } }",
        "HKCR { Key }}",
        "HKCR { Key",
        "HKCR { Key\\Sub = s 'v' }",
        "HKCR { ForceRemove }",
    };
    for (const char* script : bad) {
        Registry r;
        r.SetValue("Existing", "", "v");
        const std::string before = r.Serialize();
        // Even "HKCR { Key }}", which is valid up to the extra brace, must create nothing.
        EXPECT_EQ(ApplyRegistryScript(script, {}, true, r), E_INVALIDARG) << script;
        EXPECT_EQ(r.Serialize(), before) << script;
    }
}

TEST(ComRegistrar, UpdatesTheFileInOneStep) {
    QTemporaryDir dir;
    const std::string path = QDir(dir.path()).filePath("classes.reg").toStdString();
    // Lock, apply and commit happen in a single call, with the file as the registry.
    ASSERT_EQ(UpdateRegistryFromScript(kScript, {{"MODULE", "/m.so"}}, true, path), S_OK);
    std::optional<Registry> r = ReadRegistry(path);
    ASSERT_TRUE(r);
    EXPECT_EQ(r->GetValue(std::string(kClassKey) + "\\InprocServer32"), "/m.so");
    std::ofstream(path) << "garbage";
    // On a corrupt file the call fails, and the file keeps its bytes.
    EXPECT_NE(UpdateRegistryFromScript(kScript, {}, false, path), S_OK);
    EXPECT_EQ(ReadFile(path), "garbage");
}
