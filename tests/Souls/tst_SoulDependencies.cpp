/*
 * Checks the core pieces the souls code relies on, one Qt Test slot each, run through DZ_TEST. The
 * first slot checks the data folders derived from the environment and home folder. The second
 * checks that ProfileStore reads its file without creating or rewriting it. The third checks that
 * the keychain returns an empty string for a stored empty value but std::nullopt for an absent
 * item. The last checks the fixed list of built-in agents and their display titles. The slots
 * share no state beyond the files and keyring items they touch.
 */
#include "support/TestMain.h"

#include "Core/AppPaths.h"
#include "Core/KeychainHelper.h"
#include "Core/ProfileStore.h"
#include "Core/StandardAgents.h"
#include "Platform/SecretService.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTest>

// What the souls rely on from the core records: folders, a profile store that
// only reads, keys that tell missing from empty, and the built-in cast.
class SoulDependenciesTest : public QObject
{
    Q_OBJECT
private slots:
    void folders()
    {
        // The app support folder sits directly under XDG_DATA_HOME, so the environment decides
        // where every later file in these tests lands.
        QCOMPARE(AppPaths::appSupport(), qEnvironmentVariable("XDG_DATA_HOME") + "/RodozizUvezir");
        const QString learning = QDir::homePath() + "/.claude/data/lora-train/learning";
        QCOMPARE(AppPaths::learningDir(), learning);
        // Only the path is computed; asking for it must not create the folder on disk.
        QVERIFY(!QFileInfo::exists(learning));
    }

    void profileStoreOnlyReads()
    {
        // Starting with no profile file makes the first store see nothing, and the scoped block
        // checks that neither building nor destroying the store creates the file.
        QFile::remove(ProfileStore::profilePath());
        {
            ProfileStore store;
            QVERIFY(!store.profile());
        }
        QVERIFY(!QFileInfo::exists(ProfileStore::profilePath()));

        QDir().mkpath(AppPaths::appSupport());
        QFile file(ProfileStore::profilePath());
        QVERIFY(file.open(QIODevice::WriteOnly));
        // A file that is not JSON must read as no profile, and the store must leave its bytes
        // exactly as written.
        file.write("not json");
        file.close();
        ProfileStore store;
        QVERIFY(!store.profile());
        QVERIFY(file.open(QIODevice::ReadOnly));
        QCOMPARE(file.readAll(), QByteArray("not json"));
    }

    // Needs the keyring of the test command (dbus-run-session + with-keyring).
    void keychainTellsMissingFromEmpty()
    {
        if (!SecretService::isRunning())
            QSKIP("needs a Secret Service on the session bus (run under scripts/with-keyring)");
        const QString empty = QStringLiteral("souls.test-empty");
        const QString missing = QStringLiteral("souls.test-missing");
        // Removes any leftover item so the missing key is absent whatever earlier runs left
        // behind.
        KeychainHelper::deleteItem(missing);
        // The value comes first and the key second; an empty string is stored as a real item, and
        // a false return means nothing accepted the write.
        QVERIFY2(KeychainHelper::set(QString(), empty), "no unlocked keyring");
        QCOMPARE(KeychainHelper::get(empty), std::optional<QString>(QString()));
        QCOMPARE(KeychainHelper::get(missing), std::nullopt);
        // Deletes the stored item so the next run starts from the same state.
        QVERIFY(KeychainHelper::deleteItem(empty));
    }

    void builtInCast()
    {
        const QStringList seven = {"overlord", "zoruviz-claude", "companion", "designer", "o", "videdi", "lex"};
        QCOMPARE(StandardAgents::publicIDs(), seven);
        QStringList cast;
        // fallbackBundled must give the same ids in the same order as publicIDs, each with
        // charter, snippet and backing model left empty.
        for (const Agent &agent : StandardAgents::fallbackBundled()) {
            cast << agent.id;
            QVERIFY(!agent.charter && !agent.charterSnippet && !agent.backingModel);
        }
        QCOMPARE(cast, seven);
        QCOMPARE(StandardAgents::displayTitle("overlord"), std::optional<QString>("M"));
        QCOMPARE(StandardAgents::displayTitle("reviewer"), std::optional<QString>("Reviewer"));
        // Lookup is case-sensitive: the capitalised id has no title even though the lowercase one
        // is built in.
        QCOMPARE(StandardAgents::displayTitle("Designer"), std::nullopt);
    }
};

DZ_TEST(SoulDependenciesTest)
#include "tst_SoulDependencies.moc"
