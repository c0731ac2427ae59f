#include "support/Contrast.h"
#include "support/TestFiles.h"
#include "support/TestMain.h"

#include "SetupPage.h"
#include "SetupRig.h"

#include "Core/QmlScene.h"

#include "Core/NotificationNames.h"
#include "Platform/NotificationCenter.h"

#include <QDir>
#include <QFile>
#include <QQmlContext>
#include <QQmlProperty>
#include <QQuickItem>
#include <QSignalSpy>
#include <QtQuickTest/quicktest.h>

using namespace SetupTesting;

namespace {

const QString modelInUseText =
    QStringLiteral("On-device model: llama3.2:3b via this machine's Ollama — your Companion uses it automatically.");

void focusOn(const QString &requirement)
{
    NotificationCenter::shared().post(NotificationNames::dazerorFocusSetupAuth, {{"auth", requirement}});
}

} // namespace

class SetupPageTest : public QObject
{
    Q_OBJECT

    std::unique_ptr<SetupServices> m_services;

private slots:
    void initTestCase()
    {
        m_services = exposedPageServices();
    }
    void cleanupTestCase() { m_services.reset(); }
    void init()
    {
        forgetPageKeys();
        QFile::remove(ProfileStore::profilePath());
        m_services->profiles->load();
    }
    void cleanup() { forgetPageKeys(); }

    // Eleven sections in their order, in a column at most 620 wide and
    // centred, under a scroll bar that always shows.
    void frame_data()
    {
        QTest::addColumn<int>("width");
        QTest::addColumn<qreal>("columnWidth");
        QTest::newRow("drawer") << 480 << 480.0;
        QTest::newRow("window") << 1280 << 620.0;
    }

    void frame()
    {
        QFETCH(int, width);
        QFETCH(qreal, columnWidth);
        PageScene page({width, 800});
        QVERIFY_SCENE(page.scene);
        QQuickItem *column = page.find("setupColumn");
        QCOMPARE(column->width(), columnWidth);
        QCOMPARE(column->x(), (width - columnWidth) / 2);
        QStringList sections;
        for (QQuickItem *child : column->childItems())
            sections << child->objectName();
        QCOMPARE(sections, (QStringList{"setupHeader", "detectedToolsCardSlot", "freeCard", "frontierCard", "localCard",
                                        "localBrainSlot", "privacySlot", "localKnowledgeSlot", "agentSoulsSlot",
                                        "advancedDisclosure", "continueRow"}));
        QCOMPARE(page.find("frontierCard")->width(), columnWidth - 56);
        QCOMPARE(page.find("setupScrollBar")->property("policy").toInt(), 2); // ScrollBar.AlwaysOn
        // The way back to this page that the window has.
        QCOMPARE(page.find("setupHeaderHint")->property("text").toString(),
                 QStringLiteral("Pick any combination. You can change these later from Setup at the foot of the agent "
                                "rail."));
        QCOMPARE(page.page()->property("colorScheme").toString(), QStringLiteral("light"));
        QCOMPARE(QmlScene::itemBelow(page.find("frontierCard"), "cardLabel")->property("text").toString(),
                 QStringLiteral("FRONTIER"));
        QCOMPARE(QmlScene::itemBelow(page.find("frontierCard"), "cardBlurb")->property("text").toString(),
                 QStringLiteral("Top-tier paid models: Claude, GPT-5, Gemini Pro. Best quality, slowest cost ramp."));
        QVERIFY(page.appeared());
        QCOMPARE(page.find("appleStatusText")->property("text").toString(), modelInUseText);
    }

    // The privacy card opens with the on-device model this machine's Ollama
    // serves: the smaller of its two models (equal sizes: the first by name).
    void theOnDeviceRowNamesTheModelInUse()
    {
        PageScene page({1280, 800});
        QVERIFY_SCENE(page.scene);
        QVERIFY(page.appeared());
        QQuickItem *row = page.find("appleIntelligenceStatusRow");
        QQuickItem *text = page.find("appleStatusText");
        QTRY_COMPARE(text->property("text").toString(), modelInUseText);
        QCOMPARE(page.find("appleStatusIcon")->property("name").toString(), QStringLiteral("circle.fill"));
        page.reveal(row);
        QVERIFY(QQuickTest::qWaitForPolish(&page.scene.window()));
        QVERIFY(text->height() > 0 && text->width() > 300);
        QVERIFY(Contrast::worstBehind(page.scene.window(), text) >= Contrast::required(text));
        const QRect area = row->mapRectToScene(row->boundingRect()).toAlignedRect().adjusted(-24, -16, 24, 16);
        QVERIFY(page.scene.window().grabWindow().copy(area).save(screenshotPath("SetupOnDeviceModelRow.png")));
    }

    void focusCentresAndRingsTheCard_data()
    {
        QTest::addColumn<QString>("requirement");
        QTest::addColumn<QString>("card");
        QTest::newRow("groqKey") << "groqKey" << "frontierCard";
        QTest::newRow("elevenLabsKey") << "elevenLabsKey" << "frontierCard";
        QTest::newRow("ollamaCloudSignin") << "ollamaCloudSignin" << "freeCard";
        QTest::newRow("lmstudio") << "lmstudio" << "localCard";
    }

    void focusCentresAndRingsTheCard()
    {
        QFETCH(QString, requirement);
        QFETCH(QString, card);
        PageScene page({480, 500});
        QVERIFY_SCENE(page.scene);
        QVERIFY(page.appeared());
        QVERIFY(page.scene.waitForLayout());
        focusOn(requirement);
        QTRY_COMPARE(page.ringWidth(card), 2.5);
        QVERIFY(page.scrollSettled());
        QVERIFY2(qAbs(page.offCentre(card)) <= 2 || page.clamped(), qPrintable(QString::number(page.offCentre(card))));
        for (const char *other : {"freeCard", "frontierCard", "localCard"}) {
            if (other != card)
                QCOMPARE(page.ringWidth(other), 0.0);
        }
        QTRY_COMPARE_WITH_TIMEOUT(page.ringWidth(card), 0.0, 10000);
    }

    void focusOnNoneMovesNothing()
    {
        PageScene page({480, 500});
        QVERIFY_SCENE(page.scene);
        QVERIFY(page.appeared());
        focusOn("none");
        QTest::qWait(500);
        QCOMPARE(page.flickable()->property("contentY").toReal(), 0.0);
        for (const char *card : {"freeCard", "frontierCard", "localCard"})
            QCOMPARE(page.ringWidth(card), 0.0);
    }

    // A second requirement 0.5 s later takes over: the local card, one ring,
    // gone 1.5 s after the second request.
    void secondRequestTakesOver()
    {
        PageScene page({480, 500});
        QVERIFY_SCENE(page.scene);
        QVERIFY(page.appeared());
        QVERIFY(page.scene.waitForLayout());
        focusOn("groqKey");
        QTest::qWait(500);
        QElapsedTimer clock;
        clock.start();
        focusOn("lmstudio");
        QTRY_COMPARE(page.ringWidth("localCard"), 2.5);
        QTRY_COMPARE(page.ringWidth("frontierCard"), 0.0);
        QVERIFY(page.scrollSettled());
        QVERIFY(qAbs(page.offCentre("localCard")) <= 2 || page.clamped());
        QTRY_COMPARE_WITH_TIMEOUT(page.model()->focusedAuthRequirement(), QString(), 10000);
        QVERIFY2(clock.elapsed() >= 1450, qPrintable(QString::number(clock.elapsed())));
        QTRY_COMPARE(page.ringWidth("localCard"), 0.0);
    }

    // Closed: grey at 30 %, label at 60 %, the hint; open: violet, full
    // label, no hint, and pressing it saves the flag.
    void continueLooksAndActs()
    {
        writeProfileFile(profileWithLanes({{"personalize", false}}));
        m_services->profiles->load();
        PageScene page;
        QVERIFY_SCENE(page.scene);
        QVERIFY(page.appeared());
        QQuickItem *button = page.find("continueButton");
        QCOMPARE(page.find("continueFill")->property("color").value<QColor>(), QColor::fromRgbF(0.5, 0.5, 0.5, 0.3));
        QCOMPARE(page.find("continueLabel")->opacity(), 0.6);
        QVERIFY(!button->isEnabled());
        QVERIFY(page.find("continueHint")->isVisible());
        QCOMPARE(page.find("continueHintText")->property("text").toString(),
                 QStringLiteral("Connect at least one lane above to continue. Ollama Cloud signin is fastest — free, ~30 seconds."));

        QQuickItem *toggle = page.find("laneToggle-local");
        page.reveal(toggle);
        page.scene.click(QmlScene::centreOf(toggle));
        QTRY_VERIFY(toggle->property("checked").toBool());
        QCOMPARE(profileFile().value("connectedLanes").toObject(), (QJsonObject{{"local", true}, {"personalize", false}}));
        QTRY_VERIFY(button->isEnabled());
        QCOMPARE(page.find("continueFill")->property("color").value<QColor>(), QColor::fromRgbF(0.61, 0.44, 0.94));
        QCOMPARE(page.find("continueLabel")->opacity(), 1.0);
        QVERIFY(!page.find("continueHint")->isVisible());

        page.reveal(button);
        page.scene.click(QmlScene::centreOf(button));
        QTRY_COMPARE(profileFile().value("didSeeSetup").toBool(), true);
    }

    void advancedDisclosure()
    {
        PageScene page;
        QVERIFY_SCENE(page.scene);
        QCOMPARE(page.find("advancedChevron")->property("name").toString(), QStringLiteral("chevron.right"));
        QCOMPARE(page.find("advancedLabel")->property("text").toString(),
                 QStringLiteral("Advanced — hardware, memory, real-time agent updates"));
        QVERIFY(!page.find("advancedSections"));
        QVERIFY(!page.find("hardwareSlot"));
        page.reveal(page.find("advancedToggle"));
        page.scene.click(QmlScene::centreOf(page.find("advancedToggle")));
        QVERIFY(page.model()->showAdvanced());
        QCOMPARE(page.find("advancedChevron")->property("name").toString(), QStringLiteral("chevron.down"));
        QCOMPARE(page.find("advancedLabel")->property("text").toString(), QStringLiteral("Hide advanced"));
        QVERIFY(page.find("advancedSections"));
        QVERIFY(page.find("tokenFlowSlot") && page.find("hardwareSlot") && page.find("adapterUpdatesSlot"));
        QTRY_COMPARE(page.find("advancedSections")->opacity(), 1.0);
        page.scene.click(QmlScene::centreOf(page.find("advancedToggle")));
        QVERIFY(!page.model()->showAdvanced());
        QTRY_VERIFY(!page.find("advancedSections"));
    }

    // The agent's soul dashboard on its first tab; Escape hands the value back.
    void soulDashboardSheet()
    {
        PageScene page({1280, 800});
        QVERIFY_SCENE(page.scene);
        page.scene.window().requestActivate();
        QVERIFY(QTest::qWaitForWindowActive(&page.scene.window(), 20000));
        QQuickItem *host = page.find("soulDashboardSheetHost");
        page.model()->openSoulDashboard("designer");
        QObject *sheet = nullptr;
        QTRY_VERIFY((sheet = host->property("current").value<QObject *>()));
        QTRY_VERIFY(sheet->property("opened").toBool());
        QCOMPARE(sheet->property("agentID").toString(), QStringLiteral("designer"));
        QCOMPARE(sheet->property("initialTab").toString(), QString());
        QCOMPARE(sheet->property("model").value<QObject *>()->property("currentTab").toString(), QStringLiteral("Soul"));
        QTest::keyClick(&page.scene.window(), Qt::Key_Escape);
        QTRY_COMPARE(page.model()->property("showSoulDashboardFor"), QVariant());
        QTRY_VERIFY(!host->property("current").value<QObject *>());
    }

    // Typed through the real field: masked, every change written, Return too.
    void typingIntoTheAnthropicField()
    {
        RecordingKeyStore keys;
        SeamsScope seams;
        seams->keyStore = keys.store();
        PageScene page;
        QVERIFY_SCENE(page.scene);
        QVERIFY(page.appeared());
        page.scene.window().requestActivate();
        QVERIFY(QTest::qWaitForWindowActive(&page.scene.window(), 20000));
        QQuickItem *field = QmlScene::itemBelow(page.find("anthropicKeyField"), "keyFieldInput");
        QCOMPARE(field->property("echoMode").toInt(), 2); // TextInput.Password
        QCOMPARE(field->property("placeholderText").toString(), QStringLiteral("sk-ant-…"));
        page.reveal(field);
        page.scene.click(QmlScene::centreOf(field));
        QTRY_VERIFY(field->hasActiveFocus());
        for (const char c : QByteArray("sk-abc")) {
            const int before = int(keys.writes("frontier.anthropic").size());
            QTest::keyClick(&page.scene.window(), c);
            // Each write waits for the keyring's answer to the one before, which a busy
            // machine can hold back for seconds.
            QTRY_COMPARE_WITH_TIMEOUT(keys.writes("frontier.anthropic").size(), before + 1, 30000);
        }
        QTest::keyClick(&page.scene.window(), Qt::Key_Return);
        QTRY_COMPARE_WITH_TIMEOUT(keys.writes("frontier.anthropic").size(), 7, 30000);
        QVERIFY(KeyringQueue::shared().waitForIdle(10000));
        QCOMPARE(storedBytes("frontier.anthropic"), std::optional<QByteArray>("sk-abc"));
        QVERIFY(!field->property("displayText").toString().contains("abc"));
        QCOMPARE(page.model()->anthropicKey(), QStringLiteral("sk-abc"));
    }

    // The frontier card with one key stored, as the drawer shows it.
    void frontierCardScreenshot()
    {
        QVERIFY(KeychainHelper::set("sk-proj-screenshot", "frontier.openai"));
        PageScene page({480, 800});
        QVERIFY_SCENE(page.scene);
        QVERIFY(page.appeared());
        QTRY_COMPARE(page.model()->openAIKey(), QStringLiteral("sk-proj-screenshot"));
        QQuickItem *card = page.find("frontierCard");
        page.flickable()->setProperty("contentY", card->y() - 20);
        QVERIFY(page.scene.waitForLayout());
        QVERIFY(page.scene.window().grabWindow().save(artifactsDir() + "/SetupView-frontier-card.png"));
    }

    // The free and local cards draw the view model's state: the probe's
    // spinner keeps "Test connection" off while "Sign in" stays on, and the
    // outcome replaces the catalog's reading.
    // In the drawer's width the free card's status reads whole, the probe's
    // model and latency too, on as many lines as it needs; its help waits
    // like every other tooltip rather than popping over the card at once.
    void theFreeCardsStatusIsWholeInTheDrawer()
    {
        m_services->ollama.on("POST", "/api/generate").respond(200, R"({"response":"hi"})");
        PageScene page({480, 900});
        QVERIFY(page.ready());
        QVERIFY(page.appeared());
        QQuickItem *card = page.find("freeCard");
        QQuickItem *label = page.find("cloudStatusLabel");
        QMetaObject::invokeMethod(page.find("testConnectionButton"), "clicked");
        QTRY_VERIFY_WITH_TIMEOUT(label->property("text").toString().startsWith(
                                     "✓ Cloud lane working · kimi-k2:1t-cloud responded in "),
                                 20000);
        QVERIFY(label->property("text").toString().endsWith("ms"));
        QVERIFY(page.scene.waitForLayout());
        QVERIFY(!label->property("truncated").toBool());
        QVERIFY(label->property("lineCount").toInt() >= 2);
        const QRectF labelRect = label->mapRectToItem(card, QRectF(0, 0, label->width(), label->height()));
        QVERIFY(QRectF(0, 0, card->width(), card->height()).contains(labelRect));
        QVERIFY(page.scene.window().grabWindow().save(artifactsDir() + "/SetupView-free-card-drawer.png"));
        for (QQuickItem *button : {page.find("testConnectionButton"),
                                   QmlScene::itemBelow(card, "browseFreeModelsButton")}) {
            QQmlProperty delay(button, QStringLiteral("ToolTip.delay"), qmlContext(button));
            QVERIFY2(delay.isValid(), qPrintable(button->objectName()));
            QCOMPARE(delay.read().toInt(), 800);
        }
    }

    void freeAndLocalCardsShowTheirLanes()
    {
        m_services->ollama.on("POST", "/api/generate").respond(200, R"({"response":"hi"})").after(std::chrono::milliseconds(800));
        PageScene page({620, 1300});
        QVERIFY(page.ready());
        QVERIFY(page.appeared());
        auto text = [&](const char *name) { return page.find(name)->property("text").toString(); };
        QCOMPARE(text("cloudStatusLabel"), QStringLiteral("Ollama Cloud sign-in not detected — click Test to verify"));
        QTRY_VERIFY(text("localOllamaText").endsWith(" Ollama models found"));
        QCOMPARE(page.find("localOllamaDot")->property("role").toString(), QStringLiteral("green"));
        QVERIFY(!text("lmStudioText").isEmpty());
        const QString shots = QDir(QCoreApplication::applicationDirPath()).filePath("screenshots");
        QDir().mkpath(shots);
        QVERIFY(page.scene.window().grabWindow().save(QDir(shots).filePath("SetupFreeLocalBeforeProbe.png")));

        QMetaObject::invokeMethod(page.find("testConnectionButton"), "clicked");
        QTRY_VERIFY(!page.find("testConnectionButton")->isEnabled());
        QVERIFY(page.find("signInButton")->isEnabled());
        QCOMPARE(text("cloudStatusLabel"), QStringLiteral("Probing kimi-k2 via Ollama daemon…"));
        QTRY_VERIFY_WITH_TIMEOUT(text("cloudStatusLabel").startsWith("✓ Cloud lane working · kimi-k2:1t-cloud responded in "),
                                 20000);
        QVERIFY(page.find("testConnectionButton")->isEnabled());
        QVERIFY(!page.find("cloudDetailLine")->isVisible());
        QVERIFY(!page.model()->isLaneConnected("free"));
        QVERIFY(page.scene.window().grabWindow().save(QDir(shots).filePath("SetupFreeLocalAfterProbe.png")));

        QSignalSpy posted(&NotificationCenter::shared(), &NotificationCenter::posted);
        QMetaObject::invokeMethod(QmlScene::itemBelow(page.find("localCard"), "browseFreeModelsButton"), "clicked");
        QCOMPARE(posted.size(), 1);
        QCOMPARE(posted.first().at(0).toString(), NotificationNames::dazerorOpenModelBrowser);
    }
};

DZ_TEST(SetupPageTest)
#include "tst_SetupView.moc"
