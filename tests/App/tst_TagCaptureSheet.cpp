/*
 * Drives the tag-capture sheet end to end. A real tags service is exposed to a QML scene of the
 * main canvas, and the header chip is clicked to open the sheet. Keys and clicks are then sent to
 * the sheet, and both its texts and the service's capture state are checked. Each test gets a
 * fresh rig, service and scene from init, and cleanup destroys them scene first. The sheet is
 * reached through the tagSheetHost's current property, which reads null once the sheet closes. A
 * second class calls the chip's static texts and its open and apply actions directly, with a bare
 * canvas state and no window.
 */
#include "CanvasRig.h"

#include "support/Contrast.h"
#include "support/TestMain.h"
#include "support/WindowFocus.h"

#include "App/MainCanvasState.h"
#include "App/VoiceCaptureChip.h"
#include "Capture/VoiceCaptureTagsService.h"

#include <QQuickItem>

namespace {

// Escape and typing go to the active window's focus.
bool activateTagScene(QmlScene &scene)
{
    // Retries activation for up to 25 seconds. Each pass asks for activation only if the window is
    // not already active, then waits up to half a second, so an unanswered request is simply made
    // again. It returns false if the window never becomes active, which fails init.
    return QTest::qWaitFor([&] {
        if (!scene.window().isActive())
            scene.window().requestActivate();
        return QTest::qWaitForWindowActive(&scene.window(), 500);
    }, 25000);
}

// Depth-first search that collects every visible item with the given object name, in tree order. A
// hidden item prunes its whole subtree, and a null start yields an empty list.
QList<QQuickItem *> shownTagItems(QQuickItem *from, const QString &name)
{
    QList<QQuickItem *> found;
    if (!from || !from->isVisible())
        return found;
    if (from->objectName() == name)
        found << from;
    for (QQuickItem *child : from->childItems())
        found << shownTagItems(child, name);
    return found;
}

} // namespace

// The tag sheet with the real tags service, opened and answered through the
// header's voice-capture chip as a user does.
class TagCaptureSheetTest : public QObject
{
    Q_OBJECT
    std::unique_ptr<CanvasRig> m_rig;
    // Exposed to QML under the name VoiceCaptureTagsService before the scene is created.
    std::unique_ptr<VoiceCaptureTagsService> m_tags;
    std::unique_ptr<QmlScene> m_scene;

    // What the sheet shown now draws; a closed one may linger until it is deleted.
    QQuickItem *sheetRoot() const
    {
        QObject *shown = sheet();
        // A popup's contentItem sits inside the popup's own root item, so the content item's
        // parent is taken as the sheet's visual root. The result is null when no sheet is current
        // or the sheet has no content item.
        auto *content = shown ? shown->property("contentItem").value<QQuickItem *>() : nullptr;
        return content ? content->parentItem() : nullptr;
    }
    QQuickItem *sheetItem(const QString &name) const { return QmlScene::itemBelow(sheetRoot(), name); }
    QObject *sheet() const
    {
        // Read afresh on each call, so after the sheet closes this yields null, which is what the
        // QTRY_VERIFY(!sheet()) checks wait for.
        return m_scene->find<QObject>("tagSheetHost")->property("current").value<QObject *>();
    }
    // False both when no such item exists and when it exists but is hidden.
    bool isShown(const QString &name) const
    {
        QQuickItem *item = sheetItem(name);
        return item && item->isVisible();
    }
    QString textOf(const QString &name) const { return sheetItem(name)->property("text").toString(); }
    MainCanvasState *canvas() const { return stateOf(*m_scene); }

    // Clicks the chip's centre as a user would. It then waits for the sheet to report opened and
    // for tagField to hold active focus, because the tests type straight into the window and rely
    // on the keys landing in that field.
    void openWithChip()
    {
        m_scene->click(QmlScene::centreOf(m_scene->find("voiceCaptureTagChip")));
        QTRY_VERIFY(sheet() && sheet()->property("opened").toBool());
        QTRY_VERIFY(sheetItem("tagField") && sheetItem("tagField")->hasActiveFocus());
    }

    // Checks the contrast of each listed text that is visible in the sheet now. Names absent at a
    // stage, such as the session lines while idle, just yield no items. Failures are gathered
    // rather than stopping at the first, each as a name and a ratio to two decimals, e.g.
    // "hintText: 3.21:1".
    void expectReadable(const QString &stage)
    {
        // Waits for layout first, so each item is measured where it finally sits.
        m_scene->waitForLayout();
        QStringList failures;
        for (const char *name : {"titleText", "explanationText", "tagsLabel", "hintText", "currentSessionHeading",
                                 "countLine", "pathLine", "stopLabel", "mainLabel", "cancelButton"}) {
            for (QQuickItem *found : shownTagItems(sheetRoot(), QString::fromLatin1(name))) {
                // A button's label is its content item, drawn over the button's own frame.
                auto *label = found->property("contentItem").value<QQuickItem *>();
                QQuickItem *text = label ? label : found;
                // The shot path is built from the stage and the item name, e.g.
                // tag-sheet-idle-hintText.png.
                const QString shot = screenshotPath(QStringLiteral("tag-sheet-%1-%2.png").arg(stage, name));
                const double worst = Contrast::worstBehind(m_scene->window(), text, shot);
                if (worst < Contrast::required(text))
                    failures << QStringLiteral("%1: %2:1").arg(name).arg(worst, 0, 'f', 2);
            }
        }
        QVERIFY2(failures.isEmpty(), qPrintable(failures.join('\n')));
    }

private slots:
    void init()
    {
        // Built fresh for each test function, so capture state from one test does not carry into
        // the next.
        m_rig = std::make_unique<CanvasRig>();
        m_tags = std::make_unique<VoiceCaptureTagsService>();
        QmlEnvironment::expose(*m_tags, "VoiceCaptureTagsService");
        m_scene = std::make_unique<QmlScene>("MainCanvasV2 { width: 1280; height: 800 }", QSize(1280, 800));
        QVERIFY(m_scene->ready());
        // Typing and Escape in the tests reach the sheet only through an active window.
        QVERIFY(activateTagScene(*m_scene));
    }
    void cleanup()
    {
        // The scene goes first because its QML holds the exposed service. The service and then the
        // rig follow, in reverse order of creation.
        m_scene.reset();
        m_tags.reset();
        m_rig.reset();
    }

    // Walks one capture from idle to live. Blank input keeps the main button disabled, and "brand,
    // pricing" plus Return starts capture with two tags. Reopening shows the session and its
    // chips, and recorded turns update the count, the path line and the chip detail.
    void startingCaptureFromTheChip()
    {
        QCOMPARE(m_scene->find("voiceCaptureTagChipTitle")->property("text").toString(), QStringLiteral("Tag capture"));
        openWithChip();
        QCOMPARE(textOf("titleText"), QStringLiteral("Tag this conversation for training"));
        QCOMPARE(textOf("cancelButton"), QStringLiteral("Cancel"));
        QCOMPARE(textOf("explanationText"),
                 QStringLiteral("Every typed or spoken turn between you and the agent gets captured to a JSONL file "
                                "in Zode1's training queue. The file name uses the tags, so multiple sessions on the "
                                "same topic accrete into one corpus."));
        QCOMPARE(textOf("tagsLabel"), QStringLiteral("Tags"));
        const QString placeholder = sheetItem("tagField")->property("placeholderText").toString();
        // Only the placeholder's shape is pinned: it starts with "e.g. " and has exactly two " + "
        // separators.
        QVERIFY2(placeholder.startsWith(QStringLiteral("e.g. ")) && placeholder.count(QStringLiteral(" + ")) == 2,
                 qPrintable(placeholder));
        QCOMPARE(textOf("hintText"), QStringLiteral("Separate with commas, plus signs, or \"and\". Lowercased + "
                                                    "dasherised in the filename."));
        QVERIFY(!isShown("currentSession"));
        QVERIFY(!isShown("stopButton"));
        QCOMPARE(textOf("mainLabel"), QStringLiteral("Start capturing"));
        QCOMPARE(sheet()->property("width").toReal(), 480.0);
        QCOMPARE(sheet()->property("height").toReal(), 380.0);

        // Two spaces alone count as no tags, so the main button stays disabled.
        typeText(m_scene->window(), QStringLiteral("  "));
        QTRY_VERIFY(!sheetItem("mainButton")->isEnabled());
        QVERIFY(m_scene->window().grabWindow().save(screenshotPath(QStringLiteral("tag-sheet-idle.png"))));
        expectReadable(QStringLiteral("idle"));

        // Typed after the two spaces, so the field holds "  brand, pricing". The tags still come
        // out trimmed, as brand and pricing.
        typeText(m_scene->window(), QStringLiteral("brand, pricing"));
        QTRY_VERIFY(sheetItem("mainButton")->isEnabled());
        QTest::keyClick(&m_scene->window(), Qt::Key_Return);
        QTRY_VERIFY(!sheet());
        QVERIFY(m_tags->isCapturing());
        QCOMPARE(m_tags->tags(), (QStringList{QStringLiteral("brand"), QStringLiteral("pricing")}));
        QVERIFY(!canvas()->showingTagSheet());
        // The chip title joins the tags with " + ", and its detail shows the turn count, 0 so far.
        QCOMPARE(m_scene->find("voiceCaptureTagChipTitle")->property("text").toString(), QStringLiteral("brand + pricing"));
        QCOMPARE(m_scene->find("voiceCaptureTagChipDetail")->property("text").toString(), QStringLiteral("· 0"));

        openWithChip();
        // Reopening seeds the draft from the live tags in their joined form, not from the text
        // that was typed.
        QCOMPARE(canvas()->tagDraft(), QStringLiteral("brand + pricing"));
        QVERIFY(isShown("currentSession"));
        QVERIFY(isShown("stopButton"));
        QCOMPARE(textOf("currentSessionHeading"), QStringLiteral("CURRENT SESSION"));
        const QList<QQuickItem *> chips = shownTagItems(sheetItem("tagChips"), QStringLiteral("tagChip"));
        QCOMPARE(chips.size(), 2);
        QCOMPARE(chips.at(0)->property("tagText").toString(), QStringLiteral("brand"));
        QCOMPARE(chips.at(1)->property("tagText").toString(), QStringLiteral("pricing"));
        QCOMPARE(textOf("mainLabel"), QStringLiteral("Update tags"));
        QCOMPARE(textOf("countLine"), QStringLiteral("0 turns captured so far"));
        // With no turns recorded the path line stays hidden; it appears once turns arrive below.
        QVERIFY(!isShown("pathLine"));

        // Turns recorded straight on the service update the open sheet's count, which reads "turn"
        // at 1 and "turns" at 2.
        m_tags->recordTurn(QStringLiteral("user"), std::nullopt, QStringLiteral("one"), QStringLiteral("typed"));
        QTRY_COMPARE(textOf("countLine"), QStringLiteral("1 turn captured so far"));
        m_tags->recordTurn(QStringLiteral("assistant"), QStringLiteral("designer"), QStringLiteral("two"),
                           QStringLiteral("typed"));
        QTRY_COMPARE(textOf("countLine"), QStringLiteral("2 turns captured so far"));
        QTRY_VERIFY(isShown("pathLine"));
        // Only the path's prefix is fixed: the tags, lowercased and joined by a dash after
        // voice-capture-. The rest of the file name is left open.
        QVERIFY2(textOf("pathLine").startsWith(
                     QStringLiteral("~/.claude/data/lora-train/learning/voice-capture-brand-pricing-")),
                 qPrintable(textOf("pathLine")));
        QCOMPARE(m_scene->find("voiceCaptureTagChipDetail")->property("text").toString(), QStringLiteral("· 2"));
        QVERIFY(m_scene->window().grabWindow().save(screenshotPath(QStringLiteral("tag-sheet-capturing.png"))));
        expectReadable(QStringLiteral("capturing"));
    }

    // Escape and Cancel both close the sheet without applying. The edited draft stays on the
    // canvas, and the session ID is unchanged, so no new session began.
    void escapeCancelsAndKeepsTheDraft()
    {
        m_tags->setTagsFromString(QStringLiteral("acme, retail"));
        // The ID taken here is compared after each cancel to show that the session was left alone.
        const QString session = *m_tags->sessionID();
        openWithChip();
        QCOMPARE(canvas()->tagDraft(), QStringLiteral("acme + retail"));
        // Appended to the seeded "acme + retail", giving the draft that is checked after Escape.
        typeText(m_scene->window(), QStringLiteral(" + web"));
        QTest::keyClick(&m_scene->window(), Qt::Key_Escape);
        QTRY_VERIFY(!sheet());
        QVERIFY(!canvas()->showingTagSheet());
        QCOMPARE(canvas()->tagDraft(), QStringLiteral("acme + retail + web"));
        QCOMPARE(*m_tags->sessionID(), session);

        // The Cancel button does the same.
        openWithChip();
        m_scene->click(QmlScene::centreOf(sheetItem("cancelButton")));
        QTRY_VERIFY(!sheet());
        QCOMPARE(*m_tags->sessionID(), session);
    }

    // Ends capture in two ways. The stop button also clears the draft and resets the chip title.
    // Return also ends it when the field has been cleared and refilled with blanks.
    void stopAndABlankReturnEndTheSession()
    {
        m_tags->setTagsFromString(QStringLiteral("acme"));
        openWithChip();
        m_scene->click(QmlScene::centreOf(sheetItem("stopButton")));
        QTRY_VERIFY(!sheet());
        QVERIFY(!m_tags->isCapturing());
        QCOMPARE(canvas()->tagDraft(), QString());
        QCOMPARE(m_scene->find("voiceCaptureTagChipTitle")->property("text").toString(), QStringLiteral("Tag capture"));

        m_tags->setTagsFromString(QStringLiteral("acme"));
        openWithChip();
        // Ctrl+A then Backspace empties the seeded draft before three spaces go in, so the field
        // holds only whitespace. Return still closes the sheet and stops capture even though the
        // main button is disabled.
        QTest::keyClick(&m_scene->window(), Qt::Key_A, Qt::ControlModifier);
        QTest::keyClick(&m_scene->window(), Qt::Key_Backspace);
        typeText(m_scene->window(), QStringLiteral("   "));
        QTRY_VERIFY(!sheetItem("mainButton")->isEnabled());
        QTest::keyClick(&m_scene->window(), Qt::Key_Return);
        QTRY_VERIFY(!sheet());
        QVERIFY(!m_tags->isCapturing());
    }
};

// The chip's texts and actions without a window.
class VoiceCaptureChipTest : public QObject
{
    Q_OBJECT
private slots:
    // When not capturing, the title falls back to "Tag capture"; while capturing, it joins the
    // tags with " + ". The live tooltip puts the dashed tag slug into the file path and states the
    // turn count.
    void tooltipsAndTitles()
    {
        QCOMPARE(VoiceCaptureChip::tagChipTitle({}, false), QStringLiteral("Tag capture"));
        QCOMPARE(VoiceCaptureChip::tagChipTitle({QStringLiteral("acme"), QStringLiteral("retail")}, true),
                 QStringLiteral("acme + retail"));
        QCOMPARE(VoiceCaptureChip::tagTooltip(true, QStringLiteral("acme-retail"), 3),
                 QStringLiteral("Tagged capture is LIVE. Every spoken/typed turn between you and the agent writes to "
                                "~/.claude/data/lora-train/learning/voice-capture-acme-retail-<today>.jsonl. Captured 3 "
                                "turns this session. Click to edit tags or stop."));
        QCOMPARE(VoiceCaptureChip::tagTooltip(false, {}, 0),
                 QStringLiteral("Tag this conversation for training. Examples: \"p42\", \"acme + ios\", "
                                "\"globex + web\". While tags are set, every turn (yours + the agent's) is captured to "
                                "Zode1's training corpus."));
    }

    // Without a tags service, open leaves the canvas unchanged. Once one is set, open shows the
    // sheet with the draft taken from the current tags. Apply then starts capture, switches the
    // symbol to tag.fill and hides the sheet, and applying blank text stops capture.
    void chipFollowsTheServiceAndItsActionsReachIt()
    {
        MainCanvasState canvas;
        VoiceCaptureChip chip;
        chip.setCanvasState(&canvas);
        // Without the service: grey "Tag capture", and a click opens nothing.
        chip.open();
        QVERIFY(!canvas.showingTagSheet());
        QCOMPARE(chip.title(), QStringLiteral("Tag capture"));

        VoiceCaptureTagsService tags;
        chip.setVoiceTags(&tags);
        QCOMPARE(chip.symbol(), QStringLiteral("tag"));
        QCOMPARE(chip.detail(), QString());
        chip.open();
        QVERIFY(canvas.showingTagSheet());
        QCOMPARE(canvas.tagDraft(), QString());
        canvas.setTagDraft(QStringLiteral("acme, retail"));
        chip.apply();
        QVERIFY(!canvas.showingTagSheet());
        QVERIFY(chip.capturing());
        QCOMPARE(chip.symbol(), QStringLiteral("tag.fill"));
        QCOMPARE(chip.title(), QStringLiteral("acme + retail"));
        QCOMPARE(chip.detail(), QStringLiteral("· 0"));

        chip.open();
        QCOMPARE(canvas.tagDraft(), QStringLiteral("acme + retail"));
        canvas.setTagDraft(QStringLiteral("  "));
        chip.apply();
        QVERIFY(!tags.isCapturing());
        QCOMPARE(chip.title(), QStringLiteral("Tag capture"));
    }
};

DZ_TEST(TagCaptureSheetTest)
DZ_TEST(VoiceCaptureChipTest)

#include "tst_TagCaptureSheet.moc"
