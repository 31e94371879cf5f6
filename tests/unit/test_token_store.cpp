// The session token against the real secret service (the suite runs inside a throw-away
// gnome-keyring session). Restarts and an unreachable store are separate processes: this
// executable re-runs itself as a child that opens the database and prints what it loads.

#include "db/credential_store.h"
#include "db/local_db.h"
#include "temp_dir.h"

#include <QCoreApplication>
#include <QDirIterator>
#include <QFile>
#include <QProcess>

#include <gtest/gtest.h>

#include <cstring>
#include <iostream>

using brewnest::LocalDB;
using brewnest::testing::TempDir;

namespace {

// Passed first by run_as_child and tested in main() before GoogleTest reads the arguments, so a
// child never starts the suite again.
constexpr const char *CHILD_FLAG = "--token-child";
// Stands for an empty optional in the child's output. A stored empty string would print a bare
// newline instead, so the two can be told apart.
constexpr const char *NO_TOKEN = "(none)";

// Child: `--token-child DB_PATH op...` with op = load | clear | save:TOKEN; one line per load.
int run_child(int argc, char **argv)
{
    // One LocalDB serves all the ops in order, so a load after a save may be answered from this
    // process's memory. main() has checked that argv[2] exists.
    LocalDB db(argv[2]);
    for (int i = 3; i < argc; ++i) {
        const std::string op = argv[i];
        // Only load prints, so the number of output lines equals the number of loads. The save
        // test matches the prefix at position 0 and drops its five characters:
        // "save:offline-secret-1" stores "offline-secret-1".
        if (op == "load")
            std::cout << db.load_session_token().value_or(NO_TOKEN) << "\n";
        else if (op == "clear")
            db.clear_session_token();
        else if (op.rfind("save:", 0) == 0)
            db.save_session_token(op.substr(5));
    }
    return 0;
}

struct ChildRun {
    // Keeps -1 unless the child exits normally, so a failed start, a timeout and a crash all
    // differ from run_child's 0.
    int exit_code = -1;
    std::string out;
};

ChildRun run_as_child(const std::string &db_path, const QStringList &ops,
    const QProcessEnvironment &env = QProcessEnvironment::systemEnvironment())
{
    QProcess child;
    child.setProcessEnvironment(env);
    // The child's stderr goes straight to the test's own, because the tests compare `out` exactly
    // and a stray warning would break them.
    child.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    child.start(QCoreApplication::applicationFilePath(),
        QStringList { QString::fromLatin1(CHILD_FLAG), QString::fromStdString(db_path) } + ops);
    ChildRun run;
    // Waits at most 60 seconds. On failure `out` stays empty, and the QProcess destructor kills a
    // child that is still running.
    if (!child.waitForFinished(60000))
        return run;
    // exitCode() means nothing after a crash, hence the check of exitStatus() first.
    run.exit_code = child.exitStatus() == QProcess::NormalExit ? child.exitCode() : -1;
    run.out = child.readAllStandardOutput().toStdString();
    return run;
}

// A process whose session bus leads nowhere and whose home is a scratch folder, so any file
// written as a fallback would show up there.
QProcessEnvironment without_credential_store(const TempDir &home)
{
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("DBUS_SESSION_BUS_ADDRESS"),
        QStringLiteral("unix:path=/nonexistent/tillowave-test-bus"));
    const QString root = QString::fromStdString(home.path());
    env.insert(QStringLiteral("HOME"), root);
    // The XDG folders take precedence over HOME. If they were inherited, a fallback file could
    // land outside `home`, where files_holding() would not look.
    env.insert(QStringLiteral("XDG_CONFIG_HOME"), root + QStringLiteral("/config"));
    env.insert(QStringLiteral("XDG_DATA_HOME"), root + QStringLiteral("/data"));
    env.insert(QStringLiteral("XDG_CACHE_HOME"), root + QStringLiteral("/cache"));
    return env;
}

// Every file under `folder` (database, journal, fallback settings) whose bytes hold `secret`.
QStringList files_holding(const std::string &folder, const std::string &secret)
{
    QStringList found;
    // Hidden entries are included because settings often sit in dot files or dot folders, which
    // the iterator would otherwise pass over.
    QDirIterator it(QString::fromStdString(folder), QDir::Files | QDir::Hidden, QDirIterator::Subdirectories);
    while (it.hasNext()) {
        QFile file(it.next());
        if (file.open(QIODevice::ReadOnly) && file.readAll().contains(QByteArray::fromStdString(secret)))
            found << file.fileName();
    }
    return found;
}

// Credential entries live outside dir_, so deleting the scratch folder would not remove them.
// Tests therefore take their paths from db_path(), which records each one, and TearDown() reopens
// them to clear the session. It runs after the test body's own LocalDB objects are gone and while
// dir_ still exists.
class TokenStore : public ::testing::Test {
protected:
    void TearDown() override
    {
        // Leave no entries behind in the credential store.
        for (const auto &path : opened_)
            LocalDB(path).clear_session_token();
    }
    std::string db_path(const std::string &name)
    {
        opened_.push_back(dir_.file(name));
        return opened_.back();
    }

    TempDir dir_;
    std::vector<std::string> opened_;
};

TEST_F(TokenStore, FreshDatabaseHasNoToken)
{
    LocalDB db(db_path("fresh.db"));
    EXPECT_EQ(db.load_session_token(), std::nullopt);
}

TEST_F(TokenStore, SavedTokenOutlivesTheProcessAndNeverLandsInTheFile)
{
    const std::string path = db_path("shop.db");
    LocalDB db(path);
    // Two saves in a row: the load below must give the second, so saving replaces and does not
    // add.
    db.save_session_token("first-bearer-token");
    db.save_session_token("bearer-7f3a9c");
    EXPECT_EQ(db.load_session_token(), "bearer-7f3a9c");
    // nullopt means the setting was never created, unlike the "" left behind when a legacy token
    // is moved.
    EXPECT_EQ(db.get_setting("token"), std::nullopt);

    // The child starts with empty memory, so what it prints must have been kept outside this
    // process.
    const ChildRun restart = run_as_child(path, { QStringLiteral("load") });
    EXPECT_EQ(restart.exit_code, 0);
    EXPECT_EQ(restart.out, "bearer-7f3a9c\n");
    EXPECT_TRUE(files_holding(dir_.path(), "bearer-7f3a9c").isEmpty());

    db.clear_session_token();
    EXPECT_EQ(db.load_session_token(), std::nullopt);
    // Asks a new process too, since the load above could pass by forgetting only the copy in
    // memory.
    EXPECT_EQ(run_as_child(path, { QStringLiteral("load") }).out, std::string(NO_TOKEN) + "\n");
}

TEST_F(TokenStore, LegacyClearTextTokenMovesOnce)
{
    const std::string path = db_path("old.db");
    LocalDB db(path);
    db.set_setting("token", "legacy-token-42");

    // The load itself does the move: it returns the old token and blanks the setting, so the
    // setting is checked only afterwards.
    EXPECT_EQ(db.load_session_token(), "legacy-token-42");
    EXPECT_EQ(db.get_setting("token"), "");
    EXPECT_EQ(db.load_session_token(), "legacy-token-42");
    // The second start finds it in the credential store, not in the blanked setting.
    EXPECT_EQ(run_as_child(path, { QStringLiteral("load") }).out, "legacy-token-42\n");

    db.clear_session_token();
    // The blank setting must count as no token, or this load would return "" in place of nullopt.
    EXPECT_EQ(db.load_session_token(), std::nullopt);
    EXPECT_EQ(db.get_setting("token"), "");
}

TEST_F(TokenStore, EachDatabaseFileHasItsOwnSession)
{
    // Both files have the same name, so a session has to be told apart by its folder as well.
    LocalDB first(db_path("a/brewnest.db"));
    LocalDB second(db_path("b/brewnest.db"));
    EXPECT_EQ(second.load_session_token(), std::nullopt);
    first.save_session_token("token-of-a");
    second.save_session_token("token-of-b");
    EXPECT_EQ(first.load_session_token(), "token-of-a");
    EXPECT_EQ(second.load_session_token(), "token-of-b");

    first.clear_session_token();
    EXPECT_EQ(first.load_session_token(), std::nullopt);
    EXPECT_EQ(second.load_session_token(), "token-of-b");
    // The same file reached through another spelling of its path is the same session.
    EXPECT_EQ(LocalDB(dir_.file("a/../b/brewnest.db")).load_session_token(), "token-of-b");
}

TEST_F(TokenStore, UnreachableStoreKeepsTheTokenInMemoryOnly)
{
    const std::string path = db_path("offline.db");
    TempDir home;
    const QProcessEnvironment offline = without_credential_store(home);

    // Three ops give two lines, as save prints nothing. The second load shows that the token is
    // still usable within the process that saved it.
    const ChildRun run = run_as_child(path,
        { QStringLiteral("load"), QStringLiteral("save:offline-secret-1"), QStringLiteral("load") }, offline);
    EXPECT_EQ(run.exit_code, 0);
    EXPECT_EQ(run.out, std::string(NO_TOKEN) + "\noffline-secret-1\n");

    EXPECT_EQ(run_as_child(path, { QStringLiteral("load") }, offline).out, std::string(NO_TOKEN) + "\n");
    EXPECT_TRUE(files_holding(dir_.path(), "offline-secret-1").isEmpty());
    EXPECT_TRUE(files_holding(home.path(), "offline-secret-1").isEmpty());
    // Back in the normal environment, this shows that nothing reached the real store either.
    EXPECT_EQ(LocalDB(path).load_session_token(), std::nullopt);
}

TEST_F(TokenStore, UnreachableStoreStillTakesTheLegacyTokenOutOfTheFile)
{
    const std::string path = db_path("old-offline.db");
    // The temporary LocalDB is destroyed at the end of this statement, before the child opens the
    // same file.
    LocalDB(path).set_setting("token", "legacy-offline-9");
    TempDir home;
    const QProcessEnvironment offline = without_credential_store(home);

    // The first load takes the token out of the setting. The second finds that setting blank and
    // answers from memory, so a later child prints NO_TOKEN.
    EXPECT_EQ(run_as_child(path, { QStringLiteral("load"), QStringLiteral("load") }, offline).out,
        "legacy-offline-9\nlegacy-offline-9\n");
    EXPECT_EQ(LocalDB(path).get_setting("token"), "");
    EXPECT_EQ(run_as_child(path, { QStringLiteral("load") }, offline).out, std::string(NO_TOKEN) + "\n");
    EXPECT_TRUE(files_holding(home.path(), "legacy-offline-9").isEmpty());
}

// A store that is there but takes nothing: every write is refused.
class RefusingStore final : public brewnest::CredentialStore {
public:
    // Reports Missing and leaves the output string alone, so a token that loads with this store in
    // place must come from elsewhere.
    Read read(const std::string &, std::string &) override { return Read::Missing; }
    bool write(const std::string &entry, const std::string &) override
    {
        refused.push_back(entry);
        return false;
    }
    void remove(const std::string &) override { ++removals; }

    std::vector<std::string> refused;
    int removals = 0;
};

TEST_F(TokenStore, RefusedWriteKeepsTheTokenForThisProcessOnly)
{
    // Declared before `db`, so it is destroyed after it; LocalDB is handed only its address.
    RefusingStore store;
    const std::string path = db_path("refusing.db");
    LocalDB db(path, nullptr, &store);
    db.save_session_token("refused-secret-3");
    // ASSERT stops the test here, because the next line indexes refused[0].
    ASSERT_EQ(store.refused.size(), 1u);
    EXPECT_NE(store.refused[0].find("refusing.db"), std::string::npos) << "the entry names the file";
    EXPECT_EQ(db.load_session_token(), "refused-secret-3");
    // A second LocalDB gets the token although read() says Missing, so the copy in memory outlives
    // the object that saved it and is shared within the process.
    EXPECT_EQ(LocalDB(path, nullptr, &store).load_session_token(), "refused-secret-3");
    EXPECT_TRUE(files_holding(dir_.path(), "refused-secret-3").isEmpty());

    db.clear_session_token();
    // Clearing calls remove() even though the write was refused.
    EXPECT_EQ(store.removals, 1);
    EXPECT_EQ(db.load_session_token(), std::nullopt);
}

} // namespace

int main(int argc, char **argv)
{
    // Must exist before any test runs, since run_as_child asks it for the path of this executable.
    QCoreApplication app(argc, argv);
    if (argc >= 3 && std::strcmp(argv[1], CHILD_FLAG) == 0)
        return run_child(argc, argv);
    ::testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
