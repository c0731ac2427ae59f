/*
 * Checks that folder and file helpers produce owner-only modes by their own doing, not by the
 * process file mask. init clears the umask so any group or other bits a helper leaves would show
 * in the mode, and cleanup puts the saved mask back. fileMode comes from the support header and
 * gives -1 for a path that does not exist. makeFolders returns an empty optional on success and a
 * value on failure.
 */
#include "support/FileAssertions.h"
#include "support/TestMain.h"

#include "Core/AppPaths.h"
#include "Platform/FileModes.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QTest>

#include <sys/stat.h>

// Private folders and files are private from their creation, under the
// loosest file mask a process may have.
class FileModesTest : public QObject
{
    Q_OBJECT
    QTemporaryDir m_dir;
    // Process umask saved by init and restored by cleanup, since umask is process-wide and would
    // leak into later tests.
    mode_t m_mask = 0;

    QString path(const QString &relative) const { return m_dir.filePath(relative); }

private slots:
    // With a mask of 0 nothing is stripped, so a plain QFile comes out 0666 and only explicit
    // modes give 0700 or 0600.
    void init() { m_mask = ::umask(0); }
    void cleanup() { ::umask(m_mask); }

    void missingFoldersAreMadePrivateAndOthersKeepTheirModes()
    {
        QVERIFY(QDir().mkdir(path("shared")));
        QFile::setPermissions(path("shared"), QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner
                                                  | QFileDevice::ReadOther | QFileDevice::ExeOther);
        QVERIFY(!FileModes::makeFolders(path("shared/a/b")));
        // The existing folder keeps its 0705; only folders makeFolders creates are made 0700.
        QCOMPARE(fileMode(path("shared")), 0705);
        QCOMPARE(fileMode(path("shared/a")), 0700);
        QCOMPARE(fileMode(path("shared/a/b")), 0700);

        // A folder of ours alone is made private even when it was there.
        QVERIFY(FileModes::ensurePrivateDir(path("shared")));
        QCOMPARE(fileMode(path("shared")), 0700);

        QVERIFY(QFile(path("file")).open(QIODevice::WriteOnly));
        // A path beneath a regular file cannot be made, so the result holds a value.
        QVERIFY(FileModes::makeFolders(path("file/under")).has_value());
    }

    void aPrivateFileIsEmptiedAndNeverReachedThroughALink()
    {
        QCOMPARE(fileMode(path("fresh")), -1);
        QVERIFY(FileModes::createPrivateFile(path("fresh")));
        QCOMPARE(fileMode(path("fresh")), 0600);

        QFile old(path("old"));
        QVERIFY(old.open(QIODevice::WriteOnly));
        old.write("kept?");
        old.close();
        QCOMPARE(fileMode(path("old")), 0666);
        // An existing 0666 file with content is narrowed to 0600 and truncated to zero bytes.
        QVERIFY(FileModes::createPrivateFile(path("old")));
        QCOMPARE(fileMode(path("old")), 0600);
        QCOMPARE(QFileInfo(path("old")).size(), 0);

        // The link points at a file that does not exist; createPrivateFile refuses it and the
        // target is never created through it.
        QVERIFY(QFile::link(path("elsewhere"), path("link")));
        QVERIFY(!FileModes::createPrivateFile(path("link")));
        QVERIFY(!QFile::exists(path("elsewhere")));
    }

    void theSupportFolderIsPrivate()
    {
        QVERIFY(AppPaths::ensureAppSupport());
        QCOMPARE(fileMode(AppPaths::appSupport()), 0700);
    }
};

DZ_TEST(FileModesTest)
#include "tst_FileModes.moc"
