/*
 * Table-driven check that SkillArtifact takes a lower-case extension from the last path component
 * only and maps it to a chip symbol, falling back to "doc" when the extension is unknown, missing
 * or only a hidden name.
 */
#include "support/TestMain.h"

#include "Skills/SkillArtifact.h"

#include <QTest>

namespace {

// Every field but the path is fixed, so the rows differ by path alone.
SkillArtifact artifact(const QString &path)
{
    return SkillArtifact{QUuid::createUuid(), QStringLiteral("deck"), path, QStringLiteral("Deck"), QDateTime()};
}

} // namespace

// A produced file's extension and the symbol of its chip.
class SkillArtifactTest : public QObject
{
    Q_OBJECT
private slots:
    void skillFileIcons_data()
    {
        QTest::addColumn<QString>("path");
        QTest::addColumn<QString>("extension");
        QTest::addColumn<QString>("icon");
        QTest::newRow("capital PPTX") << "/out/deck.PPTX" << "pptx" << "rectangle.on.rectangle";
        QTest::newRow("no extension") << "/out/notes" << "" << "doc";
        QTest::newRow("zip") << "a.zip" << "zip" << "doc";
        QTest::newRow("MOV clip") << "clip.MOV" << "mov" << "play.rectangle";
        QTest::newRow("csv") << "sheet.csv" << "csv" << "tablecells";
        QTest::newRow("docx") << "r.docx" << "docx" << "doc.text";
        QTest::newRow("pdf") << "r.pdf" << "pdf" << "doc.richtext";
        QTest::newRow("jpeg") << "p.jpeg" << "jpeg" << "photo";
        // The dot sits in a folder name, and only the last component counts, so there is no
        // extension.
        QTest::newRow("dot in a folder only") << "/out.v2/notes" << "" << "doc";
        QTest::newRow("ends in a dot") << "/out/report." << "" << "doc";
        // A name whose only dot comes first, as in a hidden file, gives no extension rather than
        // "pdf".
        QTest::newRow("hidden name") << "/out/.pdf" << "" << "doc";
        QTest::newRow("no file name") << "" << "" << "doc";
        QTest::newRow("root") << "/" << "" << "doc";
        // A trailing slash is passed over, and the last named component still supplies "pptx".
        QTest::newRow("trailing slash") << "/out/deck.pptx/" << "pptx" << "rectangle.on.rectangle";
    }
    void skillFileIcons()
    {
        QFETCH(QString, path);
        QFETCH(QString, extension);
        QFETCH(QString, icon);
        QCOMPARE(artifact(path).fileExtension(), extension);
        QCOMPARE(artifact(path).iconName(), icon);
    }
};

DZ_TEST(SkillArtifactTest)
#include "tst_SkillArtifact.moc"
