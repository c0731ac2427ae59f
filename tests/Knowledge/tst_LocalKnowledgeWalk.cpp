#include "FolderFixtures.h"

#include "support/TestMain.h"

#include "Knowledge/LocalKnowledgeWalk.h"

#include <QElapsedTimer>
#include <QScopeGuard>
#include <QTest>

#include <sys/stat.h>
#include <unistd.h>

using namespace LocalKnowledgeWalk;

namespace {

QList<QFileInfo> infos(const FolderFixture &tree, const QString &folder)
{
    return areaFiles(tree.path(folder));
}

} // namespace

// Which folders are areas, which files are read, and what reaches the model.
class LocalKnowledgeWalkTest : public QObject
{
    Q_OBJECT

private slots:
    void deniedNames_data()
    {
        QTest::addColumn<QString>("name");
        QTest::addColumn<bool>("denied");
        for (const char *name : {"team-tokens.csv", "Passwords.txt", ".env.local", "server.PEM", "id_ed25519.pub",
                                 "Keychain", "SAFARI", "tmp", "Mail", "private-notes", "vault.kdbx", "id_rsa",
                                 "node_modules", "cert.p12"})
            QTest::newRow(name) << QString::fromUtf8(name) << true;
        for (const char *name : {"notes.md", "plan.txt", "Documents", "keys-of-life.md", "environment.md"})
            QTest::newRow(name) << QString::fromUtf8(name) << false;
    }
    void deniedNames()
    {
        QFETCH(QString, name);
        QFETCH(bool, denied);
        QCOMPARE(isDenied(name), denied);
    }

    void deniedRootsYieldNoAreas_data()
    {
        QTest::addColumn<QString>("root");
        QTest::newRow("config") << ".config";
        QTest::newRow("Library") << "Library";
        QTest::newRow("my-secrets") << "my-secrets";
    }
    void deniedRootsYieldNoAreas()
    {
        QFETCH(QString, root);
        FolderFixture tree(QStringLiteral("walk-") + root);
        tree.folder(root);
        const QString denied = tree.path(root);
        for (int i = 0; i < 8; ++i)
            writeFile(denied + QStringLiteral("/n%1.md").arg(i), "text");
        writeFile(denied + QStringLiteral("/inner/a.md"), "a");
        writeFile(denied + QStringLiteral("/inner/b.md"), "b");
        QVERIFY(selectAreas(denied, 20).isEmpty());
    }

    // A folder is an area with two files; the root counts too, and the walk
    // reaches two levels below it and no deeper.
    void depthAndFileCountDecideCandidates()
    {
        FolderFixture tree(QStringLiteral("depth"));
        tree.files({}, {"alone.md"});
        tree.files("a", {"1.md", "2.md"});
        tree.files("a/b", {"1.md", "2.md"});
        tree.files("a/b/c", {"1.md", "2.md"});
        tree.files("keys", {"id_rsa", "notes.md"});
        const QStringList candidates = collectCandidates(tree.root(), 20);
        QCOMPARE(candidates, (QStringList{tree.path("a"), tree.path("a/b"), tree.path("keys")}));
        // Two entries made it a candidate, but only one file survives the deny rule.
        QVERIFY(!digest(tree.path("keys"), AppPaths::home()));
        QVERIFY(digest(tree.path("a"), AppPaths::home()));
    }

    // Collection stops at 3 × maxFolders; selection is newest first and keeps
    // the collection order for equal times.
    void candidateCapAndNewestFirst()
    {
        FolderFixture tree(QStringLiteral("cap"));
        for (int i = 1; i <= 8; ++i) {
            tree.files(QStringLiteral("d%1").arg(i), {"1.md", "2.md"});
            tree.touch(QStringLiteral("d%1").arg(i), 100);
        }
        tree.touch("d2", 200);
        tree.touch("d5", 300);
        tree.touch("d8", 900); // the newest, but met after the cap
        QCOMPARE(collectCandidates(tree.root(), 2).size(), 6);
        QVERIFY(!collectCandidates(tree.root(), 2).contains(tree.path("d8")));
        QCOMPARE(selectAreas(tree.root(), 2), (QStringList{tree.path("d5"), tree.path("d2")}));
        QCOMPARE(selectAreas(tree.root(), 20).mid(1, 4),
                 (QStringList{tree.path("d5"), tree.path("d2"), tree.path("d1"), tree.path("d3")}));
        QVERIFY(selectAreas(tree.root(), 0).isEmpty());
    }

    void symbolicLinksAreNeitherFoldersNorFiles()
    {
        FolderFixture outside(QStringLiteral(".ssh-like"));
        outside.files({}, {"key-one.md", "key-two.md"}, "ssh-rsa AAAA");
        FolderFixture tree(QStringLiteral("links"));
        tree.files("area", {"a.md", "b.md"}, "plain words");
        tree.link("area/notes.md", outside.path("key-one.md"));
        tree.link("notes", outside.root());
        tree.link("area/inner", outside.root());
        QCOMPARE(collectCandidates(tree.root(), 20), QStringList{tree.path("area")});
        const auto area = digest(tree.path("area"), AppPaths::home());
        QVERIFY(area);
        QCOMPARE(area->fileCount, 2);
        QCOMPARE(area->extSummary, QStringLiteral("md×2"));
        QVERIFY(!area->heads.contains(QLatin1String("ssh-rsa")));
        QVERIFY(!area->heads.contains(QLatin1String("notes.md")));
    }

    // A pipe named like a note counts as a file but is never opened.
    void aNamedPipeDoesNotStallTheWalk()
    {
        FolderFixture tree(QStringLiteral("pipe"));
        tree.files("area", {"a.md", "b.md"});
        QCOMPARE(::mkfifo(QFile::encodeName(tree.path("area/notes.md")).constData(), 0600), 0);
        QElapsedTimer timer;
        timer.start();
        const auto area = digest(tree.path("area"), AppPaths::home());
        QVERIFY(timer.elapsed() < 5000);
        QVERIFY(area);
        QCOMPARE(area->fileCount, 3);
        QVERIFY(!area->heads.contains(QLatin1String("notes.md")));
    }

    void excerptSizeLimit()
    {
        FolderFixture tree(QStringLiteral("size"));
        tree.files({}, {"fits.md"}, QByteArray(63999, 'a'));
        tree.files({}, {"large.md"}, QByteArray(64000, 'b'));
        const QString heads = readKeyHeads(infos(tree, {}));
        QVERIFY(heads.startsWith(QLatin1String("--- fits.md ---\naaa")));
        QVERIFY(!heads.contains(QLatin1String("large.md")));
    }

    void secretBearingFilesGiveNoExcerpt_data()
    {
        QTest::addColumn<QByteArray>("text");
        QTest::newRow("api-key") << QByteArray("set the api-key here");
        QTest::newRow("API_KEY") << QByteArray("API_KEY=1");
        QTest::newRow("password") << QByteArray("the PASSWORD is long");
        QTest::newRow("secret") << QByteArray("a Secret plan");
        QTest::newRow("dsa") << QByteArray("-----BEGIN DSA PRIVATE KEY-----\nMIIB");
        QTest::newRow("encrypted") << QByteArray("-----BEGIN ENCRYPTED PRIVATE KEY-----");
        QTest::newRow("pgp") << QByteArray("-----BEGIN PGP PRIVATE KEY BLOCK-----");
        QTest::newRow("rsa") << QByteArray("-----BEGIN RSA PUBLIC KEY-----");
        QTest::newRow("openai") << QByteArray("key sk-abcdefghijABCDEFGHIJ1234 end");
        QTest::newRow("aws") << QByteArray("id AKIAABCDEFGHIJKLMNOP end");
        QTest::newRow("invalid UTF-8") << QByteArray("caf\xe9 notes");
    }
    void secretBearingFilesGiveNoExcerpt()
    {
        QFETCH(QByteArray, text);
        FolderFixture tree(QStringLiteral("leaky"));
        tree.files({}, {"keys.md"}, text);
        tree.files({}, {"plain.md"}, "nothing to hide");
        const QList<QFileInfo> files = infos(tree, {});
        QCOMPARE(readKeyHeads(files), QStringLiteral("--- plain.md ---\nnothing to hide"));
        const auto area = digest(tree.root(), AppPaths::home());
        QCOMPARE(area->fileCount, 2);
        QCOMPARE(area->extSummary, QStringLiteral("md×2"));
    }

    // Each kind of secret: a line that drops its whole file, and a near
    // miss that leaves the file's excerpt in.
    void secretFilterCases_data()
    {
        QTest::addColumn<QByteArray>("secret");
        QTest::addColumn<QByteArray>("nearMiss");
        const QByteArray letters = QByteArray("abcdefghijklmnopqrstuvwxyzABCDEFGHIJ");
        QTest::newRow("GitHub token") << "clone with ghp_" + letters + " then" << QByteArray("ghp_short is a prefix");
        QTest::newRow("GitHub fine-grained token")
            << QByteArray("github_pat_11ABCDEFG0123456789_abcdefghij") << QByteArray("github_pat_ starts them");
        QTest::newRow("GitHub app token") << "ghs_" + letters << QByteArray("ghs is short for nothing");
        QTest::newRow("Slack token") << QByteArray("bot xoxb-123456789012-abcdefghij") << QByteArray("xoxo-hugs and kisses");
        QTest::newRow("bearer header")
            << QByteArray("Authorization: Bearer eyJhbGciOiJIUzI1NiJ9.e30.abc")
            << QByteArray("the Authorization header carries a bearer credential");
        QTest::newRow("JSON token value") << QByteArray(R"({"access_token": "abc123"})")
                                          << QByteArray(R"({"max_tokens": 512})");
        QTest::newRow("JSON tokens value") << QByteArray(R"({"authTokens": "x"})")
                                           << QByteArray(R"({"tokenizer": "bpe"})");
        QTest::newRow("JSON api key value") << QByteArray(R"({"apiKey": "abc"})") << QByteArray(R"({"apiVersion": "2"})");
        QTest::newRow("JSON password value") << QByteArray(R"({"db_passwd": "hunter2"})")
                                             << QByteArray(R"({"passage": "of time"})");
        QTest::newRow("KEY=value with PASS") << QByteArray("DB_PASS=hunter2") << QByteArray("keyboard=us");
        QTest::newRow("KEY=value with TOKEN") << QByteArray("export GITHUB_TOKEN=abc")
                                              << QByteArray("GITHUB_TOKEN is read from the environment");
        QTest::newRow("KEY=value with KEY") << QByteArray("  STRIPE_KEY = sk_live") << QByteArray("STRIPE_KEY=");
        QTest::newRow("KEY=value with SECRET") << QByteArray("JWT_SECRET=abc") << QByteArray("jwt_s=abc");
        QTest::newRow("AWS access key") << QByteArray("AKIAIOSFODNN7EXAMPLE") << QByteArray("AKIA123");
        QTest::newRow("AWS temporary key") << QByteArray("ASIAIOSFODNN7EXAMPLE") << QByteArray("asia trip notes");
        QTest::newRow("private key block") << QByteArray("-----BEGIN OPENSSH PRIVATE KEY-----")
                                           << QByteArray("-----BEGIN CERTIFICATE-----");
        QTest::newRow("OpenAI key") << QByteArray("sk-abcdefghijABCDEFGHIJ1234") << QByteArray("sk-short");
        QTest::newRow("OpenAI project key") << QByteArray("sk-proj-abcdefghij_ABCDEFGHIJ-1234")
                                            << QByteArray("task-project-planning");
    }
    void secretFilterCases()
    {
        QFETCH(QByteArray, secret);
        QFETCH(QByteArray, nearMiss);
        FolderFixture tree(QStringLiteral("filter"));
        tree.files({}, {"notes.md"}, "line one\n" + secret + "\nline three");
        tree.files({}, {"plain.md"}, "line one\n" + nearMiss + "\nline three");
        QCOMPARE(readKeyHeads(infos(tree, {})), "--- plain.md ---\nline one\n" + QString::fromUtf8(nearMiss)
                                                     + "\nline three");
        QVERIFY(holdsSecret(QString::fromUtf8(secret)));
        QVERIFY(!holdsSecret(QString::fromUtf8(nearMiss)));
    }

    // An area whose own path looks like a secret is not described at all.
    void anAreaNamedLikeASecretIsLeftOut()
    {
        FolderFixture tree(QStringLiteral("work"));
        tree.files(QStringLiteral("api-keys"), {"a.md", "b.md"}, "x");
        tree.files(QStringLiteral("api-docs"), {"a.md", "b.md"}, "x");
        QVERIFY(!digest(tree.path(QStringLiteral("api-keys")), AppPaths::home()));
        QVERIFY(digest(tree.path(QStringLiteral("api-docs")), AppPaths::home()));
    }

    void harmlessLookalikesPass()
    {
        const QRegularExpression secrets = secretPattern();
        for (const char *text : {"sk-short", "AKIA123", "BEGIN CERTIFICATE", "the key of the api"})
            QVERIFY2(!secrets.match(QString::fromUtf8(text)).hasMatch(), text);
    }

    // Four free picks, hinted files up to six; a skipped pick stays lost.
    void pickingKeyFiles()
    {
        FolderFixture tree(QStringLiteral("picks"));
        QStringList plain;
        for (int i = 1; i <= 6; ++i)
            plain << QStringLiteral("A%1.txt").arg(i);
        tree.files({}, plain);
        tree.files({}, {"README.md"}, "read me first");
        tree.files({}, {"S1.txt", "S2.txt", "S3.txt"});
        tree.files({}, {"README"}, "no extension");
        QString heads = readKeyHeads(infos(tree, {}));
        QCOMPARE(heads.count(QLatin1String("--- ")), 5);
        QVERIFY(heads.contains(QLatin1String("--- A4.txt ---")));
        QVERIFY(!heads.contains(QLatin1String("--- A5.txt ---")));
        QVERIFY(heads.contains(QLatin1String("--- README.md ---\nread me first")));
        QVERIFY(!heads.contains(QLatin1String("no extension")));
        QCOMPARE(extensionSummary(infos(tree, {})), QStringLiteral("txt×9, (none)×1, md×1"));

        // A secret in a free pick costs that pick: nothing takes its place.
        tree.files({}, {"A2.txt"}, "password=1");
        heads = readKeyHeads(infos(tree, {}));
        QVERIFY(!heads.contains(QLatin1String("A2.txt")));
        QVERIFY(!heads.contains(QLatin1String("A5.txt")));
        QCOMPARE(heads.count(QLatin1String("--- ")), 4);
    }

    void excerptFormat()
    {
        FolderFixture tree(QStringLiteral("excerpt"));
        QString emoji;
        for (int i = 0; i < 1801; ++i)
            emoji += QStringLiteral("😀");
        tree.files({}, {"notes.md"}, emoji.toUtf8());
        tree.files({}, {"plan.txt"}, "ship it");
        const QString heads = readKeyHeads(infos(tree, {}));
        QString expectedEmoji;
        for (int i = 0; i < 1800; ++i)
            expectedEmoji += QStringLiteral("😀");
        QCOMPARE(heads, QStringLiteral("--- notes.md ---\n") + expectedEmoji
                            + QStringLiteral("\n\n--- plan.txt ---\nship it"));
    }

    void extensionSummaryKeepsSix()
    {
        FolderFixture tree(QStringLiteral("exts"));
        tree.files({}, {"1.md", "2.md", "3.MD", "a.txt", "b.txt", "c.py", "d.go", "e.rs", "f.c", "g.h"});
        QCOMPARE(extensionSummary(infos(tree, {})), QStringLiteral("md×3, txt×2, py×1, go×1, rs×1, c×1"));
    }

    void slugs_data()
    {
        QTest::addColumn<QString>("rel");
        QTest::addColumn<QString>("slug");
        QTest::newRow("words") << "~/Documents/Work Notes" << "documents-work-notes";
        QTest::newRow("underscores") << "~/a__b" << "a-b";
        QTest::newRow("trailing dot") << "~/notes." << "notes-";
        QTest::newRow("capitals") << "~/Work Notes" << "work-notes";
        QTest::newRow("underscore") << "~/work_notes" << "work-notes";
        QTest::newRow("accent") << "~/Café & Co" << "café-co";
        QTest::newRow("absolute") << "/srv/data" << "srv-data";
        QTest::newRow("line break") << "~/a\nb\"c" << "abc";
        QTest::newRow("long") << QStringLiteral("~/") + QString(80, QLatin1Char('x')) << QString(60, QLatin1Char('x'));
    }
    void slugs()
    {
        QFETCH(QString, rel);
        QFETCH(QString, slug);
        QCOMPARE(slugify(rel), slug);
    }

    void relativePaths()
    {
        QCOMPARE(rel(QStringLiteral("/home/ann/Documents/Notes"), QStringLiteral("/home/ann")),
                 QStringLiteral("~/Documents/Notes"));
        QCOMPARE(rel(QStringLiteral("/home/ann"), QStringLiteral("/home/ann")), QStringLiteral("~"));
        QCOMPARE(rel(QStringLiteral("/srv/home/ann/x"), QStringLiteral("/home/ann")),
                 QStringLiteral("/srv/home/ann/x"));
        QCOMPARE(rel(QStringLiteral("/home/anna/x"), QStringLiteral("/home/ann")), QStringLiteral("/home/anna/x"));
    }

    // Odd names and a very full folder: bounded work, no crash.
    void badInput()
    {
        FolderFixture tree(QStringLiteral("bad"));
        tree.files(QStringLiteral("quote\"and\nbreak"), {"a.md", "b\nc.md"});
        const QByteArray rawName = QFile::encodeName(tree.root()) + "/raw-\xff\xfe";
        // Qt cannot name this folder to remove it, so the test does.
        const auto removeRaw = qScopeGuard([rawName] {
            ::rmdir((rawName + "/inner").constData());
            ::rmdir(rawName.constData());
        });
        QCOMPARE(::mkdir(rawName.constData(), 0700), 0);
        QCOMPARE(::mkdir((rawName + "/inner").constData(), 0700), 0);
        for (int i = 0; i < 100000; ++i) {
            QFile file(tree.path(QStringLiteral("full/f%1.txt").arg(i)));
            if (i == 0)
                QDir().mkpath(tree.path("full"));
            QVERIFY(file.open(QIODevice::WriteOnly));
        }
        QElapsedTimer timer;
        timer.start();
        const QStringList areas = selectAreas(tree.root(), 20);
        QCOMPARE(areas.size(), 2);
        for (const QString &area : areas)
            QVERIFY(digest(area, AppPaths::home()));
        QVERIFY2(timer.elapsed() < 60000, qPrintable(QString::number(timer.elapsed())));
        QVERIFY(selectAreas(tree.path("gone"), 20).isEmpty());
    }
};

DZ_TEST(LocalKnowledgeWalkTest)
#include "tst_LocalKnowledgeWalk.moc"
