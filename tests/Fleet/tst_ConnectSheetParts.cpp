/*
 * Tests the parts of the connect sheet: picking the host for the QR payload from interface
 * addresses, creating and reading the private mobile token file under a given home folder, the
 * explanation and payload text for each connect kind, QR image rendering, and the metal disc's
 * measures, colors and rendered glow. The anonymous-namespace helpers build fake interface lists
 * and read or write token files directly. This lets each test set up disk state and check raw
 * bytes and permission bits without going through the code under test. Each test makes its own
 * QTemporaryDir, so the tests share no files.
 */
#include "support/TestFiles.h"
#include "support/TestMain.h"

#include "Core/QmlScene.h"
#include "Fleet/ConnectKind.h"
#include "Fleet/DazerorQR.h"
#include "Fleet/MetalDiscGeometry.h"
#include "Platform/Endpoints.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QTest>

#include <sys/stat.h>

namespace {

QList<NetworkInterfaces::Interface> qrHostInterfaces(const QStringList &addresses)
{
    QList<NetworkInterfaces::Interface> interfaces{{"lo", true, true, false, {"127.0.0.1"}}};
    for (const QString &address : addresses)
        interfaces.append({"if" + QString::number(interfaces.size()), true, false, false, {address}});
    return interfaces;
}

// Masks with 0777 so only permission bits are compared and file-type bits drop out; if stat fails,
// the zeroed struct makes this return 0.
mode_t tokenFileMode(const QString &path)
{
    struct stat status = {};
    ::stat(QFile::encodeName(path).constData(), &status);
    return status.st_mode & 0777;
}

// Reads raw bytes, bypassing the token reader, so tests can check whitespace and invalid bytes
// exactly; an unopenable path yields an empty array.
QByteArray tokenFileBytes(const QString &path)
{
    QFile file(path);
    file.open(QIODevice::ReadOnly);
    return file.readAll();
}

// Creates missing parent folders and then writes the bytes verbatim, truncating any existing file;
// this is how hand-written, blank, non-UTF-8 and oversized token files are planted.
void writeTokenFile(const QString &path, const QByteArray &bytes)
{
    QDir().mkpath(QFileInfo(path).path());
    QFile file(path);
    file.open(QIODevice::WriteOnly);
    file.write(bytes);
}

} // namespace

class ConnectSheetPartsTest : public QObject
{
    Q_OBJECT

private slots:
    void theGlassesHostPrefersSharedSpaceThenTheLan_data()
    {
        QTest::addColumn<QStringList>("addresses");
        QTest::addColumn<QString>("hostName");
        QTest::addColumn<QString>("host");
        QTest::newRow("first LAN address") << QStringList{"192.168.1.20", "10.0.0.5"} << "ws" << "192.168.1.20";
        QTest::newRow("shared space beats the LAN") << QStringList{"192.168.1.20", "100.100.1.1"} << "ws"
                                                    << "100.100.1.1";
        // When two shared-space addresses are present, the later one in the list wins.
        QTest::newRow("the last shared-space address") << QStringList{"100.64.0.1", "100.127.0.2"} << "ws"
                                                       << "100.127.0.2";
        QTest::newRow("outside the shared space") << QStringList{"100.128.0.1"} << "ws" << "ws";
        QTest::newRow("172.16/12 is ignored; one trailing dot goes") << QStringList{"172.16.0.5"} << "ws." << "ws";
        QTest::newRow("loopback only") << QStringList{} << "ws" << "ws";
    }

    void theGlassesHostPrefersSharedSpaceThenTheLan()
    {
        QFETCH(QStringList, addresses);
        QFETCH(QString, hostName);
        QFETCH(QString, host);
        QCOMPARE(DazerorQR::host(qrHostInterfaces(addresses), hostName), host);
    }

    // Each step reuses the file left by the one before, so the order of the steps matters.
    void theTokenFileIsKeptPrivateAndNeverOverwrittenWhenUsable()
    {
        QTemporaryDir home;
        const QString path = DazerorQR::tokenFilePath(home.path());
        QCOMPARE(path, home.path() + "/.claude/data/dazeror-mobile-token");

        // No file, no folders: a new private file.
        const DazerorQR::Token made = DazerorQR::mobileToken(home.path());
        // A fresh token has 32 characters from the URL-safe base64 alphabet.
        QVERIFY(QRegularExpression("^[A-Za-z0-9_-]{32}$").match(made.token).hasMatch());
        QCOMPARE(made.error, QString());
        QCOMPARE(tokenFileBytes(path), made.token.toLatin1());
        // The file is 0600, and both folders the call had to create are 0700.
        QCOMPARE(tokenFileMode(path), mode_t(0600));
        QCOMPARE(tokenFileMode(home.path() + "/.claude/data"), mode_t(0700));
        QCOMPARE(tokenFileMode(home.path() + "/.claude"), mode_t(0700));

        // The same token again.
        QCOMPARE(DazerorQR::mobileToken(home.path()).token, made.token);

        // A hand-written token is trimmed and the file left alone.
        writeTokenFile(path, "\n\n my-token \n");
        const QDateTime written = QFileInfo(path).lastModified();
        // The 20 ms pause lets a rewrite show up as a changed modification time, compared against
        // the time taken before the call.
        QTest::qWait(20);
        // Surrounding spaces and newlines are trimmed from the returned token, while the file's
        // bytes and timestamp stay as written.
        QCOMPARE(DazerorQR::mobileToken(home.path()).token, QStringLiteral("my-token"));
        QCOMPARE(tokenFileBytes(path), "\n\n my-token \n");
        QCOMPARE(QFileInfo(path).lastModified(), written);

        // A blank file is replaced.
        writeTokenFile(path, "  \n");
        // A whitespace-only file counts as having no token, so a new 32-character token is written
        // over it.
        const DazerorQR::Token replaced = DazerorQR::mobileToken(home.path());
        QCOMPARE(replaced.token.size(), 32);
        QCOMPARE(tokenFileBytes(path), replaced.token.toLatin1());
        QCOMPARE(tokenFileMode(path), mode_t(0600));

        // Not UTF-8: reported, kept.
        writeTokenFile(path, "tok\xff\xfe");
        // Bytes that aren't valid UTF-8 are an error, not a blank: no token is returned, an error
        // with the read prefix is reported, and the file is left as it was rather than replaced.
        const DazerorQR::Token unreadable = DazerorQR::mobileToken(home.path());
        QCOMPARE(unreadable.token, QString());
        QVERIFY2(unreadable.error.startsWith("Couldn't read the token file: "), qPrintable(unreadable.error));
        QCOMPARE(tokenFileBytes(path), "tok\xff\xfe");

        // A megabyte of token is used as written.
        writeTokenFile(path, QByteArray(1 << 20, 'a'));
        // Length is not capped: 1 << 20 = 1,048,576 bytes of 'a' come back as a token of that many
        // characters.
        QCOMPARE(DazerorQR::mobileToken(home.path()).token.size(), 1 << 20);
    }

    // Two failures must write nothing: the token path is a folder, so the read fails, or the
    // token's parent folder is a plain file, so the save fails.
    void aTokenFileThatCannotBeHadIsReportedAndNothingIsWritten()
    {
        QTemporaryDir home;
        const QString path = DazerorQR::tokenFilePath(home.path());
        // The token path itself is made a directory.
        QVERIFY(QDir().mkpath(path));
        const DazerorQR::Token folder = DazerorQR::mobileToken(home.path());
        QCOMPARE(folder.token, QString());
        QVERIFY2(folder.error.startsWith("Couldn't read the token file: "), qPrintable(folder.error));
        QVERIFY(QFileInfo(path).isDir());
        // The directory is still empty, so the failed read created nothing inside it.
        QCOMPARE(QDir(path).entryList(QDir::NoDotAndDotDot | QDir::AllEntries), QStringList());

        QTemporaryDir other;
        // The helper's mkpath creates the first folder, then writes "data" as a file where the
        // token's folder should be.
        writeTokenFile(other.path() + "/.claude/data", "a file");
        const DazerorQR::Token unsaved = DazerorQR::mobileToken(other.path());
        QCOMPARE(unsaved.token, QString());
        QVERIFY2(unsaved.error.startsWith("Couldn't save the token: "), qPrintable(unsaved.error));
        QCOMPARE(tokenFileBytes(other.path() + "/.claude/data"), "a file");
        // Only the planted file remains, with no partial or temporary file beside it.
        QCOMPARE(QDir(other.path() + "/.claude").entryList(QDir::NoDotAndDotDot | QDir::AllEntries),
                 QStringList{"data"});
    }

    // The glasses explanation embeds the token verbatim, with two spaces on each side of the
    // header. An empty token drops that sentence, so "Token" doesn't appear. The glasses payload
    // is an http URL on the given host with a fixed port. The mobile payload is the configured
    // download page, whose default must be https with path /download. fromText gives nullopt for a
    // name that isn't a kind.
    void theGlassesExplanationJoinsTheTokenExactly()
    {
        QCOMPARE(ConnectKinds::explanation(ConnectKind::glasses, "T0k"),
                 QStringLiteral("Point your iPhone here to load the glasses bridge, then add it to your Meta View "
                                "iOS Shortcut. The Shortcut must send the header  X-Dazeror-Token: T0k  so the "
                                "bridge accepts it."));
        QVERIFY(!ConnectKinds::explanation(ConnectKind::glasses, {}).contains("Token"));
        QCOMPARE(ConnectKinds::payload(ConnectKind::glasses, "192.168.1.20"), QStringLiteral("http://192.168.1.20:7240"));
        QVERIFY(ConnectKinds::explanation(ConnectKind::mobile, {}).endsWith("(iOS via TestFlight) or download the desktop app."));
        QCOMPARE(ConnectKinds::payload(ConnectKind::mobile, {}), Endpoints::value(Endpoints::companionDownloadPage));
        const QUrl download(Endpoints::defaults().value(Endpoints::companionDownloadPage));
        QCOMPARE(download.scheme(), QStringLiteral("https"));
        QCOMPARE(download.path(), QStringLiteral("/download"));
        QCOMPARE(ConnectKinds::fromText("phone"), std::nullopt);
    }

    void qrImagesOfAnyTextNeverFail()
    {
        // Empty text and text too long to encode both give a null image instead of an error.
        QVERIFY(DazerorQR::image({}, 12).isNull());
        QVERIFY(DazerorQR::image(QString(8000, 'x'), 12).isNull());
        const QImage code = DazerorQR::image("http://192.168.1.20:7240", 12);
        QVERIFY(!code.isNull());
        // A valid payload's width divides evenly by the scale argument 12.
        QCOMPARE(code.width() % 12, 0);
    }

    // The icon, shadow blur and shadow offset scale with size: at 30 they are 12.6 (0.42 × 30),
    // 2.4 (0.08 × 30) and 1.05 (0.035 × 30). The stroke and glow widths at 56 are the same fixed
    // values that a size-independent measure would give.
    void metalMeasuresScaleExceptStrokesAndGlow()
    {
        MetalDiscGeometry disc;
        disc.setSize(30);
        QCOMPARE(disc.iconSize(), 12.6);
        QCOMPARE(disc.shadowBlurRadius(), 2.4);
        QCOMPARE(disc.shadowOffset(), 1.05);
        disc.setSize(56);
        QCOMPARE(disc.iconSize(), 0.42 * 56);
        QCOMPARE(disc.rimWidth(), 1.0);
        QCOMPARE(disc.innerRingWidth(), 0.75);
        QCOMPARE(disc.activeRingWidth(), 1.5);
        QCOMPARE(disc.glowRadius(), 6.0);

        // With a tint but inactive, the ring and glow are fully transparent and the icon is
        // neutral 0.3 gray. Once active, the ring takes the tint's RGB at about 0.95 alpha, the
        // glow about 0.5, and the icon takes the tint itself.
        disc.setTint(QColor(255, 0, 0));
        QCOMPARE(disc.ringColor().alphaF(), 0.0f);
        QCOMPARE(disc.glowColor().alphaF(), 0.0f);
        QCOMPARE(disc.iconColor(), QColor::fromRgbF(0.3f, 0.3f, 0.3f));
        disc.setActive(true);
        QCOMPARE(disc.ringColor().rgb(), QColor(255, 0, 0).rgb());
        QVERIFY(qAbs(disc.ringColor().alphaF() - 0.95f) < 0.01f);
        QVERIFY(qAbs(disc.glowColor().alphaF() - 0.5f) < 0.01f);
        QCOMPARE(disc.iconColor(), QColor(255, 0, 0));
    }

    // Lit, the disc glows in its tint just outside its edge; unlit, nothing
    // is drawn there.
    void aLitDiscGlowsAroundItsEdge()
    {
        // A 30-point disc sits at (40, 40) on a 110×110 gray window. Gray has red equal to green,
        // so redAt measures only how much red tint shows over the background.
        QmlScene scene("MetalDisc { objectName: 'disc'; x: 40; y: 40; size: 30; tint: '#ff0000' }", {110, 110},
                       QColor(128, 128, 128));
        QVERIFY_SCENE(scene);
        QQuickItem *disc = scene.find("disc");
        // This point is 2 points right of the disc's right edge at x = 70, at its vertical center
        // y = 55.
        const QPoint besideEdge(40 + 30 + 2, 40 + 15);
        const auto redAt = [&](QPoint point) {
            const QColor shown = scene.window().grabWindow().pixelColor(point);
            return shown.red() - shown.green();
        };
        QVERIFY(scene.waitForLayout());
        QCOMPARE(redAt(besideEdge), 0);
        // When unlit, no item named "glow" exists at all.
        QVERIFY(!scene.find("glow"));
        disc->setProperty("active", true);
        // QTRY polls until the glow appears after the property change, instead of sampling once.
        QTRY_VERIFY2(redAt(besideEdge) > 20, "no glow beside the lit disc");
        QVERIFY(redAt({40 + 30 + 10, 40 + 15}) < 3); // and fades out within a few points
        QVERIFY(scene.window().grabWindow().save(screenshotPath("MetalDiscLit.png")));
        disc->setProperty("active", false);
        QTRY_COMPARE(redAt(besideEdge), 0);
    }
};

DZ_TEST(ConnectSheetPartsTest)

#include "tst_ConnectSheetParts.moc"
