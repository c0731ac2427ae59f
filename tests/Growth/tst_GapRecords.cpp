/*
 * Checks Gap, the record Gap::fromJsonRow builds from one JSON finding row plus a source file name
 * and a read time. Rows are written as raw JSON so that missing and wrongly typed fields can be
 * tried, and the variantOf overloads turn optional fields into an invalid QVariant when absent so
 * that data rows can compare them directly. The tests pin the content hash, the defaults and type
 * rules of each field, and the fallback of the time stamp to the read time. They also pin a fresh
 * id per build and the rank, emoji and colour derived from juror and severity.
 */
#include "support/TestMain.h"

#include "Growth/Gap.h"

#include <QJsonDocument>
#include <QTest>

namespace {

// Rows whose ts cannot be read as a UTC or offset time take this value, as readsTheTimeStamp
// expects.
const QDateTime readAt = QDateTime::fromString(QStringLiteral("2026-06-01T12:00:00Z"), Qt::ISODate);

// Unparsable JSON yields an empty object, which has no finding and so yields no gap.
std::optional<Gap> gapOf(const QByteArray &json)
{
    return Gap::fromJsonRow(QJsonDocument::fromJson(json).object(), QStringLiteral("a.jsonl"), readAt);
}

// Absent optionals become an invalid QVariant, equal to the default-constructed `absent` in the
// data rows; the qint64 overload keeps the type, so the line compares equal to
// QVariant(qint64(7)).
QVariant variantOf(const std::optional<QString> &text)
{
    return text ? QVariant(*text) : QVariant();
}

QVariant variantOf(std::optional<qint64> number)
{
    return number ? QVariant(*number) : QVariant();
}

} // namespace

// One finding row as a gap: its defaults, the types it accepts, its content
// hash (a stored format) and the labels and colours derived from it.
class GapRecordTest : public QObject
{
    Q_OBJECT

private slots:
    // The expected hashes are a stored format, so these rows must keep matching exactly. Splitting
    // "ab"+"c" and "a"+"bc" across rule and file shows the fields are not hashed as a bare
    // concatenation. Written-out defaults and wrongly typed fields hash like the row that has only
    // defaults, and a line of 12.0 hashes like 12.
    void contentHashIsStable_data()
    {
        QTest::addColumn<QByteArray>("row");
        QTest::addColumn<QString>("hash");
        QTest::newRow("every field") << QByteArray(R"({"juror":"claude","severity":"P1","rule":"contrast",)"
                                                   R"("file":"src/index.html","line":12,)"
                                                   R"("finding":"Low contrast on the primary button"})")
                                     << "bcfc6bd216ea60d";
        QTest::newRow("defaults only") << QByteArray(R"({"finding":"Missing alt text"})") << "5fed06b7b55c63fc";
        QTest::newRow("rule ab, file c") << QByteArray(R"({"juror":"qa","severity":"P2","rule":"ab","file":"c","finding":"x"})")
                                         << "d0fea1241ee26a89";
        QTest::newRow("rule a, file bc") << QByteArray(R"({"juror":"qa","severity":"P2","rule":"a","file":"bc","finding":"x"})")
                                         << "1067fbbe9327ee0d";
        // Defaults and fields of the wrong type hash as their stand-ins.
        QTest::newRow("defaults written out") << QByteArray(R"({"juror":"unknown","severity":"P3","rule":5,"line":"12",)"
                                                            R"("finding":"Missing alt text"})")
                                              << "5fed06b7b55c63fc";
        QTest::newRow("line 12.0 is line 12") << QByteArray(R"({"juror":"claude","severity":"P1","rule":"contrast",)"
                                                            R"("file":"src/index.html","line":12.0,)"
                                                            R"("finding":"Low contrast on the primary button"})")
                                              << "bcfc6bd216ea60d";
    }

    void contentHashIsStable()
    {
        QFETCH(QByteArray, row);
        const std::optional<Gap> gap = gapOf(row);
        QVERIFY(gap);
        QTEST(gap->contentHash, "hash");
    }

    // The hash takes the first 200 user-perceived characters of the finding:
    // accents written as combining marks and emoji with skin tones count one each.
    void theHashCutsTheFindingAfter200Characters()
    {
        // Each "e" with a combining acute counts as one character and so does each thumbs-up with
        // its skin tone, so this prefix holds 199 characters and the first character of `rest` is
        // the 200th.
        const QString first199 = QStringLiteral("e\u0301").repeated(100) + QStringLiteral("👍🏽").repeated(99);
        const auto hashOf = [&](const QString &rest) {
            return gapHash(QStringLiteral("qa"), QStringLiteral("P2"), std::nullopt, std::nullopt, std::nullopt,
                           first199 + rest);
        };
        // Text after the 200th character does not change the hash, while a different 200th
        // character does.
        QCOMPARE(hashOf(QStringLiteral("X and one ending")), hashOf(QStringLiteral("X, another")));
        QVERIFY(hashOf(QStringLiteral("X and one ending")) != hashOf(QStringLiteral("Y and one ending")));
        // A combining mark after the final X joins the 200th character, so it still changes the
        // hash.
        QVERIFY(hashOf(QStringLiteral("X")) != hashOf(QStringLiteral("X\u0301")));
    }

    // Missing juror and severity default to "unknown" and "P3", and other severity strings such as
    // lower-case "p1" are kept as given. A field of the wrong type counts as absent, and a line
    // must be a whole number within qint64, so 12.5 and 1e20 are dropped while 12.0 becomes 12.
    // Empty strings are kept rather than treated as missing, and unknown keys such as "extra" are
    // ignored.
    void readsARow_data()
    {
        QTest::addColumn<QByteArray>("row");
        QTest::addColumn<QString>("juror");
        QTest::addColumn<QString>("severity");
        QTest::addColumn<QVariant>("rule");
        QTest::addColumn<QVariant>("file");
        QTest::addColumn<QVariant>("line");
        QTest::addColumn<QVariant>("fix");
        const QVariant absent;
        QTest::newRow("every key") << QByteArray(R"({"juror":"codex","severity":"P0","rule":"r","file":"f.c",)"
                                                 R"("line":7,"finding":"F","suggested_fix":"do it","extra":1})")
                                   << "codex" << "P0" << QVariant("r") << QVariant("f.c") << QVariant(qint64(7))
                                   << QVariant("do it");
        QTest::newRow("no juror, no severity") << QByteArray(R"({"finding":"F"})") << "unknown" << "P3" << absent
                                               << absent << absent << absent;
        QTest::newRow("other severities kept") << QByteArray(R"({"severity":"p1","finding":"F"})") << "unknown" << "p1"
                                               << absent << absent << absent << absent;
        QTest::newRow("wrong types count as missing")
            << QByteArray(R"({"juror":1,"severity":null,"rule":5,"file":[],"line":"12","suggested_fix":{},"finding":"F"})")
            << "unknown" << "P3" << absent << absent << absent << absent;
        QTest::newRow("line 12.5") << QByteArray(R"({"line":12.5,"finding":"F"})") << "unknown" << "P3" << absent
                                   << absent << absent << absent;
        QTest::newRow("line 12.0") << QByteArray(R"({"line":12.0,"finding":"F"})") << "unknown" << "P3" << absent
                                   << absent << QVariant(qint64(12)) << absent;
        QTest::newRow("line 1e20") << QByteArray(R"({"line":1e20,"finding":"F"})") << "unknown" << "P3" << absent
                                   << absent << absent << absent;
        QTest::newRow("empty texts are kept") << QByteArray(R"({"juror":"","rule":"","suggested_fix":"","finding":"F"})")
                                              << "" << "P3" << QVariant("") << absent << absent << QVariant("");
    }

    void readsARow()
    {
        QFETCH(QByteArray, row);
        const std::optional<Gap> gap = gapOf(row);
        QVERIFY(gap);
        QTEST(gap->juror, "juror");
        QTEST(gap->severity, "severity");
        QTEST(variantOf(gap->rule), "rule");
        QTEST(variantOf(gap->file), "file");
        QTEST(variantOf(gap->line), "line");
        QTEST(variantOf(gap->suggestedFix), "fix");
        QCOMPARE(gap->finding, QStringLiteral("F"));
        // Each freshly read gap counts one occurrence and records the source file name passed to
        // fromJsonRow.
        QCOMPARE(gap->occurrenceCount, 1);
        QCOMPARE(gap->sourceFile, QStringLiteral("a.jsonl"));
    }

    // A finding that is missing, empty, a number or null yields no gap at all.
    void aRowWithoutAFindingIsNoGap_data()
    {
        QTest::addColumn<QByteArray>("row");
        QTest::newRow("missing") << QByteArray(R"({"juror":"qa"})");
        QTest::newRow("empty") << QByteArray(R"({"finding":""})");
        QTest::newRow("a number") << QByteArray(R"({"finding":7})");
        QTest::newRow("null") << QByteArray(R"({"finding":null})");
    }

    void aRowWithoutAFindingIsNoGap()
    {
        QFETCH(QByteArray, row);
        QVERIFY(!gapOf(row));
    }

    // Only full date-times with Z or a numeric offset are read, converted to UTC; a fractional
    // second, no zone, a date alone, an impossible day or free text all fall back to readAt.
    void readsTheTimeStamp_data()
    {
        QTest::addColumn<QString>("ts");
        QTest::addColumn<QDateTime>("expected");
        const auto utc = [](const char *text) { return QDateTime::fromString(QString::fromLatin1(text), Qt::ISODate); };
        QTest::newRow("Z") << "2026-03-01T09:15:00Z" << utc("2026-03-01T09:15:00Z");
        QTest::newRow("offset") << "2026-03-01T09:15:00+02:00" << utc("2026-03-01T07:15:00Z");
        QTest::newRow("a fraction") << "2026-03-01T09:15:00.5Z" << readAt;
        QTest::newRow("no zone") << "2026-03-01T09:15:00" << readAt;
        QTest::newRow("a date only") << "2026-03-01" << readAt;
        QTest::newRow("no such day") << "2026-02-30T10:00:00Z" << readAt;
        QTest::newRow("not a time") << "yesterday" << readAt;
    }

    void readsTheTimeStamp()
    {
        QFETCH(QString, ts);
        // The row is built as an object and serialised so that the ts string goes through the same
        // JSON parse as the other rows.
        const std::optional<Gap> gap = gapOf(QJsonDocument(QJsonObject{{"finding", "F"}, {"ts", ts}}).toJson());
        QVERIFY(gap);
        QTEST(gap->ts.toUTC(), "expected");
    }

    // Two reads of the same row get different ids but the same content hash, so identity and
    // content are kept apart.
    void eachBuildGetsAFreshIdentity()
    {
        const QByteArray row = R"({"finding":"F"})";
        QVERIFY(gapOf(row)->id != gapOf(row)->id);
        QCOMPARE(gapOf(row)->contentHash, gapOf(row)->contentHash);
    }

    // Severities P0 to P3 rank 0 to 3; anything else, including lower-case "p1", "P4" or empty,
    // ranks 4 and is grey. The emoji lookup is case-sensitive, so "QA" and "unknown" get the
    // bullet. The colour follows severity alone, which is why "unknown" at P3 matches codex at P3.
    void derivedLabels_data()
    {
        QTest::addColumn<QString>("juror");
        QTest::addColumn<QString>("severity");
        QTest::addColumn<int>("rank");
        QTest::addColumn<QString>("emoji");
        QTest::addColumn<QColor>("colour");
        const QColor grey(142, 142, 147);
        QTest::newRow("apple P0") << "apple" << "P0" << 0 << "🍎" << QColor::fromRgbF(0.93f, 0.20f, 0.20f);
        QTest::newRow("pixar P1") << "pixar" << "P1" << 1 << QStringLiteral("\U0001F39E\uFE0F") << QColor::fromRgbF(0.98f, 0.55f, 0.10f);
        QTest::newRow("claude P2") << "claude" << "P2" << 2 << "🎯" << QColor::fromRgbF(0.85f, 0.69f, 0.21f);
        QTest::newRow("codex P3") << "codex" << "P3" << 3 << "🔨" << QColor::fromRgbF(0.45f, 0.55f, 0.65f);
        QTest::newRow("chatgpt p1") << "chatgpt" << "p1" << 4 << "🎬" << grey;
        QTest::newRow("qa P4") << "qa" << "P4" << 4 << "🤝" << grey;
        QTest::newRow("QA is not qa") << "QA" << "" << 4 << "•" << grey;
        QTest::newRow("unknown") << "unknown" << "P3" << 3 << "•" << QColor::fromRgbF(0.45f, 0.55f, 0.65f);
    }

    void derivedLabels()
    {
        QFETCH(QString, juror);
        QFETCH(QString, severity);
        // A default Gap with only juror and severity set is enough for every derived value.
        Gap gap;
        gap.juror = juror;
        gap.severity = severity;
        QTEST(gap.severityRank(), "rank");
        QTEST(gap.jurorEmoji(), "emoji");
        QTEST(gap.severityColor(), "colour");
        // Every colour must be fully opaque.
        QCOMPARE(gap.severityColor().alphaF(), 1.0f);
    }
};

DZ_TEST(GapRecordTest)

#include "tst_GapRecords.moc"
