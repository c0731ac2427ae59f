#include "LayerRig.h"

#include "support/PatientWaits.h"
#include "support/TestMain.h"

#include <QSignalSpy>
#include <QTest>

using Status = SourceEditorService::RebuildStatus;
using Presented = AnnotationLayerController::Presented;

class AnnotationLayerControllerTest : public QObject
{
    Q_OBJECT
private slots:
    void init() { clearFeedbackFiles(); }

    void aClickStagesANoteThatCancelDiscards()
    {
        LayerRig rig;
        rig.controller.placeAt(640, 14);
        QCOMPARE(rig.controller.presented(), Presented::None); // annotate mode is off
        rig.store.setAnnotateMode(true);
        rig.store.setDefaultRoute("o");
        rig.controller.placeAt(640, 14);
        QCOMPARE(rig.controller.presented(), Presented::Staged);
        QCOMPARE(rig.controller.presentedNote().x, 0.5);
        QCOMPARE(rig.controller.presentedNote().y, 0.0625);
        QCOMPARE(rig.controller.presentedNote().routedTo, QStringLiteral("o"));
        QCOMPARE(rig.controller.draftRoute(), QStringLiteral("o"));
        QCOMPARE(rig.controller.editorTitle(), QStringLiteral("New app feedback"));
        QCOMPARE(rig.controller.positionText(), QStringLiteral("(50%, 6%)"));
        QVERIFY(rig.store.annotations().isEmpty());

        rig.controller.cancel();
        QCOMPARE(rig.controller.presented(), Presented::None);
        QVERIFY(rig.store.annotations().isEmpty());
        QVERIFY(!QFileInfo::exists(rig.store.filePath()));

        // A layer no taller than the top band has no catcher.
        rig.controller.setLayerHeight(30);
        QVERIFY(!rig.controller.catcherVisible());
        rig.controller.placeAt(10, 0);
        QCOMPARE(rig.controller.presented(), Presented::None);
    }

    void savingTrimsAndABlankTextSavesNothing()
    {
        LayerRig rig;
        rig.store.setAnnotateMode(true);
        rig.controller.placeAt(100, 100);
        rig.controller.setDraftText(" \n  \n");
        QVERIFY(!rig.controller.canSave());
        QVERIFY(!rig.controller.canApply());
        QVERIFY(!rig.controller.commitSave(false));
        QCOMPARE(rig.controller.presented(), Presented::Staged);

        rig.controller.setDraftText("  fix the padding \n");
        QVERIFY(rig.controller.canSave());
        const std::optional<AppAnnotation> saved = rig.controller.commitSave(false);
        QVERIFY(saved);
        QCOMPARE(saved->body, QStringLiteral("fix the padding"));
        QCOMPARE(rig.store.annotations(), QList<AppAnnotation>{*saved});
        QCOMPARE(rig.controller.presented(), Presented::None);
    }

    void anOpenedPinTakesItsNoteAndARouteChangeWritesTwice()
    {
        LayerRig rig;
        rig.store.setAnnotateMode(true);
        const AppAnnotation note = rig.store.add(0.257, 0.409, "bigger title", "claude");
        rig.controller.openPin(note.idText());
        QCOMPARE(rig.controller.presented(), Presented::Editing);
        QCOMPARE(rig.controller.editorTitle(), QStringLiteral("App feedback"));
        QCOMPARE(rig.controller.positionText(), QStringLiteral("(25%, 40%)"));
        QCOMPARE(rig.controller.draftText(), QStringLiteral("bigger title"));
        QCOMPARE(rig.controller.headerSymbol(), QStringLiteral("bubble.left.fill"));

        rig.controller.setDraftRoute("o");
        QCOMPARE(rig.controller.headerSymbol(), QStringLiteral("circle.hexagongrid.fill"));
        QVERIFY(rig.controller.routeHelp().startsWith("O routes via Zode1 Ollama"));
        QSignalSpy writes(&rig.store, &AppAnnotationStore::annotationsChanged);
        const std::optional<AppAnnotation> saved = rig.controller.commitSave(false);
        QCOMPARE(writes.count(), 2);
        QVERIFY(saved);
        QCOMPARE(saved->id, note.id);
        QCOMPARE(saved->routedTo, QStringLiteral("o"));
        QCOMPARE(AppAnnotationStore().annotations().first().routedTo, QStringLiteral("o"));
    }

    void saveFindsTheLatestNoteAtTheSpotOrKeepsTheCarriedOne()
    {
        LayerRig rig;
        rig.store.setAnnotateMode(true);
        const AppAnnotation note = rig.store.add(0.3, 0.3, "same", "claude");
        rig.controller.openPin(note.idText());
        rig.store.remove(note.id);
        rig.controller.setDraftText("same");
        QSignalSpy writes(&rig.store, &AppAnnotationStore::annotationsChanged);
        const std::optional<AppAnnotation> carried = rig.controller.commitSave(true);
        QCOMPARE(writes.count(), 0);
        QCOMPARE(carried->id, note.id);
        QCOMPARE(rig.controller.presented(), Presented::Editing); // Apply now keeps the editor for its caller

        const AppAnnotation older = rig.store.add(0.3, 0.3004, "same", "claude");
        const AppAnnotation newer = rig.store.add(0.3005, 0.3, "same", "o");
        rig.store.add(0.31, 0.3, "same", "claude");
        QCOMPARE(rig.controller.commitSave(true)->id, newer.id);
        Q_UNUSED(older);
    }

    void tables_data()
    {
        QTest::addColumn<QString>("route");
        QTest::addColumn<QString>("label");
        QTest::addColumn<QString>("symbol");
        QTest::addColumn<QString>("tooltip");
        QTest::newRow("o") << "o" << "O (Zode1 Ollama)" << "circle.hexagongrid.fill" << "[O] fix it";
        QTest::newRow("claude") << "claude" << "Claude" << "bubble.left.fill" << "[Claude] fix it";
        QTest::newRow("Claude") << "Claude" << "Claude" << "bubble.left.fill" << "[Claude] fix it";
        QTest::newRow("x") << "x" << "Claude" << "bubble.left.fill" << "[Claude] fix it";
    }
    void tables()
    {
        QFETCH(QString, route);
        QTEST(AnnotationLayerController::routeLabel(route), "label");
        QTEST(AnnotationLayerController::routeSymbol(route), "symbol");
        QTEST(AnnotationLayerController::tooltip("fix it", route), "tooltip");
        QCOMPARE(AnnotationLayerController::tooltip("", route), QStringLiteral("(empty — click to write)"));
        QCOMPARE(AnnotationLayerController::routeHelpText(route),
                 route == "o" ? QStringLiteral("O routes via Zode1 Ollama (o-sage / qwen3.6). Claude Code session "
                                               "forwards. Falls back to Claude if O unreachable.")
                              : QStringLiteral("Claude routes via the Anthropic API session running in the "
                                               "bot-inbox watcher. Fast + frontier reasoning."));
        QCOMPARE(AnnotationLayerController::oRouteColour(), QColor::fromRgbF(0.55f, 0.55f, 0.62f));
    }

    void banner_data()
    {
        QTest::addColumn<Status>("status");
        QTest::addColumn<bool>("busy");
        QTest::addColumn<QString>("symbol");
        QTest::addColumn<QString>("text");
        QTest::addColumn<QString>("role");
        QTest::addColumn<int>("lines");
        QTest::newRow("bundling") << Status{Status::Bundling, {}} << true << "" << "bundling source…"
                                  << "textSecondary" << 1;
        QTest::newRow("waiting") << Status{Status::AwaitingZoruviz1, {}} << true << "" << "waiting on Claude · 0s"
                                 << "purple" << 1;
        QTest::newRow("parsing") << Status{Status::Parsing, {}} << true << "" << "parsing FILE blocks…"
                                 << "textSecondary" << 1;
        QTest::newRow("applying") << Status{Status::Applying, {}} << true << "" << "writing files…"
                                  << "textSecondary" << 1;
        QTest::newRow("rebuilding") << Status{Status::Rebuilding, {}} << true << "" << "rebuilding…"
                                    << "textSecondary" << 1;
        QTest::newRow("relaunching") << Status{Status::Relaunching, {}} << true << "" << "relaunching…" << "success"
                                     << 1;
        QTest::newRow("success") << Status::success("done") << false << "checkmark.circle.fill" << "done" << "success"
                                 << 2;
        QTest::newRow("failure") << Status::failure("broke") << false << "xmark.octagon.fill" << "broke" << "error"
                                 << 3;
    }
    void banner()
    {
        QFETCH(Status, status);
        LayerRig rig;
        QVERIFY(!rig.controller.bannerVisible());
        QVERIFY(!rig.controller.takesClicks());
        rig.editor.setStatus(status);
        QVERIFY(rig.controller.bannerVisible());
        QVERIFY(rig.controller.takesClicks());
        QTEST(rig.controller.bannerBusy(), "busy");
        QTEST(rig.controller.bannerSymbol(), "symbol");
        QTEST(rig.controller.bannerText(), "text");
        QTEST(rig.controller.bannerTextRole(), "role");
        QTEST(rig.controller.bannerMaxLines(), "lines");
    }

    void aRunSendsTheNoteAndAppliesOnlyOnceAgreed()
    {
        LayerRig rig;
        rig.store.setAnnotateMode(true);
        AnswerWriter writer(rig.inboxBase(), [](const QJsonObject &) {
            return QByteArray("Sure.\n===" "FILE: a.cpp===\nint a = 2;\n===" "END===\n"
                              "===" "FILE: ui/b.qml===\nItem {}\n===" "END===\n");
        });
        rig.controller.placeAt(320, 164);
        rig.controller.setDraftText("  make a two \n");
        rig.controller.setDraftRoute("o");
        rig.controller.applyNow();
        // Stored first, then sent.
        QCOMPARE(rig.store.annotations().size(), 1);
        QCOMPARE(rig.store.annotations().first().body, QStringLiteral("make a two"));
        QCOMPARE(rig.controller.presented(), Presented::None);
        QCOMPARE(rig.editor.status().kind, Status::AwaitingZoruviz1);
        QCOMPARE(rig.controller.bannerText(), QStringLiteral("waiting on O · 0s"));
        // A second run is refused while one is under way.
        rig.controller.placeAt(100, 100);
        rig.controller.setDraftText("another");
        QVERIFY(!rig.controller.canApply());
        rig.controller.applyNow();
        rig.controller.cancel();

        QTRY_VERIFY(rig.controller.confirmationVisible());
        QCOMPARE(writer.requests().size(), 1);
        const QJsonObject request = writer.requests().first();
        QCOMPARE(request.value("feedback").toString(), QStringLiteral("make a two"));
        QCOMPARE(request.value("routedTo").toString(), QStringLiteral("o"));
        QCOMPARE(request.value("markerX").toDouble(), 0.25);
        QCOMPARE(request.value("markerY").toDouble(), 0.25);
        QVERIFY(request.value("sourceBundle").toString().contains("int a = 1;"));
        QCOMPARE(rig.controller.confirmationTitle(), QStringLiteral("Apply 2 changed files and rebuild?"));
        QCOMPARE(rig.controller.confirmationFiles(),
                 QVariantList({QVariantMap{{"path", "a.cpp"}, {"summary", "+1 −1 lines"}},
                               QVariantMap{{"path", "ui/b.qml"}, {"summary", "new file"}}}));
        // Nothing is written before the user agrees.
        QCOMPARE(readFile(rig.checkout.source("a.cpp")), QByteArray("int a = 1;\n"));

        rig.controller.confirmApply();
        QTRY_COMPARE(rig.editor.status().kind, Status::Success);
        QCOMPARE(readFile(rig.checkout.source("a.cpp")), QByteArray("int a = 2;\n"));
        QTRY_COMPARE(rig.quits, 1);
    }

    void aDeclinedAnswerChangesNothing()
    {
        LayerRig rig;
        rig.store.setAnnotateMode(true);
        AnswerWriter writer(rig.inboxBase(), [](const QJsonObject &) {
            return QByteArray("===" "FILE: a.cpp===\nint a = 3;\n===" "END===\n");
        });
        rig.controller.placeAt(10, 10);
        rig.controller.setDraftText("three");
        rig.controller.applyNow();
        QTRY_VERIFY(rig.controller.confirmationVisible());
        QCOMPARE(rig.controller.confirmationTitle(), QStringLiteral("Apply 1 changed file and rebuild?"));
        rig.controller.declineApply();
        QCOMPARE(rig.editor.status().kind, Status::Failure);
        QVERIFY(rig.editor.pendingChanges().isEmpty());
        QCOMPARE(readFile(rig.checkout.source("a.cpp")), QByteArray("int a = 1;\n"));
        QVERIFY(rig.controller.canApply());
    }

    void failedRunsSayWhy_data()
    {
        QTest::addColumn<QString>("route");
        QTest::addColumn<QByteArray>("answer");
        QTest::addColumn<QString>("expected");
        QTest::newRow("claude, no blocks") << "claude" << QByteArray("I'd rather not.")
                                           << "Claude emitted no FILE blocks. Response saved to processed/. Refine "
                                              "feedback and retry.";
        QTest::newRow("o, no blocks") << "o" << QByteArray("")
                                      << "O emitted no FILE blocks. Response saved to processed/. Refine feedback "
                                         "and retry.";
        QTest::newRow("no answer") << "claude" << QByteArray("-")
                                   << "Queue error: Claude didn't respond within 1s. Is a Claude Code session "
                                      "running and checking the RodozizUvezir inbox?";
    }
    void failedRunsSayWhy()
    {
        QFETCH(QString, route);
        QFETCH(QByteArray, answer);
        QFETCH(QString, expected);
        LayerRig rig;
        rig.store.setAnnotateMode(true);
        rig.controller.setHandoffTimeout(1);
        std::unique_ptr<AnswerWriter> writer;
        if (answer != "-")
            writer = std::make_unique<AnswerWriter>(rig.inboxBase(), [answer](const QJsonObject &) { return answer; });
        rig.controller.placeAt(10, 10);
        rig.controller.setDraftText("note");
        rig.controller.setDraftRoute(route);
        rig.controller.applyNow();
        QTRY_COMPARE(rig.editor.status().kind, Status::Failure);
        QCOMPARE(rig.statusText(), expected);
        QCOMPARE(rig.store.annotations().size(), 1);
        QCOMPARE(readFile(rig.checkout.source("a.cpp")), QByteArray("int a = 1;\n"));
        QVERIFY(rig.controller.bannerVisible());
        rig.store.setAnnotateMode(false);
        QVERIFY(rig.controller.takesClicks());
    }

    void anUnsafeAnswerIsRefusedAndTheNoteKept()
    {
        LayerRig rig;
        rig.store.setAnnotateMode(true);
        AnswerWriter writer(rig.inboxBase(), [](const QJsonObject &) {
            return QByteArray("===" "FILE: ../scripts/build===\nrm -rf ~\n===" "END===\n");
        });
        rig.controller.placeAt(10, 10);
        rig.controller.setDraftText("note");
        rig.controller.applyNow();
        QTRY_VERIFY(rig.controller.confirmationVisible());
        rig.controller.confirmApply();
        QTRY_COMPARE(rig.editor.status().kind, Status::Failure);
        QCOMPARE(rig.statusText(), QStringLiteral("apply error: unsafe path ../scripts/build"));
        QCOMPARE(rig.store.annotations().size(), 1);
    }
};

DZ_TEST(AnnotationLayerControllerTest)

#include "tst_AnnotationLayer.moc"
