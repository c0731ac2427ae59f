/*
 * Checks the chat record values on their own, with no engine running. ChatMessage works out its
 * prose and artifact count from its body, and each with… call returns a new value that keeps the
 * id, author, accent and timestamp. The tests also check field-by-field equality and qHash, the
 * exact raw strings of ChatModes and DesignLoop's stop-reason names. Every message and artifact
 * shares the fixed UTC stamp, so two separately built values can compare equal and only their ids
 * are random.
 */
#include "support/TestMain.h"

#include "Core/ChatColors.h"
#include "Chat/ChatMode.h"
#include "Chat/ChatRecords.h"
#include "DesignProjects/DesignLoop.h"

#include <QTest>

namespace {

const QDateTime stamp(QDate(2025, 3, 4), QTime(9, 15, 2), Qt::UTC);

// Each call draws a fresh QUuid, so two artifacts that differ only in path are still distinct
// values when their appended order is compared.
SkillArtifact artifact(const QString &path)
{
    return SkillArtifact{QUuid::createUuid(), QStringLiteral("deck"), path, QStringLiteral("Deck"), stamp};
}

} // namespace

class ChatRecordsTest : public QObject
{
    Q_OBJECT
private slots:
    void proseAndCountAlwaysFollowTheBody()
    {
        const ChatMessage message(QStringLiteral("You"), ChatColors::gray(),
                                  QStringLiteral("Intro ```html\n<p>a</p>\n``` outro"));
        // The fenced block is cut out, but the spaces on both sides of it stay, which leaves two
        // spaces between the words. Only the ends are trimmed, which is why the revised body below
        // reads just "Done".
        QCOMPARE(message.prose(), QStringLiteral("Intro  outro"));
        QCOMPARE(message.artifactCount(), 1);

        const QualityLoopBadge badge{2, 3, 4.5, QStringLiteral("clean")};
        // A new body makes prose and count be worked out again from it: the two closed fences, one
        // html and one svg, count as two artifacts.
        const ChatMessage revised = message.withQualityLoop(badge, QStringLiteral("Done ```html\n<b/>\n``` ```svg\n<svg/>\n```"));
        QCOMPARE(revised.id(), message.id());
        QCOMPARE(revised.author(), message.author());
        QCOMPARE(revised.accent(), message.accent());
        QCOMPARE(revised.timestamp(), message.timestamp());
        QCOMPARE(revised.artifactCount(), 2);
        QCOMPARE(revised.prose(), QStringLiteral("Done"));
        QCOMPARE(revised.qualityLoop(), badge);
        // Without a new body only the badge changes; the original is untouched.
        QCOMPARE(message.withQualityLoop(badge).body(), message.body());
        QVERIFY(!message.qualityLoop());
    }

    void copiesKeepIdentityAndAppendArtifacts()
    {
        const SkillArtifact first = artifact(QStringLiteral("a.pdf"));
        const SkillArtifact second = artifact(QStringLiteral("b.csv"));
        // The arguments run author, accent, body, isError, timestamp, breakdown, id, badge and
        // artifacts. The one-artifact list here is the start that withSkillArtifacts appends to.
        const ChatMessage message(QStringLiteral("Designer"), ChatColors::cyan(), QStringLiteral("x"), true, stamp,
                                  QStringLiteral("breakdown"), QUuid::createUuid(), std::nullopt, {first});
        const ChatMessage withTwo = message.withSkillArtifacts({second});
        QCOMPARE(withTwo.skillArtifacts(), QList<SkillArtifact>({first, second}));
        QCOMPARE(withTwo.id(), message.id());
        QVERIFY(withTwo.isError());
        QCOMPARE(withTwo.multiModelBreakdown(), QStringLiteral("breakdown"));

        const QualityLoopBadge badge{1, 0, 0, QStringLiteral("clean")};
        const ChatMessage badged = withTwo.withQualityLoop(badge, QStringLiteral("new"));
        QCOMPARE(badged.skillArtifacts().size(), 2);
        // An empty list appends nothing and leaves the badge in place.
        QCOMPARE(badged.withSkillArtifacts({}).qualityLoop(), badge);
    }

    void equalityAndHashingCoverEveryField()
    {
        const QUuid id = QUuid::createUuid();
        const ChatMessage a(QStringLiteral("A"), ChatColors::gray(), QStringLiteral("b"), false, stamp, {}, id);
        const ChatMessage same(QStringLiteral("A"), ChatColors::gray(), QStringLiteral("b"), false, stamp, {}, id);
        QCOMPARE(a, same);
        QCOMPARE(qHash(a), qHash(same));
        QVERIFY(!(a == ChatMessage(QStringLiteral("A"), ChatColors::orange(), QStringLiteral("b"), false, stamp, {}, id)));
        // An empty breakdown text is a different value from no breakdown at all, so these two
        // messages are unequal.
        QVERIFY(!(a == ChatMessage(QStringLiteral("A"), ChatColors::gray(), QStringLiteral("b"), false, stamp,
                                   QStringLiteral(""), id)));

        const QualityLoopBadge zero{1, 1, 0.0, QStringLiteral("clean")};
        const QualityLoopBadge minusZero{1, 1, -0.0, QStringLiteral("clean")};
        // For doubles, 0.0 == -0.0 holds, so the hash must agree with equality on these two
        // badges. Both sides use the same seed, 7.
        QCOMPARE(zero, minusZero);
        QCOMPARE(qHash(zero, 7), qHash(minusZero, 7));
    }

    void chatModeRawValuesAreExact()
    {
        QCOMPARE(ChatModes::fromRawValue(QStringLiteral("plan")), ChatMode::plan);
        QCOMPARE(ChatModes::fromRawValue(QStringLiteral("design")), ChatMode::design);
        // Matching is exact: a capitalised name or an empty string gives no mode.
        QVERIFY(!ChatModes::fromRawValue(QStringLiteral("Design")));
        QVERIFY(!ChatModes::fromRawValue(QString()));
        QCOMPARE(ChatModes::rawValue(ChatMode::plan), QStringLiteral("plan"));
    }

    void stopReasonsReadAsTheirCaseNames()
    {
        QCOMPARE(DesignLoop::stopReasonName(DesignLoop::StopReason::maxIterations), QStringLiteral("maxIterations"));
        // Each name is the enum case's identifier spelled as written.
        QCOMPARE(DesignLoop::stopReasonName(DesignLoop::StopReason::criticFailed), QStringLiteral("criticFailed"));
    }
};

DZ_TEST(ChatRecordsTest)
#include "tst_ChatRecords.moc"
