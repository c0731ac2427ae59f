/*
 * Checks how attached files become prompt text. Text-type files are inlined as fenced code, and
 * all others are described by name, size and path. Files that could block or exhaust memory are
 * described without being read. The tests also cover how typed text and attachments join into one
 * message, and which icon each file gets. Fixture files are written into a temporary directory
 * that the test object owns and that lasts across all slots. The helpers below build the exact
 * expected strings.
 */
#include "support/TestMain.h"

#include "ChatView/ChatComposerText.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QTemporaryDir>
#include <QTest>

#include <sys/stat.h>
#include <unistd.h>

namespace {

// Writes bytes to a file in the test's temporary directory and returns its file URL. A failed open
// aborts the whole run through qFatal.
QUrl writeFile(const QTemporaryDir &dir, const QString &name, const QByteArray &bytes)
{
    const QString path = dir.filePath(name);
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly))
        qFatal("cannot write %s", qPrintable(path));
    file.write(bytes);
    return QUrl::fromLocalFile(path);
}

// Expected form for a described file: bold name, the given size text, then the local path.
QString described(const QUrl &url, const QString &size)
{
    return QStringLiteral("📎 **%1** (%2 · binary, path: %3)").arg(url.fileName(), size, url.toLocalFile());
}

// Expected form for an inlined file: bold name, then a fence tagged with the extension around the
// text, ending at the closing fence with no newline after it.
QString inlined(const QString &name, const QString &tag, const QString &text)
{
    return QStringLiteral("📎 **") + name + QStringLiteral("**\n```") + tag + QLatin1Char('\n') + text
           + QStringLiteral("\n```");
}

} // namespace

// The text form of attachments and of the whole composed message.
class ChatComposerTextTest : public QObject
{
    Q_OBJECT
    QTemporaryDir m_dir;

private slots:
    // The listed extensions are inlined and nothing else is: 'jsonl', no extension and 'bak' are
    // described. The list has 32 entries, the size the test checks, so adding an extension to the
    // set needs a row here too.
    void textTypesAreExactlyTheInlinedExtensions_data()
    {
        QTest::addColumn<QString>("extension");
        QTest::addColumn<bool>("inlined");
        for (const char *ext : {"txt", "md", "json", "yaml", "yml", "swift", "py", "js", "ts", "jsx", "tsx",
                                "go", "rs", "c", "h", "cpp", "hpp", "java", "kt", "rb", "php", "html", "css",
                                "sh", "bash", "zsh", "sql", "xml", "toml", "ini", "cfg", "log"})
            QTest::newRow(ext) << QString::fromLatin1(ext) << true;
        QTest::newRow("jsonl") << QStringLiteral("jsonl") << false;
        QTest::newRow("none") << QString() << false;
        QTest::newRow("bak") << QStringLiteral("bak") << false;
    }
    void textTypesAreExactlyTheInlinedExtensions()
    {
        QFETCH(QString, extension);
        QFETCH(bool, inlined);
        QCOMPARE(ChatComposerText::textTypes().size(), 32);
        QCOMPARE(ChatComposerText::isTextType(extension), inlined);
        // A file without an extension is named 'plain', because 'f.' would still end in a dot.
        const QString name = extension.isEmpty() ? QStringLiteral("plain") : QStringLiteral("f.") + extension;
        const QUrl url = writeFile(m_dir, name, "x");
        // Inlining shows up as a fence marker in the rendered form.
        QCOMPARE(ChatComposerText::renderAttachmentForPrompt(url).contains(QStringLiteral("```")), inlined);
    }

    // At 200000 bytes a file is still inlined, and at 200001 it is described. Bytes that are not
    // valid UTF-8 are described even under a text extension. The extension match ignores case, and
    // names with markup or a line break are copied into the form unchanged.
    void rendersEachKindOfFile_data()
    {
        QTest::addColumn<QString>("name");
        QTest::addColumn<QByteArray>("bytes");
        QTest::addColumn<QString>("expectedTag"); // empty: described
        QTest::newRow("markdown") << "notes.md" << QByteArray("one line") << "md";
        QTest::newRow("upper-case json") << "Report.JSON" << QByteArray("{}") << "json";
        QTest::newRow("exactly the limit") << "a.txt" << QByteArray(200000, 'a') << "txt";
        QTest::newRow("one byte over") << "b.txt" << QByteArray(200001, 'a') << "";
        QTest::newRow("invalid utf-8") << "c.txt" << QByteArray("ok \xff\xfe bad") << "";
        QTest::newRow("jsx has no icon but is text") << "app.jsx" << QByteArray("<A/>") << "jsx";
        QTest::newRow("jsonl") << "x.jsonl" << QByteArray("{}") << "";
        QTest::newRow("pdf") << "y.pdf" << QByteArray("%PDF") << "";
        QTest::newRow("png") << "z.png" << QByteArray("\x89PNG") << "";
        QTest::newRow("no extension") << "Makefile" << QByteArray("all:") << "";
        QTest::newRow("name with markup") << "we**ird`name`.md" << QByteArray("x") << "md";
        QTest::newRow("name with line break") << "two\nlines.md" << QByteArray("x") << "md";
    }
    void rendersEachKindOfFile()
    {
        QFETCH(QString, name);
        QFETCH(QByteArray, bytes);
        QFETCH(QString, expectedTag);
        const QUrl url = writeFile(m_dir, name, bytes);
        const QString form = ChatComposerText::renderAttachmentForPrompt(url);
        // A described form is checked only at its ends, because the size text in between is
        // covered by the next slot.
        if (expectedTag.isEmpty()) {
            QVERIFY2(form.startsWith(QStringLiteral("📎 **") + name + QStringLiteral("** (")), qPrintable(form));
            QVERIFY(form.endsWith(QStringLiteral(" · binary, path: ") + url.toLocalFile() + QLatin1Char(')')));
        } else {
            QCOMPARE(form, inlined(name, expectedTag, QString::fromUtf8(bytes)));
        }
    }

    void describedSizeComesFromTheFileAttributes()
    {
        const QUrl url = writeFile(m_dir, "blob.bin", QByteArray(1500, 'x'));
        // A file that no longer exists is still described, with '0 bytes' as its size.
        QCOMPARE(ChatComposerText::renderAttachmentForPrompt(url), described(url, QStringLiteral("1.5 kB")));
        const QUrl gone = writeFile(m_dir, "gone.png", "x");
        QFile::remove(gone.toLocalFile());
        QCOMPARE(ChatComposerText::renderAttachmentForPrompt(gone), described(gone, QStringLiteral("0 bytes")));
    }

    // Nothing that could block or exhaust memory is read: each is described at once.
    void hostileFilesAreDescribedAtOnce()
    {
        // A FIFO with a text extension: opening it for reading would wait for a writer that never
        // comes.
        const QString fifo = m_dir.filePath("pipe.log");
        QCOMPARE(::mkfifo(QFile::encodeName(fifo).constData(), 0600), 0);
        const QString zero = m_dir.filePath("zero.txt");
        // A text-named link to /dev/zero, whose reads never reach an end.
        QVERIFY(QFile::link(QStringLiteral("/dev/zero"), zero));
        const QString big = m_dir.filePath("big.log");
        {
            QFile file(big);
            QVERIFY(file.open(QIODevice::WriteOnly));
            // Extends the file to 3 GB without writing its bytes, far over the 200000-byte inline
            // limit.
            QVERIFY(file.resize(qint64(3) * 1000 * 1000 * 1000));
        }
        // A directory named like markdown, and a link whose target does not exist.
        QVERIFY(QDir(m_dir.path()).mkdir(QStringLiteral("dir.md")));
        const QString dangling = m_dir.filePath("gone.txt");
        QVERIFY(QFile::link(m_dir.filePath("nowhere"), dangling));

        // Every one of the five must be described, with no fence, and the loop must finish within
        // a second, which fails if any of them is opened and read.
        QElapsedTimer timer;
        timer.start();
        for (const QString &path : {fifo, zero, big, m_dir.filePath("dir.md"), dangling}) {
            const QString form = ChatComposerText::renderAttachmentForPrompt(QUrl::fromLocalFile(path));
            QVERIFY2(form.contains(QStringLiteral(" · binary, path: ") + path), qPrintable(form));
            QVERIFY(!form.contains(QStringLiteral("```")));
        }
        // 3 × 10^9 bytes shows as '3.0 GB', so sizes are divided by 1000 per step. The dangling
        // link reports 0 bytes, like a missing file.
        QVERIFY(ChatComposerText::renderAttachmentForPrompt(QUrl::fromLocalFile(big)).contains(QStringLiteral("3.0 GB")));
        QVERIFY(ChatComposerText::renderAttachmentForPrompt(QUrl::fromLocalFile(dangling)).contains(QStringLiteral("(0 bytes")));
        QVERIFY(timer.elapsed() < 1000);
    }

    // Text alone comes back unchanged, and with no text the attachments stand alone. Otherwise the
    // text comes first, then a blank line, '---' and a blank line, then the attachments separated
    // by blank lines. Whitespace-only text counts as text and is kept as typed, and a file
    // attached twice appears twice.
    void assemblesTheMessage()
    {
        const QUrl notes = writeFile(m_dir, "notes.md", "x");
        const QUrl code = writeFile(m_dir, "a.py", "print(1)");
        const QUrl picture = writeFile(m_dir, "b.png", "\x89PNG");
        const QString notesForm = inlined("notes.md", "md", "x");
        using ChatComposerText::assembleMessage;
        QCOMPARE(assembleMessage("hello", {}), QStringLiteral("hello"));
        QCOMPARE(assembleMessage("", {notes}), notesForm);
        QCOMPARE(assembleMessage("hello", {notes}), QStringLiteral("hello\n\n---\n\n") + notesForm);
        QCOMPARE(assembleMessage("hi", {code, picture}),
                 QStringLiteral("hi\n\n---\n\n") + inlined("a.py", "py", "print(1)") + QStringLiteral("\n\n")
                     + ChatComposerText::renderAttachmentForPrompt(picture));
        QCOMPARE(assembleMessage("  ", {notes}), QStringLiteral("  \n\n---\n\n") + notesForm);
        QCOMPARE(assembleMessage("", {notes, notes}), notesForm + QStringLiteral("\n\n") + notesForm);
    }

    // Icons are chosen by extension, ignoring case. A name without an extension and a jsx file
    // both get the plain 'doc' icon, even though jsx is inlined as text. A kt file gets the code
    // icon.
    void iconsAndTitles()
    {
        using ChatComposerText::attachmentIconName;
        QCOMPARE(attachmentIconName(QUrl::fromLocalFile("/x/IMG.HEIC")), QStringLiteral("photo"));
        QCOMPARE(attachmentIconName(QUrl::fromLocalFile("/x/Makefile")), QStringLiteral("doc"));
        QCOMPARE(attachmentIconName(QUrl::fromLocalFile("/x/app.jsx")), QStringLiteral("doc"));
        QCOMPARE(attachmentIconName(QUrl::fromLocalFile("/x/a.PDF")), QStringLiteral("doc.richtext"));
        QCOMPARE(attachmentIconName(QUrl::fromLocalFile("/x/a.kt")),
                 QStringLiteral("chevron.left.forwardslash.chevron.right"));
        QCOMPARE(attachmentIconName(QUrl::fromLocalFile("/x/a.pptx")), QStringLiteral("rectangle.on.rectangle"));
    }
};

DZ_TEST(ChatComposerTextTest)
#include "tst_ChatComposerText.moc"
