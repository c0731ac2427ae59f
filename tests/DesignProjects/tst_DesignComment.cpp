/*
 * Checks how DesignComment is written to and read from JSON. storedComment is the reference
 * record: tests compare toJson output against it, or change one key of it before calling fromJson.
 * Writing upper-cases the ids and drops sub-second time. The optional designHash and resolvedAt
 * keys appear only when set. Reading takes ids in either case, ignores unknown keys and refuses a
 * missing or mistyped field, naming that field in its error.
 */
#include "support/TestMain.h"

#include "DesignProjects/DesignComment.h"
#include "Platform/Json.h"

#include <QJsonDocument>
#include <QTest>

namespace {

// Both ids are upper case, so the expected JSON matches toJson output text for text.
const QString idText = QStringLiteral("6F1C2A3B-4D5E-4F60-8172-93A4B5C6D7E8");
const QString projectText = QStringLiteral("0A1B2C3D-4E5F-4061-8273-94A5B6C7D8E9");

// QJsonObject keeps its keys sorted, which is why the key list below comes out in alphabetical
// order.
QJsonObject storedComment()
{
    return {{"id", idText},        {"projectID", projectText}, {"markerX", 0.25},
            {"markerY", 0.5},      {"body", "Bigger title"},   {"author", "Companion"},
            {"createdAt", "2025-01-31T09:15:00Z"}};
}

} // namespace

class DesignCommentTest : public QObject
{
    Q_OBJECT
private slots:
    void writesTheSevenKeysWithUpperCaseIdsAndWholeSeconds()
    {
        DesignComment comment;
        // The id is parsed from lower case, so the equality check below shows that writing
        // upper-cases it.
        comment.id = QUuid::fromString(idText.toLower());
        comment.projectID = QUuid::fromString(projectText);
        comment.markerX = 0.25;
        comment.markerY = 0.5;
        comment.body = QStringLiteral("Bigger title");
        comment.author = QStringLiteral("Companion");
        // The 700 ms are there on purpose: the stored "09:15:00Z" has no fraction, so writing
        // drops them rather than rounding up.
        comment.createdAt = QDateTime(QDate(2025, 1, 31), QTime(9, 15, 0, 700), Qt::UTC);

        const QJsonObject json = comment.toJson();
        QCOMPARE(json, storedComment());
        // With designHash and resolvedAt unset, exactly these seven keys are written.
        QCOMPARE(json.keys(), (QStringList{"author", "body", "createdAt", "id", "markerX", "markerY", "projectID"}));

        const std::optional<DesignComment> back = DesignComment::fromJson(json);
        QVERIFY(back);
        QCOMPARE(back->id, comment.id);
        // After the round trip the milliseconds are gone, leaving 09:15:00.000 UTC.
        QCOMPARE(back->createdAt, QDateTime(QDate(2025, 1, 31), QTime(9, 15), Qt::UTC));
    }

    // The design it was pinned on and the moment a revision answered it
    // ride along only when known; a comment kept before them reads as open
    // and as belonging to any design.
    void keepsItsDesignAndResolutionWhenKnown()
    {
        // The reference record has neither designHash nor resolvedAt, like a comment stored before
        // those keys existed.
        const std::optional<DesignComment> old = DesignComment::fromJson(storedComment());
        QVERIFY(old);
        QVERIFY(!old->isResolved());
        QVERIFY(old->belongsTo(QStringLiteral("<p>any</p>")));

        DesignComment comment = *old;
        // The hash is taken from padded text, yet belongsTo matches the unpadded "<p>shown</p>"
        // below, so the surrounding whitespace does not change the hash.
        comment.designHash = DesignComment::designHashOf(QStringLiteral("  <p>shown</p>\n"));
        comment.resolvedAt = QDateTime(QDate(2025, 2, 1), QTime(8, 0), Qt::UTC);
        const QJsonObject json = comment.toJson();
        // The stored hash text is 64 characters long.
        QCOMPARE(json.value("designHash").toString().size(), 64);
        QCOMPARE(json.value("resolvedAt").toString(), QStringLiteral("2025-02-01T08:00:00Z"));
        const std::optional<DesignComment> back = DesignComment::fromJson(json);
        QVERIFY(back);
        QCOMPARE(*back, comment);
        QVERIFY(back->isResolved());
        QVERIFY(back->belongsTo(QStringLiteral("<p>shown</p>")));
        QVERIFY(!back->belongsTo(QStringLiteral("<p>another</p>")));
        // The old comment is open and the resolved one is not, so the count is 1.
        QCOMPARE(DesignComment::openCount({*old, *back}), 1);
    }

    void readsIdsInEitherCaseAndIgnoresExtraKeys()
    {
        QJsonObject json = storedComment();
        // insert replaces the existing id with its lower-case form.
        json.insert("id", idText.toLower());
        json.insert("colour", "pink");
        const std::optional<DesignComment> comment = DesignComment::fromJson(json);
        QVERIFY(comment);
        QCOMPARE(comment->id, QUuid::fromString(idText));
        // Writing it back drops "colour" and upper-cases the id again.
        QCOMPARE(comment->toJson(), storedComment());
    }

    void refusesARecordWithAMissingOrMistypedField_data()
    {
        QTest::addColumn<QString>("key");
        QTest::addColumn<QJsonValue>("value"); // undefined: the key is left out
        QTest::newRow("no author") << "author" << QJsonValue(QJsonValue::Undefined);
        QTest::newRow("null body") << "body" << QJsonValue(QJsonValue::Null);
        QTest::newRow("markerX as text") << "markerX" << QJsonValue("0.25");
        // Reading refuses fractions even though writing only drops them.
        QTest::newRow("fractional seconds") << "createdAt" << QJsonValue("2025-01-31T09:15:00.5Z");
        // The same moment written with an offset is refused; only the Z form reads.
        QTest::newRow("offset date") << "createdAt" << QJsonValue("2025-01-31T10:15:00+01:00");
        QTest::newRow("id in braces") << "id" << QJsonValue("{" + idText + "}");
        QTest::newRow("projectID not a UUID") << "projectID" << QJsonValue("../../etc");
    }
    void refusesARecordWithAMissingOrMistypedField()
    {
        QFETCH(QString, key);
        QFETCH(QJsonValue, value);
        QJsonObject json = storedComment();
        if (value.isUndefined())
            json.remove(key);
        else
            json.insert(key, value);
        QString error;
        QVERIFY(!DesignComment::fromJson(json, &error));
        // The error text has to name the offending key.
        QVERIFY2(error.contains(key), qPrintable(error));
    }

    void equalityAndHashCoverEveryField()
    {
        const DesignComment first = *DesignComment::fromJson(storedComment());
        DesignComment second = first;
        QCOMPARE(first, second);
        QCOMPARE(qHash(first), qHash(second));
        // One second's difference must change both equality and the hash.
        second.createdAt = second.createdAt.addSecs(1);
        QVERIFY(first != second);
        QVERIFY(qHash(first) != qHash(second));
    }
};

DZ_TEST(DesignCommentTest)

#include "tst_DesignComment.moc"
