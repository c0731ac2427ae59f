/*
 * Tests the image helpers in ImageRequests: spotting a picture request in a user's message, taking
 * the first [[image: ...]] directive out of an agent's reply, asking the image daemon for a
 * picture and saving it under Downloads/cast-deliverables/images, and the whole chain inside a
 * real chat turn. Daemon and router are FakeHttpServer instances whose URLs are written into the
 * endpoint table with TempHome::overrideEndpoint, so the code under test finds them as it finds
 * its services. Classes that save files clear Downloads in init(), so treeUnder() shows only what
 * the current test produced. Text tests time each call against promptlyMs.
 */
#include "support/FakeHttpServer.h"
#include "support/FileAssertions.h"
#include "support/FileSizeLimit.h"
#include "support/TempHome.h"
#include "support/TestFiles.h"
#include "support/TestMain.h"

#include "Chat/ChatViewModel.h"
#include "ImageStudio/ImageGenService.h"
#include "ImageStudio/ImageRequests.h"
#include "Lanes/ClusterClient.h"
#include "Platform/Endpoints.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QJsonDocument>
#include <QJsonObject>
#include <QRegularExpression>
#include <QTest>

#include <sys/stat.h>
#include <unistd.h>

using namespace std::chrono_literals;

// QTest data columns need a registered meta type, hence this declaration for
// std::optional<QString>.
Q_DECLARE_METATYPE(std::optional<QString>)

namespace {

using OptionalText = std::optional<QString>;

// Generous: each text case takes milliseconds, but the machine may be busy.
constexpr qint64 promptlyMs = 5000;

// The absolute folder where generated pictures are expected to land.
QString imagesFolder()
{
    return QDir::homePath() + QStringLiteral("/Downloads/cast-deliverables/images");
}

// Everything under the user's Downloads folder, temporary files included.
QStringList downloads()
{
    return treeUnder(QDir::homePath() + QStringLiteral("/Downloads"));
}

// Each test starts without the Downloads folder, so it sees the folders the
// studio makes and only the files this test saved.
void clearDownloads()
{
    // Owner write and search permission on the images folder is restored first, because a
    // read-only folder left by unwritableDownloadsGiveNothing would make the recursive removal
    // fail. When Downloads is a plain file, the exists check catches it and removes it as a file.
    // Any failure aborts the run.
    const QString path = QDir::homePath() + QStringLiteral("/Downloads");
    QFile::setPermissions(imagesFolder(), QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    if (!QDir(path).removeRecursively() || (QFileInfo::exists(path) && !QFile::remove(path)))
        qFatal("cannot clear the Downloads folder");
}

QByteArray foxPng()
{
    // A missing or unreadable fixture aborts the run instead of feeding tests empty bytes.
    QFile file(QStringLiteral(DZ_FIXTURES_DIR "/images/red-fox.png"));
    if (!file.open(QIODevice::ReadOnly))
        qFatal("cannot read the red fox fixture");
    return file.readAll();
}

// Fills the array with i*31 mod 251 (0, 31, 62, ...), so the bytes vary with position and a
// truncated, shifted or padded copy fails comparison. Used where only the length and exact content
// matter, not whether it is an image.
QByteArray bytesOfSize(qsizetype size)
{
    QByteArray bytes(size, '\0');
    for (qsizetype i = 0; i < size; ++i)
        bytes[i] = char(i * 31 % 251);
    return bytes;
}

// A fake image daemon, reached through the endpoint table as the studio reaches it.
struct ImageDaemon
{
    FakeHttpServer server;
    // Building an ImageDaemon redirects the image daemon endpoint to this server, so generate()
    // sends its requests here.
    ImageDaemon() { TempHome::overrideEndpoint(Endpoints::imageDaemon, server.baseUrl().toString()); }
    // Returns the POST /image route so tests can chain respond(), garbage() and similar settings
    // onto it.
    FakeHttpServer::Route &image() { return server.on("POST", QStringLiteral("/image")); }
};

// Runs one generation to completion; the timeout defaults to ImageRequests::requestTimeout and
// some tests pass a shorter or longer one.
OptionalText generateNow(const QString &prompt, std::chrono::milliseconds timeout = ImageRequests::requestTimeout)
{
    return QCoro::waitFor(ImageRequests::generate(prompt, timeout));
}

} // namespace

// Whether a user's message asks for a picture, and of what.
class ImageIntentTest : public QObject
{
    Q_OBJECT
private slots:
    // expected is the subject, or none when the message is not a picture request. Fillers such as
    // "can you", "please" and "a picture of" are stripped in turn, a drawing phrase needs a blank
    // after it, and case is kept. When stripping would leave too little, the whole trimmed message
    // becomes the subject, as with "draw me a" and the single perceived character in "draw a 👍🏽".
    void subjectOfTheRequest_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<OptionalText>("expected");
        const OptionalText none;
        QTest::newRow("drawing phrase") << "Draw me a cat" << OptionalText("a cat");
        QTest::newRow("fillers dropped in turn") << "Can you please draw me a picture of a dog" << OptionalText("a dog");
        QTest::newRow("noun and verb") << "please make a logo" << OptionalText("logo");
        QTest::newRow("case kept") << "Make A Logo" << OptionalText("Logo");
        QTest::newRow("phrase needs its blank") << "draw me" << none;
        QTest::newRow("too little left") << "draw me a" << OptionalText("draw me a");
        QTest::newRow("substring, not word") << "make a topic list" << OptionalText("topic list");
        QTest::newRow("verb without noun") << "paint it" << none;
        QTest::newRow("show me, no noun") << "show me the weather" << none;
        QTest::newRow("longer prefix first") << "show me a poster of Kyoto" << OptionalText("poster of Kyoto");
        QTest::newRow("scan restarts, trimmed") << "  make me an icon \n" << OptionalText("an icon");
        QTest::newRow("emoji subject") << "please draw me 🦊🦊🦊" << OptionalText("🦊🦊🦊");
        QTest::newRow("one perceived character") << "draw a 👍🏽" << OptionalText("draw a 👍🏽");
        QTest::newRow("noun without verb") << "what a lovely picture" << none;
        QTest::newRow("right to left subject") << "please draw me قطة صغيرة" << OptionalText("قطة صغيرة");
        // The NUL is kept as an ordinary character, so the subject is not cut at it.
        QTest::newRow("NUL inside") << QStringLiteral("draw me a") + QChar(0) + QStringLiteral("cat")
                                    << OptionalText(QStringLiteral("a") + QChar(0) + QStringLiteral("cat"));
        QTest::newRow("plain chat") << "How are you today?" << none;
    }
    void subjectOfTheRequest()
    {
        QFETCH(QString, text);
        QFETCH(OptionalText, expected);
        QCOMPARE(ImageRequests::detectImageIntent(text), expected);
    }

    // A megabyte of text is answered within moments, whatever it holds.
    void largeTextsAnswerPromptly_data()
    {
        // The filler is 25 characters repeated 42,000 times, 1,050,000 characters in all, so a
        // scan that is slow on long inputs shows up against promptlyMs.
        QTest::addColumn<QString>("text");
        QTest::addColumn<OptionalText>("expected");
        const QString filler = QStringLiteral("can you please could you ").repeated(42000);
        QTest::newRow("filler then subject") << filler + QStringLiteral("draw me a fox") << OptionalText("a fox");
        // Trimmed first, the last "could you" has lost the blank its prefix needs.
        QTest::newRow("only filler after a phrase") << QStringLiteral("draw me ") + filler << OptionalText("could you");
        // "please " is 7 characters repeated 150,000 times. Once every filler and "draw me" is
        // stripped nothing is left, so the whole trimmed message comes back.
        const QString polite = QStringLiteral("please ").repeated(150000);
        QTest::newRow("nothing left after the fillers")
            << polite + QStringLiteral("draw me ") << OptionalText((polite + QStringLiteral("draw me")).trimmed());
        QTest::newRow("only filler") << filler << OptionalText();
        // 42 characters repeated 25,000 times; the text contains words like "a" but no request, so
        // there is no subject.
        const QString words = QStringLiteral("the quick brown fox jumps over a lazy dog ").repeated(25000);
        QTest::newRow("long plain text") << words << OptionalText();
        QTest::newRow("emoji and right to left") << QStringLiteral("🦊👍🏽 مرحبا ").repeated(80000) << OptionalText();
    }
    void largeTextsAnswerPromptly()
    {
        QFETCH(QString, text);
        QFETCH(OptionalText, expected);
        QElapsedTimer clock;
        clock.start();
        QCOMPARE(ImageRequests::detectImageIntent(text), expected);
        QVERIFY2(clock.elapsed() < promptlyMs, qPrintable(QString::number(clock.elapsed())));
    }
};

// The directive an agent writes into its reply.
class ImageDirectiveTest : public QObject
{
    Q_OBJECT
private slots:
    // remaining is the text with the directive cut out, trimmed at both ends; prompt is the
    // directive's trimmed text. Only the lower-case tag counts, and a prompt may not cross a line
    // break or U+2028. Only the first complete directive is taken, and the prompt ends at the
    // first "]]". Without a complete directive the text comes back untouched, blanks included. A
    // blank prompt still removes the directive but gives no prompt.
    void firstCompleteDirective_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<QString>("remaining");
        QTest::addColumn<OptionalText>("prompt");
        QTest::newRow("directive") << "Here you go [[image: a red fox]]" << "Here you go" << OptionalText("a red fox");
        // Only the outer ends are trimmed, so the blanks on both sides of the removed directive
        // leave two spaces in "A  B".
        QTest::newRow("blank prompt") << "A [[image:   ]] B" << "A  B" << OptionalText();
        QTest::newRow("upper case") << "[[IMAGE: x]]" << "[[IMAGE: x]]" << OptionalText();
        QTest::newRow("only the first") << "x [[image: one]] y [[image: two]]" << "x  y [[image: two]]"
                                        << OptionalText("one");
        QTest::newRow("line break in prompt") << "[[image: a\nb]]" << "[[image: a\nb]]" << OptionalText();
        QTest::newRow("line separator in prompt") << QStringLiteral("[[image: a\u2028b]]")
                                                  << QStringLiteral("[[image: a\u2028b]]") << OptionalText();
        QTest::newRow("no directive keeps blanks") << "  no directive here \n" << "  no directive here \n"
                                                   << OptionalText();
        QTest::newRow("no blank after colon") << "[[image:fox]] done" << "done" << OptionalText("fox");
        QTest::newRow("ends at the first ]]") << "x [[image: a]]b]] y" << "x b]] y" << OptionalText("a");
        QTest::newRow("unclosed") << "look [[image: x" << "look [[image: x" << OptionalText();
        // The first opening is broken by the line break, so matching moves on to the directive on
        // the next line, which is whole.
        QTest::newRow("unclosed line, then a whole one") << "[[image: x\n[[image: y]] end"
                                                          << "[[image: x\n end" << OptionalText("y");
    }
    void firstCompleteDirective()
    {
        QFETCH(QString, text);
        QFETCH(QString, remaining);
        QFETCH(OptionalText, prompt);
        const ImageGenService::Directive directive = ImageRequests::extractImageDirective(text);
        QCOMPARE(directive.text, remaining);
        QCOMPARE(directive.prompt, prompt);
    }

    void manyAndLargeTexts_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<QString>("remaining");
        QTest::addColumn<OptionalText>("prompt");
        QString many;
        for (int i = 0; i < 5000; ++i)
            many += QStringLiteral("[[image: p%1]] ").arg(i);
        // In "[[image: p0]] " the first blank at or after index 12 is at index 13, so mid(14)
        // starts at "[[image: p1]]", and trimmed() drops the final blank.
        QTest::newRow("thousands of directives") << many << many.mid(many.indexOf(u' ', 12) + 1).trimmed()
                                                 << OptionalText("p0");
        // 11 characters repeated 100,000 times with no "]]" anywhere, so nothing is removed.
        const QString unclosed = QStringLiteral("[[image: x ").repeated(100000);
        QTest::newRow("a megabyte of unclosed directives") << unclosed << unclosed << OptionalText();
        const QString lines = QStringLiteral("[[image: x\n").repeated(100000);
        QTest::newRow("unclosed on every line") << lines << lines << OptionalText();
        // trimmed() does not treat NUL as a blank, so the 500,000 NULs stay as the remaining text.
        const QString nuls = QString(500000, QChar(0));
        QTest::newRow("NUL characters") << nuls + "[[image: fox]]" << nuls << OptionalText("fox");
    }
    void manyAndLargeTexts()
    {
        QFETCH(QString, text);
        QFETCH(QString, remaining);
        QFETCH(OptionalText, prompt);
        QElapsedTimer clock;
        clock.start();
        const ImageGenService::Directive directive = ImageRequests::extractImageDirective(text);
        QVERIFY2(clock.elapsed() < promptlyMs, qPrintable(QString::number(clock.elapsed())));
        QCOMPARE(directive.prompt, prompt);
        // A plain == check reports a mismatch without QCOMPARE printing both megabyte-long
        // strings.
        QVERIFY(directive.text == remaining);
    }
};

// One picture from the image daemon, saved among the user's downloads.
class ImageDaemonTest : public QObject
{
    Q_OBJECT
private slots:
    // Runs before every test function and data row, so each starts with no Downloads folder.
    void init() { clearDownloads(); }

    // The daemon must receive one JSON POST with the prompt trimmed and the ratio "1:1". The reply
    // must be saved byte for byte in the images folder as gen-<upper-case GUID>.png, with the
    // ordinary file mode, and be the only gen- file under Downloads.
    void savesTheDaemonsPicture()
    {
        ImageDaemon daemon;
        daemon.image().respond(200, foxPng(), "image/png");

        const OptionalText path = generateNow(QStringLiteral("  a red fox \n"));

        QCOMPARE(daemon.server.requests().size(), 1);
        const FakeHttpServer::Request request = daemon.server.requests().constFirst();
        QCOMPARE(request.method, QByteArray("POST"));
        QCOMPARE(request.path, QStringLiteral("/image"));
        QCOMPARE(request.headers.value("content-type"), QByteArray("application/json"));
        QCOMPARE(QJsonDocument::fromJson(request.body).object(),
                 (QJsonObject{{"prompt", "a red fox"}, {"ar", "1:1"}}));
        QVERIFY(path);
        const QFileInfo saved(*path);
        QVERIFY(saved.isAbsolute());
        QCOMPARE(saved.absolutePath(), imagesFolder());
        static const QRegularExpression name(
            QStringLiteral("^gen-[0-9A-F]{8}-([0-9A-F]{4}-){3}[0-9A-F]{12}\\.png$"));
        QVERIFY2(name.match(saved.fileName()).hasMatch(), qPrintable(saved.fileName()));
        QFile file(*path);
        QVERIFY(file.open(QIODevice::ReadOnly));
        QCOMPARE(file.readAll(), foxPng());
        // The user's own download: the ordinary mode, not a private one.
        const mode_t mask = ::umask(0);
        ::umask(mask);
        QCOMPARE(fileMode(*path), int(0666 & ~mask));
        QCOMPARE(downloads().filter(QStringLiteral("gen-")), QStringList{*path});
    }

    // answer is either "status length" for an ordinary reply or a keyword for a scripted
    // connection; savedBytes is the expected file length. A 200 reply of 2000 bytes gives no file
    // while 2001 bytes is saved, so a picture must exceed 2000 bytes. Any status other than 200,
    // even 201, gives no file. A 50 MiB body (52,428,800 bytes) must still be saved whole.
    void onlyAWholeAnswerGivesAFile_data()
    {
        QTest::addColumn<QString>("answer");
        QTest::addColumn<qsizetype>("savedBytes"); // -1: no file
        QTest::newRow("200, 2000 bytes") << "200 2000" << qsizetype(-1);
        QTest::newRow("200, 2001 bytes") << "200 2001" << qsizetype(2001);
        QTest::newRow("201") << "201 3000" << qsizetype(-1);
        QTest::newRow("500") << "500 3000" << qsizetype(-1);
        QTest::newRow("50 MB body") << "200 52428800" << qsizetype(52428800);
        QTest::newRow("closed mid-body") << "cut" << qsizetype(-1);
        QTest::newRow("closed before answering") << "close" << qsizetype(-1);
        QTest::newRow("length shorter than the body") << "overlong" << qsizetype(2500);
        QTest::newRow("daemon absent") << "absent" << qsizetype(-1);
    }
    void onlyAWholeAnswerGivesAFile()
    {
        QFETCH(QString, answer);
        QFETCH(qsizetype, savedBytes);
        ImageDaemon daemon;
        QByteArray body;
        if (answer == QStringLiteral("cut")) {
            // The head promises 3000 bytes; 2500 arrive before the daemon hangs up.
            daemon.image().garbage("HTTP/1.1 200 OK\r\nContent-Length: 3000\r\n\r\n" + bytesOfSize(2500));
        } else if (answer == QStringLiteral("overlong")) {
            body = bytesOfSize(2500);
            // The head declares 2500 bytes but 500 more follow; the saved file must hold only the
            // declared 2500.
            daemon.image().garbage("HTTP/1.1 200 OK\r\nContent-Length: 2500\r\n\r\n" + body + bytesOfSize(500));
        } else if (answer == QStringLiteral("close")) {
            daemon.image().closeWithoutAnswer();
        } else if (answer == QStringLiteral("absent")) {
            // The endpoint moves to a local address where no daemon listens, so this server sees
            // no request.
            TempHome::overrideEndpoint(Endpoints::imageDaemon, QStringLiteral("http://127.0.0.1:9"));
        } else {
            const QStringList parts = answer.split(u' ');
            // The second word is the body length, filled by bytesOfSize.
            body = bytesOfSize(parts.at(1).toLongLong());
            daemon.image().respond(parts.at(0).toInt(), body, "image/png");
        }

        // The longer timeout keeps the 50 MB row from failing on time alone.
        const OptionalText path = generateNow(QStringLiteral("a red fox"), 60s);

        // Qt sends a request again, once, when the connection closes before any answer.
        QCOMPARE(daemon.server.requests().isEmpty(), answer == QStringLiteral("absent"));
        // Rejected or incomplete answers leave no gen- file, not even a partial one among
        // temporary files.
        if (savedBytes < 0) {
            QCOMPARE(path, OptionalText());
            QCOMPARE(downloads().filter(QStringLiteral("gen-")), QStringList());
            return;
        }
        QVERIFY(path);
        QFile file(*path);
        QVERIFY(file.open(QIODevice::ReadOnly));
        // body.left(savedBytes) is the whole body for ordinary rows, and the declared 2500 bytes
        // for the overlong row.
        QVERIFY(file.readAll() == body.left(savedBytes));
        QCOMPARE(downloads().filter(QStringLiteral("gen-")), QStringList{*path});
    }

    // Prompts of two characters or fewer after trimming send nothing. The two fox emoji are four
    // UTF-16 units, so length is counted in perceived characters.
    void shortPromptsSendNothing_data()
    {
        QTest::addColumn<QString>("prompt");
        QTest::newRow("two letters between blanks") << " ab ";
        QTest::newRow("blanks only") << " \n\t ";
        QTest::newRow("two emoji") << "🦊🦊";
    }
    void shortPromptsSendNothing()
    {
        QFETCH(QString, prompt);
        ImageDaemon daemon;
        daemon.image().respond(200, foxPng(), "image/png");
        QCOMPARE(generateNow(prompt), OptionalText());
        // The 100 ms wait lets a late request show up. The images folder must not even be created.
        QTest::qWait(100);
        QVERIFY(daemon.server.requests().isEmpty());
        QVERIFY(!QFileInfo::exists(imagesFolder()));
    }

    // With a 400 ms timeout and a silent route, the call must give nothing after at least 350 ms,
    // allowing for timer slack, and well before 20 s. Exactly one request is sent and no gen- file
    // is left.
    void aSilentDaemonEndsAtTheTimeout()
    {
        ImageDaemon daemon;
        daemon.image().neverAnswer();
        QElapsedTimer clock;
        clock.start();
        QCOMPARE(generateNow(QStringLiteral("a red fox"), 400ms), OptionalText());
        QVERIFY2(clock.elapsed() >= 350, qPrintable(QString::number(clock.elapsed())));
        QVERIFY2(clock.elapsed() < 20000, qPrintable(QString::number(clock.elapsed())));
        QCOMPARE(daemon.server.requests().size(), 1);
        QVERIFY(downloads().filter(QStringLiteral("gen-")).isEmpty());
    }

    // Both generations start before either is awaited, and each reply is delayed 200 ms, so the
    // server sees two requests open at once. The same prompt must still give two distinct files.
    void overlappingCallsGiveTwoFiles()
    {
        ImageDaemon daemon;
        daemon.image().respond(200, foxPng(), "image/png").after(200ms);
        auto first = ImageRequests::generate(QStringLiteral("a red fox"));
        auto second = ImageRequests::generate(QStringLiteral("a red fox"));
        const OptionalText one = QCoro::waitFor(first);
        const OptionalText two = QCoro::waitFor(second);
        QVERIFY(one && two);
        QVERIFY(*one != *two);
        QCOMPARE(daemon.server.peakOpenRequests(), 2);
        QCOMPARE(downloads().filter(QStringLiteral("gen-")).size(), 2);
    }

    // Nothing comes back and nothing is left behind, not even a partial file.
    void unwritableDownloadsGiveNothing_data()
    {
        QTest::addColumn<QString>("obstacle");
        QTest::newRow("Downloads is a file") << "file";
        QTest::newRow("read-only images folder") << "read-only";
        QTest::newRow("disk full") << "full";
    }
    // There are three obstacles: Downloads replaced by a plain file, a read-only images folder
    // (skipped for the superuser), and a file size limit of 1000 held during the call.
    void unwritableDownloadsGiveNothing()
    {
        QFETCH(QString, obstacle);
        ImageDaemon daemon;
        daemon.image().respond(200, foxPng(), "image/png");
        const QString downloadsPath = QDir::homePath() + QStringLiteral("/Downloads");
        if (obstacle == QStringLiteral("file")) {
            writeFile(downloadsPath, "not a folder");
        } else if (obstacle == QStringLiteral("read-only")) {
            if (::geteuid() == 0)
                QSKIP("the superuser writes into read-only folders");
            QVERIFY(QDir().mkpath(imagesFolder()));
            QVERIFY(QFile::setPermissions(imagesFolder(), QFile::ReadOwner | QFile::ExeOwner));
        }
        OptionalText path;
        {
            // The optional scopes the limit to this block, so it ends before the checks below read
            // anything.
            std::optional<FileSizeLimit> limit;
            if (obstacle == QStringLiteral("full"))
                limit.emplace(1000);
            path = generateNow(QStringLiteral("a red fox"));
        }
        // The daemon is asked every time, so the failure comes from saving, not from the request.
        QCOMPARE(daemon.server.requests().size(), 1);
        QCOMPARE(path, OptionalText());
        if (obstacle == QStringLiteral("file")) {
            QVERIFY(QFileInfo(downloadsPath).isFile());
        } else {
            QVERIFY(QFileInfo(imagesFolder()).isDir());
            // The images folder stays, with nothing in it, temporary files included.
            QCOMPARE(treeUnder(imagesFolder()), QStringList());
        }
    }
};

// The studio's functions installed as the studio installs them, with the
// real chat engine taking a turn against a fake routing daemon.
class ChatImagesTest : public QObject
{
    Q_OBJECT

    struct ChatRig
    {
        FakeHttpServer router;
        ImageDaemon daemon;
        // chat keeps a reference to cluster, which is declared before chat and so is destroyed
        // after it.
        ClusterClient cluster;
        std::unique_ptr<ChatViewModel> chat;

        // The router answers every POST /route with the given reply text. The image route answers
        // with the fox PNG for status 200, or "{}" otherwise. install() sets the studio's
        // functions, and the destructor clears each one after the chat is gone, so later tests
        // start without them.
        ChatRig(const QString &reply, int imageStatus)
        {
            router.on("POST", QStringLiteral("/route"))
                .respondJson(QJsonObject{{"text", reply}, {"model", "router:test"}});
            TempHome::overrideEndpoint(Endpoints::routerDaemon, router.baseUrl().toString());
            daemon.image().respond(imageStatus, imageStatus == 200 ? foxPng() : QByteArray("{}"), "image/png");
            chat = std::make_unique<ChatViewModel>(cluster);
            ImageRequests::install();
        }
        ~ChatRig()
        {
            chat.reset();
            ImageGenService::setDirectiveFunction({});
            ImageGenService::setIntentFunction({});
            ImageGenService::setGenerateFunction({});
        }
        // Sends the message and waits for the turn to end: the reply, or null.
        std::optional<ChatViewModel::Message> turn(const QString &message)
        {
            // A turn ends when sending stops and at least two new messages exist, the user's and
            // the reply. The last message is returned, or nullopt after 30 s.
            const qsizetype before = chat->messages().size();
            chat->send(message);
            if (!QTest::qWaitFor([&] { return !chat->isSending() && chat->messages().size() >= before + 2; }, 30000))
                return std::nullopt;
            return chat->messages().constLast();
        }
    };

private slots:
    void init() { clearDownloads(); }

    // sentPrompt is what the daemon should receive: the subject of the reply's directive in the
    // first row, and of the user's request in the second. "draw me" has no subject and the reply
    // has no directive, so nothing is sent.
    void aTurnGetsItsPicture_data()
    {
        QTest::addColumn<QString>("message");
        QTest::addColumn<QString>("reply");
        QTest::addColumn<QString>("sentPrompt"); // empty: nothing sent
        QTest::newRow("reply's directive") << "hello" << "Here you go [[image: a red fox]]" << "a red fox";
        QTest::newRow("user's request") << "Can you please draw me a picture of a dog" << "Sure." << "a dog";
        QTest::newRow("no request") << "draw me" << "What shall I draw?" << "";
    }
    // The reply body must stay exactly as the router sent it, directive included. The picture
    // arrives as one skill artifact named "image" on the same message id, and its display name is
    // the saved file's name. QTRY_COMPARE polls because the artifact may be attached after the
    // turn is already over.
    void aTurnGetsItsPicture()
    {
        QFETCH(QString, message);
        QFETCH(QString, reply);
        QFETCH(QString, sentPrompt);
        ChatRig rig(reply, 200);
        const std::optional<ChatViewModel::Message> answer = rig.turn(message);
        QVERIFY(answer);
        QCOMPARE(answer->body(), reply);
        if (sentPrompt.isEmpty()) {
            // The 500 ms wait gives a stray request time to arrive before asserting that none did.
            QTest::qWait(500);
            QVERIFY(rig.daemon.server.requests().isEmpty());
            QVERIFY(rig.chat->message(answer->id())->skillArtifacts().isEmpty());
            return;
        }
        QTRY_COMPARE(rig.chat->message(answer->id())->skillArtifacts().size(), 1);
        QCOMPARE(rig.daemon.server.requests().size(), 1);
        QCOMPARE(rig.daemon.server.requests().constFirst().json().value("prompt").toString(), sentPrompt);
        const ChatViewModel::Message pictured = *rig.chat->message(answer->id());
        const SkillArtifact artifact = pictured.skillArtifacts().constFirst();
        QCOMPARE(artifact.skillName, QStringLiteral("image"));
        QCOMPARE(QFileInfo(artifact.filePath).absolutePath(), imagesFolder());
        QCOMPARE(artifact.displayName, QFileInfo(artifact.filePath).fileName());
        QVERIFY(QFileInfo(artifact.filePath).isFile());
        QCOMPARE(pictured.body(), reply);
    }

    // With the daemon answering 500, the reply must stay exactly as it was when the turn ended,
    // sending must be over, and no gen- file may exist. waitForRequests makes sure the daemon was
    // asked before these checks, and the 300 ms wait lets any late change to the message show up.
    void aDaemonFailureLeavesTheReply()
    {
        ChatRig rig(QStringLiteral("Here you go [[image: a red fox]]"), 500);
        const std::optional<ChatViewModel::Message> answer = rig.turn(QStringLiteral("hello"));
        QVERIFY(answer);
        QVERIFY(rig.daemon.server.waitForRequests(1, 20s));
        QTest::qWait(300);
        QCOMPARE(*rig.chat->message(answer->id()), *answer);
        QVERIFY(!rig.chat->isSending());
        QVERIFY(downloads().filter(QStringLiteral("gen-")).isEmpty());
    }
};

DZ_TEST(ImageIntentTest)
DZ_TEST(ImageDirectiveTest)
DZ_TEST(ImageDaemonTest)
DZ_TEST(ChatImagesTest)

#include "tst_ImageRequests.moc"
