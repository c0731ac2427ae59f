/*
 * Exercises SourceRegistry against a real UserDefaults file in a temporary directory and the
 * shared NotificationCenter. Each slot builds its own defaults and registry over the same settings
 * file. init deletes that file and zeroes the post counter, so every slot starts from an empty
 * store. One observer, registered in initTestCase, counts the sources-changed posts for the whole
 * run, so each slot reads m_posts as the posts it caused itself. Persistence is proved by building
 * a second registry over the same file after the first has gone out of scope.
 */
#include "support/TestMain.h"

#include "Core/NotificationNames.h"
#include "Knowledge/SourceRegistry.h"
#include "Platform/NotificationCenter.h"
#include "Platform/UserDefaults.h"

#include <QDir>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>
#include <QUrl>

// The connected folders: standardized, kept in order, stored and announced once each.
class SourceRegistryTest : public QObject
{
    Q_OBJECT

    QTemporaryDir m_dir;
    // Number of dazerorSourcesChanged posts seen since the last init; only the observer lambda
    // raises it.
    int m_posts = 0;

    // Every UserDefaults in this class reads and writes this one file, which is how a fresh
    // UserDefaults later in a slot can check what the registry stored.
    QString settingsFile() const { return m_dir.filePath(QStringLiteral("defaults.ini")); }

private slots:
    void init()
    {
        // Without this, roots added in an earlier slot would load into the next slot's registry.
        QFile::remove(settingsFile());
        m_posts = 0;
    }

    void initTestCase()
    {
        // Added once for the whole case rather than per slot, so a single observer counts every
        // post; each post is expected to carry an empty userInfo.
        NotificationCenter::shared().addObserver(NotificationNames::dazerorSourcesChanged, this,
                                                 [this](const QVariantMap &userInfo) {
                                                     QVERIFY(userInfo.isEmpty());
                                                     ++m_posts;
                                                 });
    }

    void firstUseHasNoRoots()
    {
        UserDefaults defaults(settingsFile());
        SourceRegistry registry(defaults, NotificationCenter::shared());
        QVERIFY(registry.roots().isEmpty());
    }

    void aFolderIsAddedOnceHoweverItIsWritten()
    {
        UserDefaults defaults(settingsFile());
        SourceRegistry registry(defaults, NotificationCenter::shared());
        const QString folder = m_dir.filePath(QStringLiteral("x"));
        // Five spellings of one folder are added: twice as written, with "/../x", with "/./" and
        // as a file URL. They must collapse to the one standardized path, with a single post and
        // that plain path stored.
        registry.add(folder);
        registry.add(folder);
        registry.add(folder + QStringLiteral("/../x"));
        registry.add(folder + QStringLiteral("/./"));
        registry.add(QUrl::fromLocalFile(folder).toString());
        QCOMPARE(registry.roots(), QStringList{folder});
        QCOMPARE(m_posts, 1);
        // A separate UserDefaults over the same file reads back what the registry wrote; with one
        // root, the stored value converts straight to the path string.
        QCOMPARE(UserDefaults(settingsFile()).value(SourceRegistry::key).toString(), folder);
    }

    void eachNewFolderIsStoredAndAnnouncedThenSurvivesARelaunch()
    {
        const QString a = m_dir.filePath(QStringLiteral("a"));
        // The comma checks that the stored list keeps b as one entry instead of splitting it in
        // two.
        const QString b = m_dir.filePath(QStringLiteral("b, with a comma"));
        {
            UserDefaults defaults(settingsFile());
            SourceRegistry registry(defaults, NotificationCenter::shared());
            // The spy counts the Qt signal apart from the NotificationCenter posts, so both
            // channels are checked at two.
            QSignalSpy changes(&registry, &SourceRegistry::rootsChanged);
            registry.add(a);
            QCOMPARE(defaults.stringList(SourceRegistry::key), QStringList{a});
            registry.add(b);
            QCOMPARE(defaults.stringList(SourceRegistry::key), (QStringList{a, b}));
            QCOMPARE(m_posts, 2);
            QCOMPARE(changes.size(), 2);
        }
        // The inner scope has ended, so the first defaults and registry are gone; a new pair over
        // the same file must load both roots in their order.
        UserDefaults relaunched(settingsFile());
        SourceRegistry registry(relaunched, NotificationCenter::shared());
        QCOMPARE(registry.roots(), (QStringList{a, b}));
    }

    void storedValuesAreTakenAsTheyAre()
    {
        UserDefaults defaults(settingsFile());
        // A stored value that is not a list of strings yields no roots.
        defaults.setValue(SourceRegistry::key, QVariantMap{{"a", 1}});
        QVERIFY(SourceRegistry(defaults, NotificationCenter::shared()).roots().isEmpty());
        // Loading standardizes "/d/two/../two" to "/d/two" but keeps the duplicate "/d/one", as
        // the comparison below expects.
        defaults.setValue(SourceRegistry::key, QStringList{"/d/one", "/d/one", "/d/two/../two"});
        QCOMPARE(SourceRegistry(defaults, NotificationCenter::shared()).roots(),
                 (QStringList{"/d/one", "/d/one", "/d/two"}));
        // Only add posts; constructing a registry over stored values posts nothing.
        QCOMPARE(m_posts, 0);
    }

    void theNameReachesQml()
    {
        // forQml maps the C++ constant's name to the dotted notification string that QML code
        // receives.
        QCOMPARE(NotificationNames::forQml().value(QStringLiteral("dazerorSourcesChanged")).toString(),
                 QStringLiteral("dazeror.sourcesChanged"));
    }
};

DZ_TEST(SourceRegistryTest)
#include "tst_SourceRegistry.moc"
