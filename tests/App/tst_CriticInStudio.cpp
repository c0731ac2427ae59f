#include "support/FakeHttpServer.h"
#include "support/QuickItems.h"
#include "support/TempHome.h"
#include "support/TestFiles.h"
#include "support/TestMain.h"
#include "support/WindowFocus.h"

#include "App/RodozizUvezirApp.h"
#include "App/StartupSequence.h"
#include "Chat/ChatViewModel.h"
#include "DesignProjects/DesignCritic.h"
#include "DesignProjects/DesignLoop.h"
#include "Platform/Endpoints.h"

#include <QDir>
#include <QJsonArray>
#include <QJsonDocument>
#include <QQuickItem>
#include <QQuickWindow>
#include <QTest>
#include <QtQuickTest/quicktest.h>

using namespace std::chrono_literals;

namespace {

QByteArray reviewerReply(const QString &text)
{
    return QJsonDocument(QJsonObject{{"model", "reviewer:7b"}, {"response", text}, {"done", true}})
        .toJson(QJsonDocument::Compact);
}

void click(QQuickWindow *window, QQuickItem *item)
{
    QTest::mouseClick(window, Qt::LeftButton, {},
                      item->mapToScene(QPointF(item->width() / 2, item->height() / 2)).toPoint());
}

// The routing daemon with a designer's reply holding a design, and this
// machine's Ollama with one model for the Reviewer.
struct StudioFakes
{
    FakeHttpServer daemon;
    FakeHttpServer ollama;

    StudioFakes()
    {
        daemon.on("POST", "/route").respond(
            200, R"({"text": "Here it is\n```html\n<main><h1>Pricing</h1><button>Buy</button></main>\n```"})");
        const QJsonArray models{QJsonObject{{"name", "reviewer:7b"}, {"modified_at", "2026-12-01T12:00:00Z"}}};
        ollama.on("GET", "/api/tags").respondJson({{"models", models}});
        TempHome::overrideEndpoint(Endpoints::routerDaemon, daemon.baseUrl().toString());
        TempHome::overrideEndpoint(Endpoints::ollamaMac, ollama.baseUrl().toString());
        TempHome::writeFinishedProfile();
    }

    QList<FakeHttpServer::Request> audits() const
    {
        QList<FakeHttpServer::Request> reviewer;
        for (const FakeHttpServer::Request &request : ollama.requestsTo(QStringLiteral("/api/generate"))) {
            if (request.json().value("prompt").toString().startsWith(QStringLiteral("You are Reviewer")))
                reviewer << request;
        }
        return reviewer;
    }
};

QQuickWindow *openStudio(RodozizUvezirApp &app)
{
    if (!app.showMainWindow())
        return nullptr;
    QQuickWindow *window = app.mainWindow();
    if (!WindowFocus::activate(window))
        return nullptr;
    if (!QTest::qWaitFor([&] { return app.startup() && app.startup()->hasFinished(); }, 30000))
        return nullptr;
    return window;
}

} // namespace

// The Reviewer as a new user meets it: the badge over the chat's design, its
// drawer, and the iterate chip under a designer's reply.
class CriticInStudioTest : public QObject
{
    Q_OBJECT

private slots:
    void theBadgeOpensTheReviewersDrawer()
    {
        StudioFakes fakes;
        fakes.ollama.on("POST", "/api/generate")
            .respond(200, reviewerReply(R"({"issues":[{"selector":"button","severity":"warning","category":"accessibility",
                "message":"The button has no accessible name.","suggestion":"Give it a label."}]})"));
        RodozizUvezirApp app;
        QQuickWindow *window = openStudio(app);
        QVERIFY(window);
        app.chat().send(QStringLiteral("a pricing page"));
        QTRY_VERIFY_WITH_TIMEOUT(app.chat().latestArtifactHTML().has_value() && !app.chat().isSending(), 20000);

        QQuickItem *badge = nullptr;
        QTRY_VERIFY_WITH_TIMEOUT((badge = visibleItem(window->contentItem(), QStringLiteral("artifactCriticBadge"))),
                                 20000);
        QQuickItem *badgeText = visibleItem(badge, QStringLiteral("criticBadgeText"));
        QVERIFY(badgeText);
        QCOMPARE(badgeText->property("text").toString(), QStringLiteral("waiting…"));
        QTRY_COMPARE_WITH_TIMEOUT(badgeText->property("text").toString(), QStringLiteral("1 issue"), 30000);
        QCOMPARE(fakes.audits().size(), 1);
        QVERIFY(fakes.audits().first().json().value("prompt").toString().endsWith(
            "HTML:\n<main><h1>Pricing</h1><button>Buy</button></main>"));

        QVERIFY(QQuickTest::qWaitForPolish(window));
        click(window, badge);
        QQuickItem *panel = nullptr;
        QTRY_VERIFY_WITH_TIMEOUT((panel = visibleItem(window->contentItem(), QStringLiteral("criticDrawerPanel"))),
                                 10000);
        QQuickItem *content = window->findChild<QQuickItem *>(QStringLiteral("contentView"));
        QVERIFY(content && content->property("criticDrawerOpen").toBool());
        QTRY_VERIFY(visibleItem(panel, QStringLiteral("criticIssueMessage")));
        QCOMPARE(visibleItem(panel, QStringLiteral("criticIssueMessage"))->property("text").toString(),
                 QStringLiteral("The button has no accessible name."));
        QVERIFY(QQuickTest::qWaitForPolish(window));
        QVERIFY(window->grabWindow().save(screenshotPath("CriticDrawer-in-studio.png")));

        click(window, visibleItem(panel, QStringLiteral("criticDrawerDoneButton")));
        QTRY_VERIFY(!content->property("criticDrawerOpen").toBool());
        QTRY_VERIFY(!visibleItem(window->contentItem(), QStringLiteral("criticDrawerPanel")));

        // Escape closes the open drawer and nothing else, even with the
        // pointer resting where the badge's hover help would open.
        click(window, badge);
        QTRY_VERIFY(content->property("criticDrawerOpen").toBool());
        QVERIFY(content->property("holdsEscape").toBool());
        QTRY_VERIFY(visibleItem(window->contentItem(), QStringLiteral("criticDrawerPanel")));
        QTest::qWait(1500);
        QVERIFY(!content->property("popupOpen").toBool());
        const qsizetype messages = app.chat().messages().size();
        // Escape is a window shortcut, which only the focused window hears.
        QVERIFY(WindowFocus::activate(window));
        QTest::keyClick(window, Qt::Key_Escape);
        QTRY_VERIFY(!content->property("criticDrawerOpen").toBool());
        QVERIFY(!content->property("holdsEscape").toBool());
        QCOMPARE(app.chat().messages().size(), messages);
    }

    void theIterateChipRunsTheLoop_data()
    {
        QTest::addColumn<bool>("reviewerUp");
        QTest::addColumn<QString>("verdict");
        QTest::newRow("clean audit") << true << "✓ Cleared all issues in 1 iteration";
        QTest::newRow("Ollama down") << false << "✗ Critic failed during iteration 1";
    }
    void theIterateChipRunsTheLoop()
    {
        QFETCH(bool, reviewerUp);
        QFETCH(QString, verdict);
        StudioFakes fakes;
        if (reviewerUp)
            fakes.ollama.on("POST", "/api/generate").respond(200, reviewerReply(R"({"issues":[]})"));
        else
            fakes.ollama.on("POST", "/api/generate").respond(500, "{}");
        RodozizUvezirApp app;
        QQuickWindow *window = openStudio(app);
        QVERIFY(window);
        app.designLoop().setPolling(200ms, 40);
        app.chat().setAutoCriticEnabled(false);
        app.chat().setTargetAgent(QStringLiteral("designer"));
        app.chat().send(QStringLiteral("a pricing page"));
        QTRY_VERIFY_WITH_TIMEOUT(app.chat().latestArtifactHTML().has_value() && !app.chat().isSending(), 20000);

        QQuickItem *chip = nullptr;
        QTRY_VERIFY_WITH_TIMEOUT((chip = visibleItem(window->contentItem(), QStringLiteral("iterateChip"))), 20000);
        QVERIFY(QQuickTest::qWaitForPolish(window));
        const qsizetype before = app.chat().messages().size();
        click(window, chip);
        QQuickItem *label = visibleItem(chip, QStringLiteral("iterateLabel"));
        QVERIFY(label);
        QTRY_COMPARE_WITH_TIMEOUT(label->property("text").toString(), QStringLiteral("Iter 1/3"), 10000);
        QTRY_COMPARE_WITH_TIMEOUT(app.chat().messages().size(), before + 1, 30000);
        const QString reported = app.chat().messages().constLast().body();
        QVERIFY2(reported.startsWith(verdict), qPrintable(reported));
        QVERIFY(!app.designLoop().isRunning());
    }
};
DZ_TEST(CriticInStudioTest)

#include "tst_CriticInStudio.moc"
