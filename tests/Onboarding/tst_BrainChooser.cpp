/*
 * Checks the brain chooser screen, where a user picks a starter model and watches it install. Each
 * test builds `ChooserServices` from the rig, either wires a bare `BrainChooserModel` to them or
 * shows the QML chooser over them with `ChooserScreen`, then drives the catalog, hardware budget,
 * installer record and fake tool scripts and reads the results back from the model, the screen's
 * items and the saved profile. `init` resets the profile to one that has picked its persona before
 * every test, so each test starts on the chooser's stage. Shared state is the profile on disk and
 * the installer's records.
 */
#include "BrainChooserRig.h"

#include "support/Contrast.h"
#include "support/FakeTools.h"

#include "Core/Colours.h"
#include "support/TestMain.h"

#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>

using namespace Onboarding;
using namespace std::chrono_literals;

namespace {

// Reads one string field of one card. `QVariantList::value` and `QVariantMap::value` return empty
// defaults when out of range, so a missing card or field gives an empty string rather than a
// crash.
QString cardField(const BrainChooserModel &model, int index, const char *field)
{
    return model.cards().value(index).toMap().value(QLatin1String(field)).toString();
}

// A profile that has picked its persona, so the chooser is its stage.
void writeChooserProfile(const QJsonObject &extra = {})
{
    // Starts from a profile with only the persona flag set. Keys in `extra` are inserted
    // afterwards, so they add to or replace the base keys.
    QJsonObject profile = profileWith({"didPickPersona"});
    for (auto it = extra.begin(); it != extra.end(); ++it)
        profile.insert(it.key(), it.value());
    writeProfile(profile);
}

// A tool script of the test's own, for behaviours the shared fakes do not play.
QString writeTool(const QTemporaryDir &dir, const QString &body)
{
    // The script is always named `ollama` inside the temporary directory. The installer is pointed
    // at this path with `setToolCandidates`.
    const QString path = dir.filePath("ollama");
    // The body is wrapped in a bash shebang and ends with a newline, so the last command of the
    // body still runs.
    writeFile(path, ("#!/bin/bash\n" + body + "\n").toUtf8());
    // Owner-only read, write and execute permission. Without the execute bit the installer could
    // not start the script.
    QFile::setPermissions(path, QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
    return path;
}

// The chooser screen over the rig's services.
struct ChooserScreen
{
    // Builds the chooser QML view at a fixed 1280×800 on a black background. This fixed size is
    // the one every screenshot and contrast check sees.
    explicit ChooserScreen(ChooserServices &services)
    {
        // Must run before the scene is created, so that the view finds the rig's services when it
        // loads.
        services.expose();
        scene = std::make_unique<QmlScene>("ChooseBrainView { objectName: 'view'; width: 1280; height: 800 }",
                                           QSize(1280, 800), QColor(0, 0, 0));
    }
    // Owns the scene. Destroying the screen tears down the view and its model, which
    // `aPullOutlivesItsScreen` relies on.
    std::unique_ptr<QmlScene> scene;

    // The model is the one the view made for itself, read back through its `model` property, not
    // one the test constructed.
    BrainChooserModel *model() const
    {
        return scene->find("view")->property("model").value<BrainChooserModel *>();
    }
    QQuickItem *item(const QString &name) const { return scene->find(name); }
    QQuickItem *inCard(int index, const QString &name) const
    {
        // Card items are named `starterCard0`, `starterCard1`… and their parts are found below
        // them. A missing card gives a null parent to `itemBelow`.
        return QmlScene::itemBelow(item(QStringLiteral("starterCard%1").arg(index)), name);
    }
    QString text(const QString &name) const { return item(name)->property("text").toString(); }
    // Clicks at the item's centre in scene coordinates, as a pointer would.
    void click(QQuickItem *target) { scene->click(QmlScene::centreOf(target)); }
    // Screenshots go to the test's artifact path under the given file name.
    bool shoot(const QString &name) { return scene->window().grabWindow().save(artifactPath(name)); }
};

} // namespace

// The brain chooser's rules, alone and on its screen, over the real catalog,
// installer and profile store.
class BrainChooserTest : public QObject
{
    Q_OBJECT
private slots:
    // Every test starts from a clean profile that has picked its persona, so the chooser is the
    // stage.
    void init()
    {
        removeProfileFiles();
        writeChooserProfile();
    }
    void cleanupTestCase() { removeProfileFiles(); }

    // Rows pair a total memory size with the rounded figure shown and the start of the hardware
    // summary. A null budget stands for a machine whose memory is not known.
    void memoryFigureAndSummaryFollowThisMachine_data()
    {
        QTest::addColumn<QVariant>("totalGB"); // null for no budget
        QTest::addColumn<int>("figure");
        QTest::addColumn<QString>("summaryStart");
        // 15.5 GiB rounds to the nearest whole figure, 16, which is the figure shown in the
        // summary.
        QTest::newRow("15.5 GiB") << QVariant(15.5) << 16 << "This machine has 16 GB of memory. We pick";
        // 17.49 stays below the half, so it rounds down to 17.
        QTest::newRow("17.49 GiB") << QVariant(17.49) << 17 << "This machine has 17 GB of memory.";
        // With no budget the figure falls back to 16 and the summary drops the memory sentence.
        QTest::newRow("no budget") << QVariant() << 16
                                   << "Lives on this machine. Free. No cloud account required.";
    }
    void memoryFigureAndSummaryFollowThisMachine()
    {
        QFETCH(QVariant, totalGB);
        ChooserServices services;
        // Null maps to `std::nullopt`, which stands for no budget. Any other value is passed on as
        // a double.
        services.setMacBudget(totalGB.isNull() ? std::nullopt : std::optional<double>(totalGB.toDouble()));
        BrainChooserModel model;
        services.wire(model);
        QTEST(model.memoryFigure(), "figure");
        QFETCH(QString, summaryStart);
        QVERIFY2(model.hardwareSummary().startsWith(summaryStart), qPrintable(model.hardwareSummary()));
        // The recommendation is asked for the figure, 16 without a budget.
        QVERIFY(model.recommendation() == services.catalog->brainRecommendations(model.memoryFigure()));
    }

    // Rows pair a total memory size with the card labels and model IDs expected, in card order.
    void cardsComeFromTheRecommendation_data()
    {
        QTest::addColumn<double>("totalGB");
        QTest::addColumn<QStringList>("labels");
        QTest::addColumn<QStringList>("models");
        // At 24 GB the maximum tier is above the recommended one, so it gets a third card.
        QTest::newRow("maximum an upgrade") << 24.0 << QStringList{"RECOMMENDED", "LIGHTEST", "MAXIMUM"}
                                            << QStringList{"qwen2.5:7b", "llama3.2:3b", "qwen2.5:14b"};
        // At 17 GB the maximum is the recommended tier itself, so there is no separate third card.
        QTest::newRow("maximum the recommended tier")
            << 17.0 << QStringList{"RECOMMENDED", "LIGHTEST"} << QStringList{"qwen2.5:7b", "llama3.2:3b"};
        // At 4 GB nothing fits. Both cards still show, carrying the same lightest model.
        QTest::newRow("nothing fits") << 4.0 << QStringList{"RECOMMENDED", "LIGHTEST"}
                                      << QStringList{"llama3.2:3b", "llama3.2:3b"};
    }
    void cardsComeFromTheRecommendation()
    {
        QFETCH(double, totalGB);
        QFETCH(QStringList, labels);
        QFETCH(QStringList, models);
        ChooserServices services;
        services.setMacBudget(totalGB);
        BrainChooserModel model;
        services.wire(model);
        QStringList shownLabels, shownModels, buttons;
        // Collects each card's label, model and button text in order, so the order of the cards is
        // compared as well as their contents.
        for (int i = 0; i < model.cards().size(); ++i) {
            shownLabels << cardField(model, i, "label");
            shownModels << cardField(model, i, "modelID");
            buttons << cardField(model, i, "buttonText");
        }
        QCOMPARE(shownLabels, labels);
        QCOMPARE(shownModels, models);
        QCOMPARE(buttons.first(), QStringLiteral("Install"));
        // `filter` matches substrings. Every button after the first must contain the alternative
        // wording, so the count equals the number of cards minus one.
        QVERIFY(buttons.mid(1).filter(QStringLiteral("Install instead")).size() == buttons.size() - 1);
        QVERIFY(model.cards().first().toMap().value("primary").toBool());
        QVERIFY(!model.catalogEmpty());

        // Every card installs the model it shows.
        for (int i = 0; i < models.size(); ++i) {
            // Selecting a card moves to the install phase. `pickAgain` goes back to the picker, so
            // the next card can be chosen from the same state.
            model.selectStarter(i);
            QCOMPARE(model.modelID(), models.at(i));
            model.pickAgain();
        }
    }

    void anEmptyCatalogOffersOnlySkip()
    {
        // A profile with an earlier tier and model is written first, so the skip below has
        // something to clear.
        writeChooserProfile({{"chosenBrainTier", 1}, {"chosenBrainModelID", "qwen2.5:7b"}});
        // An empty catalog array gives the chooser no starters at all.
        ChooserServices services{QJsonArray()};
        ChooserScreen screen(services);
        QVERIFY_SCENE(*screen.scene);
        QVERIFY(screen.model()->catalogEmpty());
        QVERIFY(screen.model()->cards().isEmpty());
        QVERIFY(screen.item("emptyCatalog")->isVisible());
        QCOMPARE(screen.text("emptyCatalog"),
                 QStringLiteral("No brain starters available in the catalog. Skip for now — you can pick one in Setup."));
        QCOMPARE(screen.item("emptyCatalog")->property("color").value<QColor>(), Colours::shared().dark()->warning);
        QVERIFY(!screen.item("starterCard0"));

        // Skip after an earlier choice leaves no tier and no model.
        screen.click(screen.item("skipLink"));
        // Skipping marks the stage done and removes the earlier tier and model keys. It does not
        // write empty values in their place.
        QTRY_COMPARE(savedProfile().value("didChooseBrain"), QJsonValue(true));
        QVERIFY(!savedProfile().contains("chosenBrainTier"));
        QVERIFY(!savedProfile().contains("chosenBrainModelID"));
    }

    void thePickerWaitsForOllama()
    {
        // The download page endpoint is set to its default value, so the URL the gate's button
        // opens is the default one.
        TempHome::overrideEndpoint(Endpoints::ollamaDownloadPage, Endpoints::defaults().value(Endpoints::ollamaDownloadPage));
        ChooserServices services;
        services.setMacBudget(24);
        ChooserScreen screen(services);
        QVERIFY_SCENE(*screen.scene);
        QList<QUrl> opened;
        // The opener is replaced with one that records URLs, so clicking the gate's link opens
        // nothing outside the test.
        screen.model()->setUrlOpener([&](const QUrl &url) { opened << url; });

        QTRY_VERIFY(screen.model()->didHardwareProbe());
        QVERIFY(screen.item("ollamaGate")->isVisible());
        // While the gate shows, the third card is still drawn. Only its button is held back.
        QCOMPARE(screen.item("starterCard2")->property("visible").toBool(), true);
        QCOMPARE(screen.text("hardwareSummary").left(33), QStringLiteral("This machine has 24 GB of memory."));
        QCOMPARE(screen.inCard(0, "cardSummary")->property("text").toString(),
                 QStringLiteral("4.7 GB · 16 GB RAM · Q4_K_M"));
        // With no local server answering, each of the three install buttons is disabled and dimmed
        // to 0.45 opacity.
        for (int i = 0; i < 3; ++i) {
            QQuickItem *button = screen.inCard(i, "installButton");
            QVERIFY(!button->isEnabled());
            QCOMPARE(button->opacity(), 0.45);
        }
        screen.scene->waitForLayout();
        QVERIFY(screen.shoot("brain-chooser-picker.png"));

        // Clicking a disabled button does nothing. The phase stays on the picker.
        screen.click(screen.inCard(0, "installButton"));
        QCOMPARE(screen.model()->phase(), QStringLiteral("picker"));
        screen.click(screen.item("getOllama"));
        QCOMPARE(opened, QList<QUrl>{QUrl("https://ollama.com/download")});

        // A server that answers is brought up. `appeared` probes again, and the gate hides once
        // the probe finds it.
        AnsweringOllama ollama;
        screen.model()->appeared();
        QTRY_VERIFY(!screen.item("ollamaGate")->isVisible());
        QVERIFY(screen.inCard(0, "installButton")->isEnabled());
        QCOMPARE(screen.inCard(0, "installButton")->opacity(), 1.0);
    }

    // Measures the contrast of every text on the screen against the worst pixel behind it.
    void thePickerReads()
    {
        ChooserServices services;
        services.setMacBudget(24);
        ChooserScreen screen(services);
        QVERIFY_SCENE(*screen.scene);
        QTRY_VERIFY(screen.model()->didHardwareProbe());
        QVERIFY(screen.item("ollamaGate")->isVisible());
        QList<QQuickItem *> texts;
        for (const char *name : {"pickerEyebrow", "hardwareSummary", "gateTitle", "gateBody", "getOllamaText",
                                 "skipLinkText", "lastProbeText"})
            texts << screen.item(name);
        // Gathers four texts from each of the three cards shown at 24 GB.
        for (int card = 0; card < 3; ++card) {
            for (const char *name : {"cardLabel", "cardName", "cardBlurb", "cardSummary"})
                texts << screen.inCard(card, name);
        }
        // The buttons read once Ollama answers and they are enabled.
        AnsweringOllama ollama;
        screen.model()->appeared();
        QTRY_VERIFY(screen.inCard(0, "installButton")->isEnabled());
        QTRY_VERIFY(!screen.item("ollamaGate")->isVisible());
        // The gate's texts are dropped once the gate hides, since hidden items have nothing to
        // measure. The first two cards' button texts join the list in their place.
        texts.removeAll(screen.item("gateTitle"));
        texts.removeAll(screen.item("gateBody"));
        texts.removeAll(screen.item("getOllamaText"));
        texts << screen.inCard(0, "installButtonText") << screen.inCard(1, "installButtonText");
        screen.scene->waitForLayout();
        for (QQuickItem *text : std::as_const(texts)) {
            QVERIFY(text);
            // `worstBehind` samples the rendered window, so the layout must be settled first. That
            // is why `waitForLayout` runs before the loop.
            const double worst = Contrast::worstBehind(screen.scene->window(), text);
            QVERIFY2(worst >= Contrast::required(text),
                     qPrintable(QStringLiteral("%1: %2:1").arg(text->objectName()).arg(worst, 0, 'f', 2)));
        }
    }

    // Counts requests to the server's tag list to see how often availability is probed. It also
    // counts hardware probe signals separately.
    void eachAppearanceProbesOllamaTheHardwareOnce()
    {
        AnsweringOllama ollama;
        ChooserServices services; // its installer probes once when made
        // The first request comes from building the services, before any model exists.
        QTRY_COMPARE(ollama.server.requestsTo("/api/tags").size(), 1);
        BrainChooserModel model;
        services.wire(model);
        QSignalSpy probes(&services.hardware, &HardwareProfiler::lastProbeChanged);
        model.appeared();
        QTRY_VERIFY(model.didHardwareProbe());
        // Each `appeared` adds one server request, so two appearances bring the count to 3. The
        // hardware, however, is probed only on the first; the spy counts one probe after a
        // settling wait.
        QTRY_COMPARE(ollama.server.requestsTo("/api/tags").size(), 2);
        model.appeared();
        QTRY_COMPARE(ollama.server.requestsTo("/api/tags").size(), 3);
        QTest::qWait(200);
        QCOMPARE(probes.size(), 1);
        QVERIFY(model.ollamaAvailable());
    }

    void theSkipRowTellsWhenTheHardwareWasProbed()
    {
        ChooserServices services;
        BrainChooserModel model;
        services.wire(model);
        // The clock reads two minutes after the last probe. Before any probe it falls back to the
        // current time plus two minutes, which `value_or` provides.
        model.setClock([&] {
            return services.hardware.lastProbe().value_or(QDateTime::currentDateTimeUtc()).addSecs(120);
        });
        // No probe yet, so the text is empty.
        QCOMPARE(model.lastProbeText(), QString());
        QSignalSpy changed(&model, &BrainChooserModel::lastProbeTextChanged);
        model.appeared();
        QTRY_VERIFY(model.didHardwareProbe());
        QVERIFY(!changed.isEmpty());
        // 120 seconds after the probe reads as 2 minutes.
        QCOMPARE(model.lastProbeText(), QStringLiteral("Hardware probed 2 minutes ago"));
    }

    // Rows pair an installer state, or none, with the label and percent expected. A null state
    // stands for no record.
    void installingTextFunctions_data()
    {
        QTest::addColumn<QVariant>("state"); // null for no record
        QTest::addColumn<QString>("label");
        QTest::addColumn<double>("percent");
        // With no record at all the label reads as preparing, at 0%.
        QTest::newRow("none yet") << QVariant() << "Preparing…" << 0.0;
        QTest::newRow("idle") << QVariant::fromValue(InstallState::idle()) << "Connecting to Ollama…" << 0.0;
        QTest::newRow("probing") << QVariant::fromValue(InstallState::probing()) << "Connecting to Ollama…" << 0.0;
        QTest::newRow("downloading") << QVariant::fromValue(InstallState::downloading(42.5))
                                     << "Downloading from Ollama. You can keep the app open." << 42.5;
        // A download reported above 100% is clamped to 100.
        QTest::newRow("above 100") << QVariant::fromValue(InstallState::downloading(150))
                                   << "Downloading from Ollama. You can keep the app open." << 100.0;
        // Verifying shows 99%, short of complete.
        QTest::newRow("verifying") << QVariant::fromValue(InstallState::verifying()) << "Verifying integrity…" << 99.0;
        QTest::newRow("complete") << QVariant::fromValue(InstallState::complete()) << "Done." << 100.0;
        // Failed and cancelled states both reset the percent to 0.
        QTest::newRow("failed") << QVariant::fromValue(InstallState::failed("x"))
                                << "Install failed — try a different brain." << 0.0;
        QTest::newRow("cancelled") << QVariant::fromValue(InstallState::cancelled()) << "Cancelled. Picking again…"
                                   << 0.0;
    }
    void installingTextFunctions()
    {
        QFETCH(QVariant, state);
        std::optional<InstallProgress> progress;
        // The record's model name is an arbitrary "m". Its two remaining fields are left empty.
        if (!state.isNull())
            progress = InstallProgress{"m", state.value<InstallState>(), {}, {}};
        QTEST(BrainInstallText::stateLabel(progress), "label");
        QTEST(BrainInstallText::percentFor(progress), "percent");
    }

    void bytesAndPercentTexts()
    {
        // The bytes line is the percent of the model's size. 37% of 4.7 GB is 1.739, shown as 1.7,
        // and 42.5% is 1.9975, shown as 2.0.
        QCOMPARE(BrainInstallText::formatBytesLine(37, 4.7), QStringLiteral("1.7 GB of 4.7 GB"));
        QCOMPARE(BrainInstallText::formatBytesLine(42.5, 4.7), QStringLiteral("2.0 GB of 4.7 GB"));
        QCOMPARE(BrainInstallText::formatBytesLine(0, 4.7), QStringLiteral("0.0 GB of 4.7 GB"));
        // The percent is rounded to a whole number: 42.5 becomes 43 and 99.4 becomes 99.
        QCOMPARE(BrainInstallText::percentText(42.5), QStringLiteral("43%"));
        QCOMPARE(BrainInstallText::percentText(99.4), QStringLiteral("99%"));
    }

    // The card follows the installer's record of its model, whatever set it.
    void theInstallingCardFollowsTheRecord()
    {
        ChooserServices services;
        services.setMacBudget(17);
        ChooserScreen screen(services);
        QVERIFY_SCENE(*screen.scene);
        BrainChooserModel *model = screen.model();
        model->selectStarter(0); // qwen2.5:7b, 4.7 GB; no tool, so it fails first
        QCOMPARE(model->phase(), QStringLiteral("installing"));
        QTRY_COMPARE(model->installState(), QStringLiteral("failed"));
        QVERIFY(screen.item("installingCard")->isVisible());
        QVERIFY(!screen.item("pickerCard")->isVisible());
        QCOMPARE(screen.text("installingName"), QStringLiteral("Qwen 2.5 7B"));

        // Setting the record directly, from outside the model, is enough for the card to follow
        // it. The log line given here becomes the card's last log line.
        services.installer->setState("qwen2.5:7b", InstallState::downloading(42.5), {"pulling 3a5b… 42%"});
        QTRY_COMPARE(screen.text("stateLabel"), QStringLiteral("Downloading from Ollama. You can keep the app open."));
        QCOMPARE(screen.text("percentText"), QStringLiteral("43%"));
        QCOMPARE(screen.text("bytesLine"), QStringLiteral("2.0 GB of 4.7 GB"));
        QCOMPARE(screen.text("lastLogLine"), QStringLiteral("pulling 3a5b… 42%"));
        // The fill is the track's width times the fraction done, 0.425 for 42.5%.
        QTRY_COMPARE(screen.item("progressFill")->width(), screen.item("progressTrack")->width() * 0.425);
        QVERIFY(!screen.item("failedRow")->isVisible());
        // The complete pill is not created at all while downloading, so the lookup returns null.
        QVERIFY(!screen.item("completePill"));
        screen.scene->waitForLayout();
        QVERIFY(screen.shoot("brain-chooser-installing-43.png"));

        // A cancelled record alone does not leave the installing phase. Only the cancel link
        // returns to the picker.
        services.installer->setState("qwen2.5:7b", InstallState::cancelled());
        QTRY_COMPARE(screen.text("stateLabel"), QStringLiteral("Cancelled. Picking again…"));
        QCOMPARE(screen.text("percentText"), QStringLiteral("0%"));
        QCOMPARE(model->phase(), QStringLiteral("installing"));
        screen.click(screen.item("cancelLink"));
        QCOMPARE(model->phase(), QStringLiteral("picker"));
    }

    void aPullRunsToTheStoredChoice()
    {
        FakeTools tools;
        // The fake tool prints each stage and then waits at a named gate. The test opens the gates
        // one by one to step the pull through its states.
        const QString tool = tools.add("ollama")
                                 .printLine("pulling manifest")
                                 .waitFor("percent")
                                 .printLine("pulling 3a5b… 37%")
                                 .waitFor("verify")
                                 .printLine("verifying sha256 digest")
                                 .waitFor("success")
                                 .printLine("success")
                                 .install();
        AnsweringOllama ollama;
        ChooserServices services;
        // The installer uses only the fake tool path.
        services.installer->setToolCandidates({tool});
        services.setMacBudget(24);
        ChooserScreen screen(services);
        QVERIFY_SCENE(*screen.scene);
        BrainChooserModel *model = screen.model();
        // Install buttons are enabled only once the server has answered.
        QTRY_VERIFY(model->ollamaAvailable());

        screen.click(screen.inCard(2, "installButton")); // MAXIMUM: qwen2.5:14b, 9.0 GB
        QCOMPARE(model->modelID(), QStringLiteral("qwen2.5:14b"));
        QCOMPARE(model->tier(), 2);
        QTRY_COMPARE(screen.text("lastLogLine"), QStringLiteral("pulling manifest"));
        QCOMPARE(screen.text("stateLabel"), QStringLiteral("Connecting to Ollama…"));
        // Exactly one call, `pull` with the chosen model, reaches the tool.
        QCOMPARE(tools.calls("ollama"), (QList<QStringList>{{"pull", "qwen2.5:14b"}}));

        tools.open("percent");
        QTRY_COMPARE(screen.text("percentText"), QStringLiteral("37%"));
        // 37% of 9.0 GB is 3.33, shown as 3.3.
        QCOMPARE(screen.text("bytesLine"), QStringLiteral("3.3 GB of 9.0 GB"));
        QCOMPARE(screen.text("lastLogLine"), QStringLiteral("pulling 3a5b… 37%"));

        tools.open("verify");
        QTRY_COMPARE(screen.text("stateLabel"), QStringLiteral("Verifying integrity…"));
        // The verifying stage pins the percent at 99.
        QCOMPARE(model->percent(), 99.0);

        tools.open("success");
        QTRY_COMPARE(screen.text("stateLabel"), QStringLiteral("Done."));
        QTRY_VERIFY(screen.item("completePill"));
        QCOMPARE(screen.text("percentText"), QStringLiteral("100%"));
        // Stored a moment after the pill shows, not at once.
        QCOMPARE(savedProfile().value("didChooseBrain"), QJsonValue(false));
        screen.scene->waitForLayout();
        QVERIFY(screen.shoot("brain-chooser-done.png"));
        // The profile records the tier and model of the card that was installed, once the store's
        // delay has passed.
        QTRY_COMPARE(savedProfile().value("didChooseBrain"), QJsonValue(true));
        QCOMPARE(savedProfile().value("chosenBrainTier"), QJsonValue(2));
        QCOMPARE(savedProfile().value("chosenBrainModelID"), QJsonValue("qwen2.5:14b"));
    }

    void theDelayedStoreOutlivesTheScreen()
    {
        ChooserServices services;
        services.setMacBudget(17);
        // A heap model, so it can be destroyed while its store is still pending.
        auto model = std::make_unique<BrainChooserModel>();
        services.wire(*model);
        model->selectStarter(0);
        // Marking the install complete lets `pillShown` schedule the store.
        services.installer->setState("qwen2.5:7b", InstallState::complete());
        QSignalSpy published(&services.store, &ProfileStore::profileChanged);
        model->pillShown();
        model->pillShown(); // shown again: still one store
        // Cancelling after the pill has shown does not take back the pending store.
        model->cancelInstall();
        QCOMPARE(model->phase(), QStringLiteral("picker"));
        // The model is gone before the delay ends, yet the store still lands with tier 1 and the
        // first card's model.
        model.reset();
        QTRY_COMPARE(savedProfile().value("didChooseBrain"), QJsonValue(true));
        QCOMPARE(savedProfile().value("chosenBrainTier"), QJsonValue(1));
        QCOMPARE(savedProfile().value("chosenBrainModelID"), QJsonValue("qwen2.5:7b"));
        QTest::qWait(800);
        // The extra wait shows that neither the second `pillShown` nor the model's destruction
        // adds a second profile change.
        QCOMPARE(published.size(), 1);
    }

    void theDelayedStoreWithoutAProfileWritesNothing()
    {
        ChooserServices services;
        BrainChooserModel model;
        services.wire(model);
        model.selectStarter(0);
        services.installer->setState(model.modelID(), InstallState::complete());
        model.pillShown();
        // The profile is dropped while the store is pending.
        services.store.reset();
        // Three times the store delay, so a pending store would have fired by now.
        QTest::qWait(BrainChooserModel::storeDelayMs * 3);
        QVERIFY(!services.store.hasProfile());
        // No profile file is written when there is no profile to write to.
        QVERIFY(!QFile::exists(ProfileStore::profilePath()));
    }

    void refusalsShowAsTheFailureRow_data()
    {
        // Rows name a way the install is refused, the start of the failure message and the state
        // label shown.
        QTest::addColumn<QString>("kind");
        QTest::addColumn<QString>("messageStart");
        QTest::addColumn<QString>("stateLabel");
        const QString tryAnother = QStringLiteral("Install failed — try a different brain.");
        QTest::newRow("little free disk") << "disk" << "Not enough free disk: needs " << tryAnother;
        // Every brain would fail the same way: the row alone says why.
        QTest::newRow("no tool") << "no tool" << "Couldn't find the `ollama` binary" << "Not downloaded.";
        // Error output from the tool becomes the message. The tool prints 500 characters, and the
        // message is expected to start with the first 200 of them.
        QTest::newRow("error output") << "stderr" << QString(200, QLatin1Char('e')) << tryAnother;
        QTest::newRow("empty model id") << "empty id" << "Install failed: invalid model name" << tryAnother;
    }
    void refusalsShowAsTheFailureRow()
    {
        QFETCH(QString, kind);
        QFETCH(QString, messageStart);
        QFETCH(QString, stateLabel);
        FakeTools tools;
        // The default tool writes 500 characters to its error output and exits with code 3.
        const QString tool =
            tools.add("ollama").printError(QString(500, QLatin1Char('e'))).exitWith(3).install();
        AnsweringOllama ollama;
        // The empty-ID row uses a one-starter catalog whose model ID is empty. Every other row
        // uses the standard three starters.
        ChooserServices services{kind == "empty id" ? QJsonArray{starter(0, "", "Nameless", 1, 8, 1)}
                                                    : threeStarters()};
        // Candidate paths the test expects to hold no tool. The first is under the fake bin
        // directory, where nothing was installed.
        const QStringList nowhere{tools.binDir() + "/missing/ollama", "/usr/local/bin/ollama",
                                  "/opt/homebrew/bin/ollama", "/opt/local/bin/ollama"};
        // Only the no-tool row gets the empty candidates. Every other row gets the failing fake
        // tool.
        services.installer->setToolCandidates(kind == "no tool" ? nowhere : QStringList{tool});
        if (kind == "disk")
            services.installer->setFreeDiskSource([] { return std::optional<qint64>(GiB); });
        ChooserScreen screen(services);
        QVERIFY_SCENE(*screen.scene);
        BrainChooserModel *model = screen.model();
        QTRY_VERIFY(model->ollamaAvailable());
        screen.click(screen.inCard(0, "installButton"));
        QTRY_COMPARE(model->installState(), QStringLiteral("failed"));
        QTRY_VERIFY(screen.item("failedRow")->isVisible());
        QCOMPARE(screen.text("stateLabel"), stateLabel);
        // Only the missing tool sets `programMissing`, and in that case no log line was ever
        // produced.
        QCOMPARE(model->programMissing(), kind == "no tool");
        if (kind == "no tool")
            QCOMPARE(model->lastLogLine(), QString());
        QVERIFY2(model->failureMessage().startsWith(messageStart), qPrintable(model->failureMessage()));
        // However long the cause, the message stays within the model's limit.
        QVERIFY(model->failureMessage().size() <= BrainChooserModel::failureMessageLimit);
        // The shown message takes at most three lines.
        QVERIFY(screen.item("failureMessage")->property("lineCount").toInt() <= 3);
        // Lines break between words (Text.Wrap), never inside one.
        QCOMPARE(screen.item("failureMessage")->property("wrapMode").toInt(), 4);
        if (kind == "no tool")
            QVERIFY(screen.shoot("brain-chooser-no-tool.png"));

        // The ID is read before going back, because the record is then checked for that model.
        const QString failedID = model->modelID();
        screen.click(screen.item("pickAgain"));
        QCOMPARE(model->phase(), QStringLiteral("picker"));
        // Going back to the picker leaves the installer's failed record in place.
        QCOMPARE(services.installer->installation(failedID)->state.kind(), InstallState::Kind::Failed);
    }

    // A brain the local server already has needs no download: its card says
    // so and goes on with it; the others still install.
    void aBrainTheServerHasIsUsedAtOnce()
    {
        // The server lists three models. The last is a cloud relay, not a local model.
        AnsweringOllama ollama({QStringLiteral("qwen2.5:7b"), QStringLiteral("gemma3:4b"),
                                QStringLiteral("gpt-oss:120b-cloud")});
        ChooserServices services;
        services.setMacBudget(24);
        // The catalog is refreshed before the screen is built, so the cards already know which
        // models the server has.
        QCoro::waitFor(services.ollamaCatalog.refresh());
        ChooserScreen screen(services);
        QVERIFY_SCENE(*screen.scene);
        BrainChooserModel *model = screen.model();
        QTRY_VERIFY(model->ollamaAvailable());
        QCOMPARE(cardField(*model, 0, "modelID"), QStringLiteral("qwen2.5:7b"));
        QTRY_COMPARE(screen.inCard(0, "cardInstalledNote")->property("text").toString(),
                     QStringLiteral("Installed — use it"));
        QVERIFY(screen.inCard(0, "cardInstalledNote")->isVisible());
        // The installed card's button reads Continue, while the others keep their install wording.
        QCOMPARE(screen.inCard(0, "installButtonText")->property("text").toString(), QStringLiteral("Continue"));
        QCOMPARE(screen.inCard(1, "installButtonText")->property("text").toString(), QStringLiteral("Install instead"));
        QVERIFY(!screen.inCard(1, "cardInstalledNote")->isVisible());
        // Cloud relays offered through the server are not this machine's models.
        QStringList served = model->serverModels();
        served.sort();
        // Only the two local models count as the server's. The cloud relay is left out.
        QCOMPARE(served, (QStringList{"gemma3:4b", "qwen2.5:7b"}));
        QVERIFY(screen.shoot("brain-chooser-installed.png"));

        screen.click(screen.inCard(0, "installButton"));
        // Continuing stores the choice at once, with no pull.
        QTRY_VERIFY(services.store.profile()->didChooseBrain);
        QCOMPARE(services.store.profile()->chosenBrainModelID, std::optional(QStringLiteral("qwen2.5:7b")));
        QCOMPARE(services.store.profile()->chosenBrainTier, std::optional<qint64>(1));
        QCOMPARE(model->phase(), QStringLiteral("picker"));
        // No installer record is created for a model that is used directly.
        QVERIFY(!services.installer->installation(QStringLiteral("qwen2.5:7b")));
    }

    // Without the `ollama` program nothing downloads: the failure says so
    // once and offers to go on with the models the server has.
    void withoutTheProgramTheServersModelsAreTheWayOn()
    {
        AnsweringOllama ollama({QStringLiteral("gemma3:4b"), QStringLiteral("phi4:latest")});
        ChooserServices services;
        services.setMacBudget(24);
        // The single candidate path does not exist, so any pull fails as missing.
        services.installer->setToolCandidates({QStringLiteral("/nonexistent/ollama")});
        QCoro::waitFor(services.ollamaCatalog.refresh());
        ChooserScreen screen(services);
        QVERIFY_SCENE(*screen.scene);
        BrainChooserModel *model = screen.model();
        QTRY_VERIFY(model->ollamaAvailable());
        // The second card is chosen, so the failure does not depend on which brain is picked.
        screen.click(screen.inCard(1, "installButton"));
        QTRY_VERIFY(model->programMissing());
        QTRY_VERIFY(screen.item("failedRow")->isVisible());
        QCOMPARE(screen.text("failureTitle"), QStringLiteral("The `ollama` program is missing"));
        QCOMPARE(screen.text("stateLabel"), QStringLiteral("Not downloaded."));
        // There is no log to show, so the log line is either absent or hidden.
        QVERIFY(!screen.item("lastLogLine") || !screen.item("lastLogLine")->isVisible());
        QQuickItem *goOn = screen.item("continueWithServerModels");
        QVERIFY(goOn && goOn->isVisible());
        // The offer counts the server's models: two here.
        QCOMPARE(screen.text("continueWithServerModelsText"), QStringLiteral("Go on with the 2 models already here"));
        QVERIFY(screen.shoot("brain-chooser-no-program.png"));
        screen.click(goOn);
        QTRY_VERIFY(services.store.profile()->didChooseBrain);
        // Going on with the server's models finishes the stage but stores no model ID.
        QCOMPARE(services.store.profile()->chosenBrainModelID, std::nullopt);
    }

    void cancelStopsThePullAndStoresNothing()
    {
        // The script appends its arguments to a calls file in this directory, so the test can
        // count how many pulls started.
        QTemporaryDir dir;
        const QString calls = dir.filePath("calls");
        // Takes a moment to go after the terminate signal, as a pull that tidies up does.
        const QString tool = writeTool(dir, QStringLiteral("echo \"$@\" >> '%1'\n"
                                                           "trap 'sleep 0.8; exit 143' TERM\n"
                                                           "echo 'pulling manifest'\n"
                                                           "while :; do sleep 0.05; done")
                                                .arg(calls));
        // The profile bytes are saved before anything else, so the end of the test can show they
        // never changed.
        ChooserServices services;
        services.installer->setToolCandidates({tool});
        services.setMacBudget(17);
        BrainChooserModel model;
        services.wire(model);
        const QByteArray before = readFile(ProfileStore::profilePath());

        model.selectStarter(0);
        // The pull is running and has printed its first line before the cancel.
        QTRY_VERIFY(services.installer->isRunning("qwen2.5:7b"));
        QTRY_COMPARE(model.lastLogLine(), QStringLiteral("pulling manifest"));
        model.cancelInstall();
        QCOMPARE(model.phase(), QStringLiteral("picker"));

        // Chosen again before the old pull has gone: nothing new starts and
        // the card follows the old record.
        model.selectStarter(0);
        QCOMPARE(model.phase(), QStringLiteral("installing"));
        QTRY_COMPARE(model.stateLabel(), QStringLiteral("Cancelled. Picking again…"));
        QCOMPARE(model.percentText(), QStringLiteral("0%"));
        // The terminate trap sleeps 0.8 s before exiting, so the old process is still going when
        // the same card is chosen again.
        QTRY_VERIFY(!services.installer->isRunning("qwen2.5:7b"));
        // One line in the calls file means only one pull was ever started.
        QCOMPARE(readFile(calls).count('\n'), 1);
        model.cancelInstall();
        QCOMPARE(model.phase(), QStringLiteral("picker"));
        // A cancelled pull leaves the profile byte for byte as it was.
        QCOMPARE(readFile(ProfileStore::profilePath()), before);
    }

    void odditiesInTheCatalogStillDraw()
    {
        // A negative size, a 300-character name and a 10000-character blurb, followed by 500
        // ordinary starters.
        QJsonArray starters{starter(0, "neg", "Negative", -3, 8, 1),
                            starter(1, "long", QString(300, QLatin1Char('N')), 2, 8, 1, QString(10000, QLatin1Char('b')))};
        for (int i = 0; i < 500; ++i)
            starters << starter(2 + i, QStringLiteral("m%1").arg(i), QStringLiteral("Model %1").arg(i), 1, 8, 1);
        ChooserServices services{starters};
        // A 4 GB budget.
        services.setMacBudget(4);
        ChooserScreen screen(services);
        QVERIFY_SCENE(*screen.scene);
        QTRY_VERIFY(screen.item("starterCard1"));
        screen.scene->waitForLayout();
        for (int i = 0; i < screen.model()->cards().size(); ++i) {
            // Long texts are cut to at most four blurb lines and two name lines per card.
            QVERIFY(screen.inCard(i, "cardBlurb")->property("lineCount").toInt() <= 4);
            QVERIFY(screen.inCard(i, "cardName")->property("lineCount").toInt() <= 2);
        }
        // The negative size is shown as it stands, with one decimal.
        QCOMPARE(cardField(*screen.model(), 0, "summary"), QStringLiteral("-3.0 GB · 8 GB RAM · Q4_K_M"));
    }

    void aFloodOfOutputStaysBounded()
    {
        QTemporaryDir dir;
        // The script prints 100000 progress lines claiming 150%, then 4000 random bytes, then
        // after a pause a final line. It then keeps running until it is stopped.
        const QString tool = writeTool(dir, "for i in $(seq 100000); do echo \"pulling layer $i 150%\"; done\n"
                                            "head -c 4000 /dev/urandom\n"
                                            "sleep 0.3; echo; echo flood-over\n"
                                            "while :; do sleep 0.05; done");
        ChooserServices services;
        services.installer->setToolCandidates({tool});
        services.setMacBudget(17);
        ChooserScreen screen(services);
        QVERIFY_SCENE(*screen.scene);
        BrainChooserModel *model = screen.model();
        model->selectStarter(0);
        // The log stops growing at its maximum line count, however much is printed.
        QTRY_VERIFY_WITH_TIMEOUT(services.installer->installation("qwen2.5:7b")->log.size()
                                     == InstallProgress::maximumLogLines,
                                 30000);
        // The last log line still follows the newest output after the flood.
        QTRY_COMPARE_WITH_TIMEOUT(model->lastLogLine(), QStringLiteral("flood-over"), 30000);
        QCOMPARE(services.installer->installation("qwen2.5:7b")->log.size(), InstallProgress::maximumLogLines);
        // The 150% lines are clamped to at most 100.
        QVERIFY(model->percent() <= 100.0);
        // The shown log line is held to the model's limit plus one character.
        QVERIFY(model->lastLogLine().size() <= BrainChooserModel::logLineLimit + 1);
        // Still answering: the cancel link works at once.
        screen.click(screen.item("cancelLink"));
        // The cancel link works while the output is still arriving.
        QCOMPARE(model->phase(), QStringLiteral("picker"));
        QTRY_VERIFY(!services.installer->isRunning("qwen2.5:7b"));
    }

    void aPullOutlivesItsScreen()
    {
        FakeTools tools;
        const QString tool =
            tools.add("ollama").printLine("pulling manifest").waitFor("end").printLine("success").install();
        ChooserServices services;
        services.installer->setToolCandidates({tool});
        services.setMacBudget(17);
        {
            ChooserScreen screen(services);
            QVERIFY_SCENE(*screen.scene);
            screen.model()->selectStarter(0);
            // The installer, not the screen, owns the running pull.
            QTRY_VERIFY(services.installer->isRunning("qwen2.5:7b"));
        }
        // A later screen that picks the same brain follows the pull that runs.
        ChooserScreen later(services);
        QVERIFY_SCENE(*later.scene);
        // Choosing the same brain again attaches to the running pull instead of starting another.
        later.model()->selectStarter(0);
        QTRY_COMPARE(later.text("lastLogLine"), QStringLiteral("pulling manifest"));
        tools.open("end");
        QTRY_COMPARE(later.text("stateLabel"), QStringLiteral("Done."));
        // One call to the tool in all: the later screen followed the first pull.
        QCOMPARE(tools.calls("ollama").size(), 1);
    }
};

// Registers the test class with the shared test main.
DZ_TEST(BrainChooserTest)
#include "tst_BrainChooser.moc"
