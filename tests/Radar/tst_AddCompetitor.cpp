/*
 * Tests the add competitor form. Its slugify makes the id from the typed name, and submit hands
 * the trimmed fields to the radar service given by setRadar, which writes them to the user
 * registry file. A refused submit sets errorMsg and leaves dismissRequested unsent, while a blank
 * name is refused with no message at all. Each test starts from a cleared radar and a system
 * registry with one entry, which the collision case depends on.
 */
#include "RadarRig.h"

#include "support/FileSizeLimit.h"
#include "support/TestMain.h"

#include "Radar/AddCompetitorForm.h"

#include <QTest>

using namespace RadarRig;

namespace {

// Reads the user registry from disk on every call and returns an empty object when no entry has
// the id, so value() on it gives an empty string.
QJsonObject addedEntry(const QString &id)
{
    for (const QJsonValue &entry : userRegistry().value("competitors").toArray())
        if (entry.toObject().value("id").toString() == id)
            return entry.toObject();
    return {};
}

} // namespace

// The add competitor form: the id made from the name, what it hands the radar
// service, and what it says when the add is refused.
class AddCompetitorFormTest : public QObject
{
    Q_OBJECT

private slots:
    // Clears what earlier functions wrote and puts one system entry in place, whose id is the one
    // "ACME" slugifies to.
    void init()
    {
        clearRadar();
        writeRegistry({QJsonObject{{"id", "acme"}, {"name", "Acme"}}});
    }

    // From these rows: letters are lowered, and each space or underscore becomes one hyphen. Other
    // marks, tabs, NUL, combining marks and the non-Latin letters shown are dropped. Blanks are
    // not trimmed first, so leading blanks give "--help".
    void slugify_data()
    {
        QTest::addColumn<QString>("name");
        QTest::addColumn<QString>("id");
        QTest::newRow("Acme Corp") << "Acme Corp" << "acme-corp";
        QTest::newRow("Foo_Bar 2") << "Foo_Bar 2" << "foo-bar-2";
        QTest::newRow("R&D Tools") << "R&D Tools" << "rd-tools";
        QTest::newRow("Café") << QString::fromUtf8("Café") << QString::fromUtf8("café");
        QTest::newRow("CJK") << QString::fromUtf8("東京") << "";
        QTest::newRow("emoji") << QString::fromUtf8("🙂") << "";
        QTest::newRow("trailing blank") << "Acme " << "acme-";
        QTest::newRow("leading blanks") << "  help" << "--help";
        QTest::newRow("combining mark") << QString::fromUtf8("Cafe\u0301") << "cafe";
        QTest::newRow("right-to-left") << QString::fromUtf8("שלום 1") << "-1";
        QTest::newRow("NUL") << QString("a") + QChar(u'\0') + "b" << "ab";
        QTest::newRow("tab") << "a\tb" << "ab";
    }

    void slugify()
    {
        QFETCH(QString, name);
        QTEST(AddCompetitorForm::slugify(name), "id");
    }

    // The stored name is trimmed, but the id comes from the untrimmed name, so "Acme " is stored
    // under "acme-". A blank vendor is stored as "Unknown", while the URL keeps its blanks.
    // Category and threat level start at "custom" and "medium", and the news query is made from
    // the name.
    void submitStoresWhatWasTyped()
    {
        CompetitorRadarService service;
        AddCompetitorForm form;
        form.setRadar(&service);
        QSignalSpy dismissed(&form, &AddCompetitorForm::dismissRequested);
        form.setName("Acme ");
        form.setProperty("vendor", "   ");
        form.setProperty("productURL", " https://x ");
        QCOMPARE(form.property("category").toString(), "custom");
        QCOMPARE(form.property("threatLevel").toString(), "medium");
        QVERIFY(form.submit());
        QCOMPARE(dismissed.count(), 1);
        const QJsonObject entry = addedEntry("acme-");
        QCOMPARE(entry.value("name").toString(), "Acme");
        QCOMPARE(entry.value("vendor").toString(), "Unknown");
        QCOMPARE(entry.value("threat_level").toString(), "medium");
        QCOMPARE(entry.value("urls").toObject(), (QJsonObject{{"product", " https://x "}, {"news_query", "Acme update 2026"}}));
        QVERIFY(form.errorMsg().isEmpty());

        // Optional fields that are blank after trimming are left out, and the urls object is
        // omitted when both of its fields are blank.
        AddCompetitorForm blanks;
        blanks.setRadar(&service);
        blanks.setName("Beta");
        blanks.setProperty("productURL", "  ");
        blanks.setProperty("newsQuery", "");
        blanks.setProperty("differentiator", "\t");
        QVERIFY(blanks.submit());
        QVERIFY(!addedEntry("beta").contains("urls"));
        QVERIFY(!addedEntry("beta").contains("differentiator_we_have"));
    }

    void blankNamesCannotBeSubmitted_data()
    {
        QTest::addColumn<QString>("name");
        QTest::newRow("empty") << "";
        QTest::newRow("spaces") << "   ";
        QTest::newRow("tab") << "\t";
    }

    // A blank name is refused quietly: canSubmit is false, submit writes no file and no message
    // appears.
    void blankNamesCannotBeSubmitted()
    {
        QFETCH(QString, name);
        CompetitorRadarService service;
        AddCompetitorForm form;
        form.setRadar(&service);
        form.setName(name);
        QVERIFY(!form.canSubmit());
        QVERIFY(!form.submit());
        QVERIFY(form.errorMsg().isEmpty());
        QVERIFY(!QFileInfo::exists(AppPaths::userCompetitorRegistry()));
    }

    // Three refusals in turn: a name with no usable characters, an id taken by the system
    // registry, and a failed write.
    void refusalsSayWhy()
    {
        CompetitorRadarService service;
        AddCompetitorForm form;
        form.setRadar(&service);
        QSignalSpy dismissed(&form, &AddCompetitorForm::dismissRequested);

        form.setName(QString::fromUtf8("🙂"));
        QVERIFY(!form.submit());
        QCOMPARE(form.errorMsg(), "Name must produce a valid id (letters/numbers).");

        // "ACME" slugifies to the id from init, so the add is refused before anything is written.
        form.setName("ACME");
        form.setProperty("vendor", "V");
        QVERIFY(!form.submit());
        QCOMPARE(form.errorMsg(), "Couldn't add \u2014 id 'acme' collides with system registry. Try a different name.");
        // Editing the name does not clear the last error, and the other fields keep their values
        // after a refusal.
        form.setName("ACME typed on");
        QCOMPARE(form.errorMsg(), "Couldn't add \u2014 id 'acme' collides with system registry. Try a different name.");
        QCOMPARE(form.property("vendor").toString(), "V");
        QVERIFY(!QFileInfo::exists(AppPaths::userCompetitorRegistry()));

        form.setName("Writes Fail");
        {
            // The file size limit only lasts for this scope, so the save fails inside it and later
            // tests can still write.
            FileSizeLimit limit;
            QVERIFY(!form.submit());
        }
        QVERIFY2(form.errorMsg().startsWith("Couldn't save the competitor registry: "), qPrintable(form.errorMsg()));
        // The message must carry the write error after the fixed prefix, not just the prefix
        // alone.
        QVERIFY(form.errorMsg().size() > QString("Couldn't save the competitor registry: ").size());
        QCOMPARE(dismissed.count(), 0);
    }

    // A very long name is accepted and stored whole, while a name of only NUL slugifies to nothing
    // and gets the id message.
    void oddNamesGiveAnIdOrTheMessage()
    {
        CompetitorRadarService service;
        AddCompetitorForm form;
        form.setRadar(&service);
        form.setName(QString(10000, 'n'));
        QVERIFY(form.submit());
        QCOMPARE(addedEntry(QString(10000, 'n')).value("name").toString(), QString(10000, 'n'));
        form.setName(QString(QChar(u'\0')));
        QVERIFY(!form.submit());
        QCOMPARE(form.errorMsg(), "Name must produce a valid id (letters/numbers).");
    }

    // Each submit of the same id replaces the earlier entry, so one entry remains with the later
    // vendor.
    void theSameIDAgainReplacesTheEntry()
    {
        CompetitorRadarService service;
        for (const QString vendor : {"First", "Second"}) {
            AddCompetitorForm form;
            form.setRadar(&service);
            form.setName("Mine");
            form.setProperty("vendor", vendor);
            QVERIFY(form.submit());
        }
        QCOMPARE(userRegistry().value("competitors").toArray().size(), 1);
        QCOMPARE(addedEntry("mine").value("vendor").toString(), "Second");
    }
};
DZ_TEST(AddCompetitorFormTest)

#include "tst_AddCompetitor.moc"
