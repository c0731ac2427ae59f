/*
 * Tests the three layers of the design critic. CriticIssue covers raw enum texts, strict decoding,
 * JSON round trips and identity. The reviewer prompt and answer tests cover the golden prompt
 * text, the 8000-grapheme cut of the HTML, lenient or strict parsing of model answers, and the
 * badge shown for an audit. DesignCritic tests cover the audit cycle. onDesignChanged waits for a
 * quiet spell, skips blank or already audited designs and sends one generate request through the
 * linked fakes. It then parses the reply, keeps the last good audit on failure and drops an open
 * request when a newer design arrives. CriticRig builds that setup, and tests queue replies on it
 * before handing in designs.
 */
#include "DesignModelFakes.h"

#include "support/StdoutCapture.h"
#include "support/TestFiles.h"
#include "support/TestMain.h"

#include "DesignProjects/CriticIssue.h"
#include "DesignProjects/CriticPresentation.h"
#include "DesignProjects/DesignCritic.h"
#include "Platform/Graphemes.h"

#include <QElapsedTimer>
#include <QFile>
#include <QSignalSpy>
#include <QTest>

using namespace std::chrono_literals;

namespace {

// "selector|severity|category|message|suggestion", one per finding.
QStringList described(const QList<CriticIssue> &issues)
{
    // Each finding becomes one pipe-joined line, so a whole parse result compares as a string
    // list. The raw texts show what severity and category each value was decoded to.
    QStringList lines;
    for (const CriticIssue &issue : issues)
        lines << QStringList{issue.selector(), CriticIssue::rawValue(issue.severity()),
                             CriticIssue::rawValue(issue.category()), issue.message(), issue.suggestion()}
                     .join('|');
    return lines;
}

// A valid record; each decodingIsStrict row changes or removes one key of it.
QJsonObject issueJson()
{
    return {{"id", "5f0c2a3e-8d7b-4f5a-9a1e-2b3c4d5e6f70"},
            {"selector", ".btn"},
            {"severity", "warning"},
            {"category", "layout"},
            {"message", "m"},
            {"suggestion", "s"}};
}

// A model answer with exactly one valid finding, used both as parser input and as a queued fake
// reply.
const QString oneWarning = QStringLiteral(
    R"({"issues":[{"selector":".cta","severity":"warning","category":"accessibility","message":"Low contrast","suggestion":"Darken it"}]})");
// A usable answer with no findings.
const QString clean = QStringLiteral(R"({"issues":[]})");

// This machine's Ollama as a loopback fake with one model, the real catalog,
// cluster and fallback responder, and the critic linked to them.
struct CriticRig : DesignModelFakes
{
    // Held in a unique_ptr so tests can destroy the critic partway through an audit with reset.
    std::unique_ptr<DesignCritic> critic = std::make_unique<DesignCritic>();

    explicit CriticRig(std::chrono::milliseconds settle = 300ms)
    {
        // The critic must be linked to the fakes before it is handed designs.
        critic->attach(&cluster, &catalog, &bundled);
        critic->setSettleDelay(settle);
        // Lists one model, which the request tests below expect to see named in the request body.
        list({QStringLiteral("reviewer:7b")});
    }

    // Queues a 200 reply whose generated text is the given answer.
    void answer(const QString &text) { generate().respond(200, generateReply(text)); }

    // Reads the prompt field from the body of the index-th recorded generate request.
    QString prompt(qsizetype index) const { return generated().at(index).json().value("prompt").toString(); }

    // Hands in a design and waits until its audit has ended, well or not.
    void audit(const QString &html, qsizetype requestsBefore)
    {
        critic->onDesignChanged(html);
        // requestsBefore lets a second audit on the same rig wait for its own request rather than
        // the earlier one. The second wait then lets the reply be handled.
        QTRY_COMPARE_WITH_TIMEOUT(generated().size(), requestsBefore + 1, 10000);
        QTRY_VERIFY_WITH_TIMEOUT(!critic->isAnalyzing(), 10000);
    }
};

} // namespace

class CriticIssueTest : public QObject
{
    Q_OBJECT
private slots:
    void casesAndRawTexts()
    {
        // The list order matches the ordering checked next: info, then warning, then error.
        QCOMPARE(CriticIssue::allSeverities(), (QList<CriticIssue::Severity>{CriticIssue::Severity::info,
                                                                              CriticIssue::Severity::warning,
                                                                              CriticIssue::Severity::error}));
        QVERIFY(CriticIssue::Severity::info < CriticIssue::Severity::warning);
        QVERIFY(CriticIssue::Severity::warning < CriticIssue::Severity::error);
        QStringList categories;
        for (CriticIssue::Category category : CriticIssue::allCategories()) {
            categories << CriticIssue::rawValue(category);
            // Each category's raw text must map back to the same category.
            QCOMPARE(CriticIssue::categoryFromRaw(categories.last()), category);
        }
        QCOMPARE(categories, (QStringList{"accessibility", "hierarchy", "layout", "other"}));
        QCOMPARE(CriticIssue::severityFromRaw("error"), CriticIssue::Severity::error);
        // Lookups are case-sensitive, and unknown texts give an empty optional.
        QVERIFY(!CriticIssue::severityFromRaw("Error"));
        QVERIFY(!CriticIssue::categoryFromRaw("tokens"));
    }

    void decodingIsStrict_data()
    {
        QTest::addColumn<QString>("key");
        QTest::addColumn<QJsonValue>("value"); // undefined removes the key
        QTest::addColumn<bool>("decodes");
        // An unknown key is ignored.
        QTest::newRow("as written") << "extra" << QJsonValue(1) << true;
        QTest::newRow("capital severity") << "severity" << QJsonValue("Warning") << false;
        QTest::newRow("tokens category") << "category" << QJsonValue("tokens") << false;
        // The suggestion key must be present, though an empty string is accepted (next rows).
        QTest::newRow("no suggestion") << "suggestion" << QJsonValue(QJsonValue::Undefined) << false;
        QTest::newRow("empty suggestion") << "suggestion" << QJsonValue("") << true;
        QTest::newRow("empty selector") << "selector" << QJsonValue("") << true;
        QTest::newRow("number message") << "message" << QJsonValue(3) << false;
        QTest::newRow("null message") << "message" << QJsonValue(QJsonValue::Null) << false;
        QTest::newRow("invalid id") << "id" << QJsonValue("not-a-uuid") << false;
        QTest::newRow("no id") << "id" << QJsonValue(QJsonValue::Undefined) << false;
    }
    void decodingIsStrict()
    {
        QFETCH(QString, key);
        QFETCH(QJsonValue, value);
        QFETCH(bool, decodes);
        QJsonObject object = issueJson();
        if (value.isUndefined())
            object.remove(key);
        else
            object.insert(key, value);
        const std::optional<CriticIssue> issue = CriticIssue::fromJson(object);
        QCOMPARE(issue.has_value(), decodes);
        // An empty suggestion decodes to an empty string.
        if (issue && key == QLatin1String("suggestion"))
            QCOMPARE(issue->suggestion(), QString());
    }

    void writtenRecordsReadBackEqual()
    {
        const CriticIssue issue(QUuid::createUuid(), ".a > b", CriticIssue::Severity::error,
                                CriticIssue::Category::hierarchy, "Two H1s", "");
        const QJsonObject json = issue.toJson();
        // The six keys come out sorted. The id is written without braces (next line), and fromJson
        // reads it back to an equal issue.
        QCOMPARE(json.keys(), (QStringList{"category", "id", "message", "selector", "severity", "suggestion"}));
        QCOMPARE(json.value("id").toString(), issue.id().toString(QUuid::WithoutBraces));
        QCOMPARE(CriticIssue::fromJson(json), issue);
    }

    void equalityAndHashIncludeTheId()
    {
        const auto make = [](QUuid id) {
            return CriticIssue(id, ".x", CriticIssue::Severity::info, CriticIssue::Category::other, "m", "s");
        };
        const QUuid id = QUuid::createUuid();
        const CriticIssue a = make(id);
        const CriticIssue b = make(QUuid::createUuid());
        QVERIFY(a != b);
        // Equality compares every field including the id. That is why the set below holds 2
        // issues: a and make(id) collapse into one.
        QCOMPARE(a, make(id));
        QCOMPARE(qHash(a), qHash(make(id)));
        // The seeded hash must agree for equal issues too.
        QCOMPARE(qHash(a, 7), qHash(make(id), 7));
        QVERIFY(qHash(a) != qHash(b));
        QCOMPARE((QSet<CriticIssue>{a, b, make(id)}).size(), 2);
    }
};
DZ_TEST(CriticIssueTest)

class ReviewerAnswerTest : public QObject
{
    Q_OBJECT
private slots:
    void promptMatchesTheGoldenFiles()
    {
        const QString html = QStringLiteral("<main>\n  <h1>Plan</h1>\n</main>");
        QCOMPARE(DesignCritic::reviewerPrompt("color: accent, danger\nspacing: 1, 2, 3", html),
                 golden("reviewer-prompt.txt"));
        const QString bare = DesignCritic::reviewerPrompt(QString(), html);
        QCOMPARE(bare, golden("reviewer-prompt-empty-manifest.txt"));
        QVERIFY(bare.startsWith(
            "You are Reviewer — a UX critic AND a Dazeror Standard token-conformance auditor.\n"));
        // The fixed parts' sizes, from the empty-manifest prompt.
        const QByteArray bytes = bare.toUtf8();
        // 11 is the byte length of "reference:\n", so openingEnd is the byte offset just past that
        // marker. Without a manifest that is 371 bytes of fixed opening text. Subtracting it and
        // the HTML leaves 540 bytes of fixed closing text.
        const qsizetype openingEnd = bytes.indexOf("reference:\n") + 11;
        QCOMPARE(openingEnd, 371);
        QCOMPARE(bytes.size() - openingEnd - html.toUtf8().size(), 540);
    }

    // The cut counts characters as the user sees them and splits none.
    void promptKeepsTheFirst8000Characters()
    {
        // The three code points form one user-visible character. So does the e with its combining
        // accent on the next line.
        const QString emoji = QStringLiteral("\U0001F469\u200D\U0001F4BB"); // one ZWJ sequence
        const QString accented = QStringLiteral("e\u0301");
        // 7998 + 1 + 1 = 8000 graphemes kept. The 1000 b's push the total to the 9000 checked
        // below.
        const QString kept = QString(7998, 'a') + accented + emoji;
        const QString html = kept + QString(1000, 'b');
        QCOMPARE(Graphemes::count(html), 9000);
        const QString prompt = DesignCritic::reviewerPrompt(QString(), html);
        // The prompt ends exactly after the emoji sequence, so neither the accent nor the joined
        // emoji is split.
        QVERIFY(prompt.endsWith("HTML:\n" + kept));
    }

    void parsing_data()
    {
        QTest::addColumn<QString>("answer");
        QTest::addColumn<bool>("usable");
        QTest::addColumn<QStringList>("findings");
        // The JSON object is found inside surrounding prose.
        QTest::newRow("prose around an empty list")
            << "Here you go: {\"issues\": []} Hope that helps." << true << QStringList();
        QTest::newRow("json fence") << "```json\n" + oneWarning + "\n```" << true
                                    << QStringList{".cta|warning|accessibility|Low contrast|Darken it"};
        // An answer without an "issues" key is unusable even when it is valid JSON.
        QTest::newRow("only token violations") << R"({"tokenViolations": []})" << false << QStringList();
        // A closing brace before any opening one yields no object.
        QTest::newRow("closing before opening") << "} nothing here {" << false << QStringList();
        // A null tokenViolations is treated like an absent one.
        QTest::newRow("null violations") << R"({"issues": [], "tokenViolations": null})" << true << QStringList();
        // A finding missing a string field makes the whole answer unusable, unlike the loose enum
        // values further down.
        QTest::newRow("missing suggestion")
            << R"({"issues":[{"selector":"a","severity":"info","category":"layout","message":"m"}]})" << false
            << QStringList();
        QTest::newRow("number message")
            << R"({"issues":[{"selector":"a","severity":"info","category":"layout","message":3,"suggestion":""}]})"
            << false << QStringList();
        // Unknown or miscased severities become info and unknown categories become other. Extra
        // keys are ignored at both levels.
        QTest::newRow("loose severities and category")
            << R"({"issues":[{"selector":"","severity":"Warning","category":"tokens","message":"","suggestion":"","x":1},
                             {"selector":"p","severity":"critical","category":"Layout","message":"m","suggestion":"s"}],
                  "extra": {"ignored": true}})"
            << true << QStringList{"|info|other||", "p|info|other|m|s"};
        QTest::newRow("empty text") << "" << false << QStringList();
        QTest::newRow("issues not a list") << R"({"issues": {}})" << false << QStringList();
        // A violation lacking suggestedToken makes the whole answer unusable.
        QTest::newRow("violation lacking its token")
            << R"({"issues":[],"tokenViolations":[{"selector":"a","property":"p","rawValue":"1px"}]})" << false
            << QStringList();
        // Violations come after the findings whatever their order in the object. Each becomes a
        // warning in "other", with message "Token violation: property = rawValue" and suggestion
        // "Use token instead".
        QTest::newRow("violations after findings")
            << R"({"tokenViolations":[{"selector":".btn","property":"padding","rawValue":"13px","suggestedToken":"space.3"}],
                  "issues":[{"selector":"h1","severity":"error","category":"hierarchy","message":"m","suggestion":"s"}]})"
            << true
            << QStringList{"h1|error|hierarchy|m|s",
                           ".btn|warning|other|Token violation: padding = 13px|Use space.3 instead"};
        // An answer nested 5000 levels deep is refused.
        QTest::newRow("braces nested deeply") << "{\"issues\":" + QString(5000, '[') + QString(5000, ']') + "}"
                                              << false << QStringList();
    }
    void parsing()
    {
        QFETCH(QString, answer);
        QFETCH(bool, usable);
        QFETCH(QStringList, findings);
        const std::optional<QList<CriticIssue>> issues = DesignCritic::parseIssues(answer);
        QCOMPARE(issues.has_value(), usable);
        if (!issues)
            return;
        QCOMPARE(described(*issues), findings);
        QSet<QUuid> ids;
        for (const CriticIssue &issue : *issues)
            ids.insert(issue.id());
        // The ids within one result are distinct, and none is the null UUID.
        QCOMPARE(ids.size(), issues->size());
        QVERIFY(!ids.contains(QUuid()));
    }

    // Each reading makes new findings, even of the same text.
    void everyFindingHasItsOwnId()
    {
        const auto first = DesignCritic::parseIssues(oneWarning);
        const auto second = DesignCritic::parseIssues(oneWarning);
        QVERIFY(first && second);
        // Each parse gives findings fresh ids.
        QVERIFY(first->first().id() != second->first().id());
    }

    void hugeAnswersEndQuickly()
    {
        QElapsedTimer timer;
        timer.start();
        const QString padding(3'000'000, 'x');
        // The object is found between 3,000,000 padding characters on each side.
        QCOMPARE(DesignCritic::parseIssues(padding + clean + padding), QList<CriticIssue>());
        // An unmatched opening brace gives no result.
        QVERIFY(!DesignCritic::parseIssues(padding + "{" + padding));
        // Two million nested braces are refused too, and all three calls must finish within the
        // 10-second bound.
        QVERIFY(!DesignCritic::parseIssues(QString(2'000'000, '{') + QString(2'000'000, '}')));
        QVERIFY2(timer.elapsed() < 10000, qPrintable(QString::number(timer.elapsed())));
    }

    void badgeFollowsTheAudit_data()
    {
        QTest::addColumn<QString>("analyzed");
        QTest::addColumn<QStringList>("severities");
        QTest::addColumn<QString>("icon");
        QTest::addColumn<QString>("colour");
        QTest::addColumn<QString>("text");
        // An empty analyzed HTML means nothing has been audited yet.
        QTest::newRow("waiting") << "" << QStringList() << "circle.dotted" << "secondary" << "waiting…";
        QTest::newRow("clean") << "<p/>" << QStringList() << "checkmark.seal.fill" << "green" << "0 issues";
        QTest::newRow("one warning") << "<p/>" << QStringList{"warning"} << "exclamationmark.triangle.fill"
                                     << "orange" << "1 issue";
        QTest::newRow("warning and error") << "<p/>" << QStringList{"warning", "error"}
                                           << "exclamationmark.octagon.fill" << "red" << "2 issues";
        // Three infos show the same orange triangle as a warning; only an error gives the red
        // octagon.
        QTest::newRow("infos") << "<p/>" << QStringList{"info", "info", "info"} << "exclamationmark.triangle.fill"
                               << "orange" << "3 issues";
    }
    void badgeFollowsTheAudit()
    {
        QFETCH(QString, analyzed);
        QFETCH(QStringList, severities);
        QFETCH(QString, icon);
        QFETCH(QString, colour);
        QFETCH(QString, text);
        QList<CriticIssue> issues;
        for (const QString &severity : severities)
            issues << CriticIssue(QUuid::createUuid(), {}, *CriticIssue::severityFromRaw(severity),
                                  CriticIssue::Category::other, "m", {});
        // While analyzing, only the text and the reviewing flag change; icon and colour stay those
        // of the last result.
        for (bool analyzing : {false, true}) {
            const CriticBadgeState state = CriticBadgeState::of(issues, analyzed, analyzing);
            QCOMPARE(state.icon, icon);
            QCOMPARE(state.colourRole, colour); // the outline keeps it while reviewing
            QCOMPARE(state.text, analyzing ? QStringLiteral("reviewing…") : text);
            QCOMPARE(state.reviewing, analyzing);
            QCOMPARE(state.help, QStringLiteral("Click for Reviewer's critique"));
        }
        // A failed audit outranks whatever an earlier one found.
        const CriticBadgeState failed = CriticBadgeState::of(issues, analyzed, false, QStringLiteral("HTTP 500"));
        QCOMPARE(failed.icon, QStringLiteral("exclamationmark.bubble"));
        QCOMPARE(failed.colourRole, QStringLiteral("orange"));
        QCOMPARE(failed.text, QStringLiteral("review failed"));
        QCOMPARE(failed.help, QStringLiteral("The Reviewer could not audit this design: HTTP 500. Click for details."));
    }
};
DZ_TEST(ReviewerAnswerTest)

class DesignCriticTest : public QObject
{
    Q_OBJECT
private slots:
    void quietSpellDecidesWhatIsAudited()
    {
        // The 2 s settle outlasts the three changes made 200 ms apart, so only the last one is
        // audited.
        CriticRig rig(2s);
        rig.answer(clean);
        QElapsedTimer sinceLast;
        rig.critic->onDesignChanged("<p>1</p>");
        QTest::qWait(200);
        rig.critic->onDesignChanged("<p>2</p>");
        QTest::qWait(200);
        // The surrounding whitespace is trimmed both from the prompt and from lastAnalyzedHTML.
        rig.critic->onDesignChanged("\n <p>3</p>\n");
        sinceLast.start();
        QTRY_COMPARE_WITH_TIMEOUT(rig.generated().size(), 1, 15000);
        // 1900 ms leaves 100 ms of slack on the 2 s settle counted from the last change.
        QVERIFY2(sinceLast.elapsed() >= 1900, qPrintable(QString::number(sinceLast.elapsed())));
        QVERIFY(rig.prompt(0).endsWith("HTML:\n<p>3</p>"));
        QTRY_COMPARE_WITH_TIMEOUT(rig.critic->lastAnalyzedHTML(), QStringLiteral("<p>3</p>"), 10000);
        QVERIFY(!rig.critic->lastError());
        QTest::qWait(500);
        // No further request follows once the audit is done.
        QCOMPARE(rig.generated().size(), 1);
    }

    void theSameTextAgainRestartsTheWait()
    {
        CriticRig rig(1s);
        rig.answer(clean);
        rig.critic->onDesignChanged("<p>a</p>");
        QTest::qWait(600);
        QElapsedTimer sinceAgain;
        // Resubmitting the same text after 600 ms restarts the 1 s wait rather than letting the
        // first one finish.
        rig.critic->onDesignChanged("<p>a</p>");
        sinceAgain.start();
        QTRY_COMPARE_WITH_TIMEOUT(rig.generated().size(), 1, 10000);
        QVERIFY2(sinceAgain.elapsed() >= 900, qPrintable(QString::number(sinceAgain.elapsed())));
    }

    void auditedAndBlankDesignsStartNothing()
    {
        CriticRig rig;
        rig.answer(clean);
        QSignalSpy analyzing(rig.critic.get(), &DesignCritic::isAnalyzingChanged);
        rig.critic->onDesignChanged(" \n\t ");
        QTest::qWait(800);
        QCOMPARE(rig.generated().size(), 0);
        // A whitespace-only design sends no request and does not even toggle isAnalyzing.
        QCOMPARE(analyzing.size(), 0);

        rig.audit("<p>a</p>", 0);
        analyzing.clear();
        // The same design padded with whitespace counts as already audited.
        rig.critic->onDesignChanged("\n  <p>a</p>  \n");
        QTest::qWait(800);
        QCOMPARE(rig.generated().size(), 1);
        QCOMPARE(analyzing.size(), 0);
    }

    // The reply is read whole: an HTML fence before the object is not taken out.
    void theReplyIsUsedWholeWithinTheReviewerBound()
    {
        CriticRig rig;
        // The default request timeout is 60 seconds.
        QCOMPARE(DesignCritic().requestTimeout(), 60'000ms);
        // The reply starts with an HTML fence. Only the JSON object after it gives the findings.
        rig.answer("```html\n<p>not this</p>\n```\n" + oneWarning);
        rig.audit("<p>a</p>", 0);
        QCOMPARE(described(rig.critic->issues()), QStringList{".cta|warning|accessibility|Low contrast|Darken it"});
        QCOMPARE(rig.critic->badge().text, QStringLiteral("1 issue"));
        const QJsonObject body = rig.generated().first().json();
        // The request names the one listed model.
        QCOMPARE(body.value("model").toString(), QStringLiteral("reviewer:7b"));
        QVERIFY(body.value("prompt").toString().startsWith("You are Reviewer"));
    }

    void aFailedAuditKeepsTheLastGoodOne_data()
    {
        QTest::addColumn<QString>("failure");
        QTest::addColumn<QString>("cause");
        QTest::addColumn<QString>("error");
        const QString malformed = QStringLiteral("Reviewer returned malformed JSON");
        // Each row gives the failure kind, the cause expected in the log line and the reason, and
        // the resulting lastError.
        QTest::newRow("unusable answer") << "answer" << "unusable answer: Sorry, I cannot do JSON today" << malformed;
        // The server's own failure says what broke and what to do.
        QTest::newRow("server error")
            << "500" << "HTTP 500"
            << "The Reviewer's model server failed (HTTP 500) — try again, or check the local model in Setup.";
        QTest::newRow("no model server") << "none" << "No local model server is answering — start Ollama." << malformed;
        QTest::newRow("no chat model") << "embedding" << "No local chat model — install one from Browse free models"
                                       << malformed;
        // The empty cause means only the log prefix is checked for this row.
        QTest::newRow("invalid UTF-8") << "utf8" << "" << malformed;
    }
    void aFailedAuditKeepsTheLastGoodOne()
    {
        QFETCH(QString, failure);
        QFETCH(QString, cause);
        QFETCH(QString, error);
        CriticRig rig;
        rig.answer(oneWarning);
        rig.audit("<p>good</p>", 0);
        const QList<CriticIssue> kept = rig.critic->issues();
        QCOMPARE(kept.size(), 1);

        if (failure == QLatin1String("answer"))
            rig.answer("Sorry, I cannot do JSON today");
        else if (failure == QLatin1String("500"))
            rig.generate().respond(500, "{}");
        else if (failure == QLatin1String("utf8"))
            rig.generate().respond(200, "{\"response\":\"{\\\"issues\\\": [\xff\xfe\"}");
        StdoutCapture output;
        // With no chat model listed, no request goes out: the count stays at the good audit's 1.
        // The failure only shows through lastError.
        if (failure == QLatin1String("none") || failure == QLatin1String("embedding")) {
            rig.list(failure == QLatin1String("none") ? QStringList() : QStringList{"nomic-embed-text:latest"});
            QCOMPARE(rig.critic->missingModelLine(), cause);
            rig.critic->onDesignChanged("<p>bad</p>");
            QTRY_VERIFY_WITH_TIMEOUT(rig.critic->lastError(), 10000);
            QCOMPARE(rig.generated().size(), 1);
        } else {
            rig.audit("<p>bad</p>", 1);
        }
        const QString printed = output.text();
        QCOMPARE(rig.critic->lastError(), error);
        // The failed audit leaves the earlier issues and analyzed HTML in place.
        QCOMPARE(rig.critic->issues(), kept);
        QCOMPARE(rig.critic->lastAnalyzedHTML(), QStringLiteral("<p>good</p>"));
        QVERIFY(!rig.critic->isAnalyzing());
        // Exactly one log line is printed per failed audit.
        QCOMPARE(printed.count("[DesignCritic] audit failed: "), 1);
        QVERIFY2(printed.contains("[DesignCritic] audit failed: " + cause), qPrintable(printed));

        // The badge says the review failed, and why; it no longer passes the
        // earlier design's count off as this one's.
        const CriticBadgeState badge = rig.critic->badge();
        QCOMPARE(badge.text, QStringLiteral("review failed"));
        QCOMPARE(badge.icon, QStringLiteral("exclamationmark.bubble"));
        // Why the model itself did not answer goes with it; a bad answer is the error alone.
        const QString reason = rig.critic->failureReason();
        // For a bad answer or a server error the reason is the error alone. Otherwise the cause is
        // appended in parentheses; the UTF-8 row only checks the " (" opening.
        if (failure == QLatin1String("answer") || failure == QLatin1String("500"))
            QCOMPARE(reason, error);
        else
            QVERIFY2(reason.startsWith(error + " (" + cause) && reason.endsWith(')'), qPrintable(reason));
        // The help text adds a period unless the reason already ends with one, as the HTTP 500
        // text does.
        QCOMPARE(badge.help, "The Reviewer could not audit this design: " + reason
                                 + (reason.endsWith('.') ? "" : ".") + " Click for details.");

        // The next design is audited again, and a good audit clears the failure.
        if (failure == QLatin1String("none") || failure == QLatin1String("embedding"))
            rig.list({QStringLiteral("reviewer:7b")});
        QCOMPARE(rig.critic->missingModelLine(), QString());
        rig.answer(clean);
        rig.critic->onDesignChanged("<p>next</p>");
        QTRY_COMPARE_WITH_TIMEOUT(rig.critic->lastAnalyzedHTML(), QStringLiteral("<p>next</p>"), 10000);
        QVERIFY(!rig.critic->lastError());
        QCOMPARE(rig.critic->failureReason(), QString());
        QCOMPARE(rig.critic->badge().text, QStringLiteral("0 issues"));
        QCOMPARE(rig.critic->badge().help, QStringLiteral("Click for Reviewer's critique"));
    }

    // A quiet spell that ends while an earlier audit still waits for its
    // answer does not lose the newer design: it is audited right after.
    void aDesignThatWaitedOnARunningAuditIsAuditedNext()
    {
        CriticRig rig(200ms);
        // The first reply arrives only after 1.5 s; the clean reply queued next serves the second
        // request.
        rig.generate().respond(200, generateReply(oneWarning)).after(1500ms);
        rig.answer(clean);
        rig.critic->onDesignChanged("<p>first</p>");
        QTRY_COMPARE_WITH_TIMEOUT(rig.generated().size(), 1, 10000);
        // Handed in again, the design cancels the open request; with no quiet
        // spell its new wait ends before the cancelled audit has finished.
        rig.critic->setSettleDelay(0ms);
        QVERIFY(rig.critic->isAnalyzing());
        rig.critic->onDesignChanged("<p>first</p>");
        // The same text is not skipped here, since nothing has been audited yet.
        QTRY_COMPARE_WITH_TIMEOUT(rig.critic->lastAnalyzedHTML(), QStringLiteral("<p>first</p>"), 10000);
    }

    void aLongUnusableAnswerIsQuotedShort()
    {
        CriticRig rig;
        rig.answer(QString(5000, 'z'));
        StdoutCapture output;
        rig.audit("<p>a</p>", 0);
        const QString printed = output.text();
        // The log quotes only the first 200 characters of the 5000-character answer, then an
        // ellipsis.
        QVERIFY(printed.contains("unusable answer: " + QString(200, 'z') + "…\n"));
    }

    // A new design while the request is open drops the connection; that audit
    // fails, and the new one runs after its own quiet spell.
    void aChangeAbortsTheOpenRequest()
    {
        CriticRig rig(500ms);
        // The first request is never answered, so only the design change can end it.
        rig.generate().neverAnswer();
        rig.answer(clean);
        QStringList errors;
        connect(rig.critic.get(), &DesignCritic::lastErrorChanged, this,
                [&] { errors << rig.critic->lastError().value_or("none"); });
        QSignalSpy analyzing(rig.critic.get(), &DesignCritic::isAnalyzingChanged);
        rig.critic->onDesignChanged("<p>first</p>");
        QTRY_COMPARE_WITH_TIMEOUT(rig.generated().size(), 1, 10000);
        QVERIFY(rig.critic->isAnalyzing());
        QCOMPARE(rig.critic->badge().reviewing, true);
        QElapsedTimer sinceChange;
        rig.critic->onDesignChanged("<p>second</p>");
        sinceChange.start();
        // The open connection is dropped once.
        QTRY_COMPARE_WITH_TIMEOUT(rig.mac->abandoned().size(), 1, 10000);
        QTRY_COMPARE_WITH_TIMEOUT(rig.critic->lastAnalyzedHTML(), QStringLiteral("<p>second</p>"), 10000);
        // The second request waits out its own 500 ms settle, with 50 ms of slack.
        QVERIFY(sinceChange.elapsed() >= 450);
        QCOMPARE(rig.generated().size(), 2);
        // The aborted audit sets the malformed-JSON error, and the successful second audit clears
        // it.
        QCOMPARE(errors, (QStringList{QStringLiteral("Reviewer returned malformed JSON"), "none"}));
        // Two audits, each switching isAnalyzing on and then off, give 4 signals.
        QCOMPARE(analyzing.size(), 4); // each audit on and off
        QVERIFY(!rig.critic->isAnalyzing());
    }

    void destroyedWhileWaiting()
    {
        CriticRig rig(300ms);
        rig.answer(clean);
        rig.critic->onDesignChanged("<p>a</p>");
        rig.critic.reset();
        QTest::qWait(900);
        // The critic is destroyed before its 300 ms wait ends, and no request is ever sent.
        QCOMPARE(rig.generated().size(), 0);
    }

    void destroyedWhileTheRequestIsOpen()
    {
        CriticRig rig(100ms);
        rig.generate().neverAnswer();
        rig.critic->onDesignChanged("<p>a</p>");
        QTRY_COMPARE_WITH_TIMEOUT(rig.generated().size(), 1, 10000);
        rig.critic.reset();
        // Destroying the critic drops its open connection.
        QTRY_COMPARE_WITH_TIMEOUT(rig.mac->abandoned().size(), 1, 10000);
    }

    void aBurstSendsOneRequestWithTheDesignCut()
    {
        CriticRig rig(500ms);
        rig.answer(clean);
        const QString huge = "<div>" + QString(1'000'000, 'x') + "</div>";
        for (int i = 0; i < 100; ++i)
            rig.critic->onDesignChanged(i < 99 ? QStringLiteral("<p>%1</p>").arg(i) : huge);
        QTRY_COMPARE_WITH_TIMEOUT(rig.generated().size(), 1, 10000);
        // The prompt ends after 8000 characters: 5 for "<div>" plus 7995 x's.
        QVERIFY(rig.prompt(0).endsWith("HTML:\n<div>" + QString(7995, 'x')));
        // lastAnalyzedHTML keeps the whole design, not the cut sent to the model.
        QTRY_COMPARE_WITH_TIMEOUT(rig.critic->lastAnalyzedHTML(), huge, 10000);
        QTest::qWait(700);
        QCOMPARE(rig.generated().size(), 1);
    }

    void clearForgetsTheAudit()
    {
        CriticRig rig;
        rig.answer(oneWarning);
        rig.audit("<p>a</p>", 0);
        rig.critic->clear();
        QCOMPARE(rig.critic->issues(), QList<CriticIssue>());
        QCOMPARE(rig.critic->lastAnalyzedHTML(), QString());
        QVERIFY(!rig.critic->lastError());
        // With no analyzed HTML left, the badge returns to waiting.
        QCOMPARE(rig.critic->badge().text, QStringLiteral("waiting…"));
    }
};
DZ_TEST(DesignCriticTest)

#include "tst_DesignCritic.moc"
