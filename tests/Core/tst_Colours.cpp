/*
 * Checks the colour palette in two ways. At run time, every text role in the light and dark groups
 * must reach 4.5:1 contrast against every surface role, and the accent fill must carry its
 * on-accent text. A tone set on a surface must also reach the items beneath it, including popup
 * content. A static lint splits every view QML file into lines, strips line comments and collects
 * hex literals and quoted colour names. Any literal not on the allow-list for that exact file
 * fails the lint.
 */
#include "Core/QmlScene.h"
#include "Core/StudioQmlFiles.h"
#include "support/Contrast.h"
#include "support/TestMain.h"

#include "Core/Colours.h"

#include <QDirIterator>
#include <QFile>
#include <QRegularExpression>
#include <QTest>

namespace {

// Reads a role off a group by property name through the meta-object, so the role lists can drive
// the test as plain strings. A name the group lacks yields an invalid QVariant and so an invalid
// QColor.
QColor role(ColourGroup *group, const QString &name)
{
    return group->property(name.toLatin1().constData()).value<QColor>();
}

} // namespace

// The palette's own promise: every text role reads on every surface role of
// its group, and the surfaces' tone reaches the items below them.
class ColoursTest : public QObject
{
    Q_OBJECT
private slots:
    // Anchors Contrast::ratio against known figures. Black on white is the scale's maximum of
    // 21:1. The two greys fall either side of the 4.5 threshold used below: 4.54 passes and 4.48
    // fails, so a rounding slip in the formula shows here first.
    void ratioAnchors_data()
    {
        QTest::addColumn<QColor>("text");
        QTest::addColumn<QColor>("behind");
        QTest::addColumn<double>("expected");
        QTest::newRow("black on white") << QColor(Qt::black) << QColor(Qt::white) << 21.0;
        QTest::newRow("#767676 on white") << QColor("#767676") << QColor(Qt::white) << 4.54;
        QTest::newRow("#777777 on white") << QColor("#777777") << QColor(Qt::white) << 4.48;
    }
    void ratioAnchors()
    {
        QFETCH(QColor, text);
        QFETCH(QColor, behind);
        QFETCH(double, expected);
        // Allows 0.01 either way, since the expected figures are given to two decimals.
        QVERIFY(std::abs(Contrast::ratio(text, behind) - expected) < 0.01);
    }

    // Builds one row per tone, text role and surface role, so a failure names the exact pair. With
    // t text roles and s surface roles this gives 2 × t × s rows.
    void everyTextRoleReadsOnEverySurface_data()
    {
        QTest::addColumn<bool>("dark");
        QTest::addColumn<QString>("text");
        QTest::addColumn<QString>("surface");
        for (const bool dark : {false, true}) {
            for (const QString &text : Colours::textRoles()) {
                for (const QString &surface : Colours::surfaceRoles()) {
                    QTest::addRow("%s %s on %s", dark ? "dark" : "light", qPrintable(text), qPrintable(surface))
                        << dark << text << surface;
                }
            }
        }
    }
    void everyTextRoleReadsOnEverySurface()
    {
        QFETCH(bool, dark);
        QFETCH(QString, text);
        QFETCH(QString, surface);
        // Reads from the process-wide palette, so these rows check whatever the shared groups
        // hold.
        ColourGroup *group = dark ? Colours::shared().dark() : Colours::shared().light();
        const double ratio = Contrast::ratio(role(group, text), role(group, surface));
        // 4.5 is the pass floor. The message prints the ratio to two decimals, such as 4.48:1, so
        // a failing row shows how far it fell short.
        QVERIFY2(ratio >= 4.5, qPrintable(QStringLiteral("%1:1").arg(ratio, 0, 'f', 2)));
    }

    // Checks the pair onAccent on accent directly in both groups, apart from the role grid above.
    void textOnAccentFillsReads()
    {
        for (ColourGroup *group : {Colours::shared().light(), Colours::shared().dark()})
            QVERIFY(Contrast::ratio(group->onAccent, group->accent) >= 4.5);
    }

    // A tone set once at a surface's root reaches items created inside it, items
    // moved into it later, and what a popup shows in the window's overlay.
    void toneReachesTheItemsBelow()
    {
        // The sheet sets Dark on itself. 'inside' sits two levels below it, while 'outside' is a
        // sibling of the sheet under the untoned root. Both popups are children of the sheet: one
        // inherits Dark and one overrides it with Light.
        QmlScene scene("Item { width: 200; height: 200\n"
                       "  Rectangle { objectName: 'sheet'; Surface.tone: Surface.Dark; width: 100; height: 100\n"
                       "    Item { Text { objectName: 'inside'; text: 'x'; color: Surface.colours.textPrimary } }\n"
                       "    Popup { objectName: 'menu'; contentItem: Text { objectName: 'inMenu'; text: 'm';"
                       "      color: Surface.colours.textPrimary } }\n"
                       "    Popup { objectName: 'lightMenu'; Surface.tone: Surface.Light; contentItem: Text {"
                       "      objectName: 'inLightMenu'; text: 'm'; color: Surface.colours.textPrimary } } }\n"
                       "  Text { objectName: 'outside'; text: 'y'; color: Surface.colours.textPrimary } }");
        QVERIFY_SCENE(scene);
        // The expected colours are taken from the groups themselves, so the test follows the
        // palette's values as long as the two textPrimary colours differ.
        const QColor light = Colours::shared().light()->textPrimary;
        const QColor dark = Colours::shared().dark()->textPrimary;
        // Searches from the window's content item so popup content is reached as well as the
        // sheet's children. A missing item gives an invalid QColor, which fails the comparison
        // instead of dereferencing null.
        auto colourOf = [&](const char *name) {
            QQuickItem *item = QmlScene::itemBelow(scene.window().contentItem(), QString::fromLatin1(name));
            return item ? item->property("color").value<QColor>() : QColor();
        };
        QCOMPARE(colourOf("inside"), dark);
        QCOMPARE(colourOf("outside"), light);

        // Moving 'outside' into the sheet must turn it Dark. QTRY_COMPARE polls because the new
        // tone may only arrive after the event loop runs.
        QQuickItem *outside = scene.find("outside");
        outside->setParentItem(scene.find("sheet"));
        QTRY_COMPARE(colourOf("outside"), dark);
        // Switching the tone on the root's attached object must reach both the original child and
        // the moved one at once, with no polling.
        qmlAttachedPropertiesObject<Surface>(scene.find("sheet"))->setProperty("tone", Surface::Light);
        QCOMPARE(colourOf("inside"), light);
        QCOMPARE(colourOf("outside"), light);
        // Restores Dark so the popups below open under a dark sheet.
        qmlAttachedPropertiesObject<Surface>(scene.find("sheet"))->setProperty("tone", Surface::Dark);

        // Opens both popups but waits only on 'menu'. 'inLightMenu' showing light proves a popup's
        // own tone wins over the sheet it sits in.
        for (const char *menu : {"menu", "lightMenu"})
            QMetaObject::invokeMethod(scene.find<QObject>(menu), "open");
        QTRY_VERIFY(scene.find<QObject>("menu")->property("opened").toBool());
        QCOMPARE(colourOf("inMenu"), dark);
        QCOMPARE(colourOf("inLightMenu"), light);
    }
};

DZ_TEST(ColoursTest)

// Views take their colours from the palette: no view QML names a colour by
// hex or by name, apart from the artwork listed here.
class ColourLintTest : public QObject
{
    Q_OBJECT

    struct Allowed
    {
        const char *file;
        const char *literal;
        const char *why;
    };
    // Each entry exempts one literal in one file, matched exactly on both the relative path and
    // the literal as written. The same colour in another file, or in a different case, still
    // fails. 'why' is never read by the checks here; it is the record for readers.
    static constexpr Allowed allowed[] = {
        {"RodozizUvezir/ChatView/ChatLandingView.qml", "#141424", "the landing's night backdrop, artwork"},
        {"RodozizUvezir/ChatView/ChatLandingView.qml", "#0A0A12", "the landing's night backdrop, artwork"},
        {"RodozizUvezir/App/AgentRail.qml", "#5ee0f5", "the Brain Console orb, brand artwork"},
        {"RodozizUvezir/App/AgentRail.qml", "#0a84ff", "the Brain Console orb, brand artwork"},
        {"RodozizUvezir/App/AgentRail.qml", "white", "the orb's glyph, brand artwork"},
        {"RodozizUvezir/Core/DazerorPress.qml", "white", "the press veil brightens what it covers"},
        {"RodozizUvezir/Core/DazerorBrainMarkScene.qml", "white", "the 3D mark's key light"},
        {"RodozizUvezir/Onboarding/ChooseBrainView.qml", "white", "text on the starter's violet fill, 5.4:1 in both tones"},
        {"RodozizUvezir/DesignCanvas/DesignPageView.qml", "white", "a design's page where it paints none, as a browser shows it"},
        {"RodozizUvezir/DesignProjects/ThumbnailWebView.qml", "white", "a design's page where it paints none, as a browser shows it"},
        {"RodozizUvezir/Core/StatusDot.qml", "green", "a dot state's name, drawn in a palette role"},
        {"RodozizUvezir/Core/StatusDot.qml", "red", "a dot state's name, drawn in a palette role"},
        {"RodozizUvezir/Core/StatusDot.qml", "orange", "a dot state's name, drawn in a palette role"},
        {"RodozizUvezir/Setup/FreeCard.qml", "orange", "a dot state's name, drawn in a palette role"},
        {"RodozizUvezir/Setup/LocalCard.qml", "orange", "a dot state's name, drawn in a palette role"},
        {"RodozizUvezir/Setup/LocalCard.qml", "grey", "a dot state's name, drawn in a palette role"},
        {"RodozizUvezir/Setup/HardwareCard.qml", "green", "a dot state's name, drawn in a palette role"},
        {"RodozizUvezir/Setup/HardwareCard.qml", "grey", "a dot state's name, drawn in a palette role"},
        {"RodozizUvezir/Setup/LocalKnowledgeCard.qml", "green", "a dot state's name, drawn in a palette role"},
        {"RodozizUvezir/Setup/LocalKnowledgeCard.qml", "grey", "a dot state's name, drawn in a palette role"},
        {"RodozizUvezir/ImageStudio/WorkflowCanvasView.qml", "green", "the status chip's tone name, drawn in a palette role"},
        {"RodozizUvezir/ImageStudio/WorkflowCanvasView.qml", "orange", "the status chip's tone name, drawn in a palette role"},
        {"RodozizUvezir/ImageStudio/WorkflowCanvasView.qml", "red", "the status chip's tone name, drawn in a palette role"},
    };

    // Linear scan over the table; every literal on a line is checked separately, so two uses on
    // one line need only one entry.
    static bool isAllowed(const QString &file, const QString &literal)
    {
        for (const Allowed &entry : allowed) {
            if (file == QLatin1String(entry.file) && literal == QLatin1String(entry.literal))
                return true;
        }
        return false;
    }

    static QString withoutComments(QString line)
    {
        static const QRegularExpression comment(QStringLiteral("(^|\\s)//.*$"));
        return line.remove(comment);
    }

    // Every colour literal on the line: "#rgb", "#rrggbb", "#aarrggbb", or a
    // quoted colour name ("transparent" is no colour).
    static QStringList literalsIn(const QString &line)
    {
        // Matches only quoted literals of exactly three, six or eight hex digits. '"#fff"' and
        // '"#80ffffff"' match; four or five digits, or a '#' value without a closing quote right
        // after, do not.
        static const QRegularExpression hex(
            QStringLiteral("\"(#[0-9a-fA-F]{3}(?:[0-9a-fA-F]{3}(?:[0-9a-fA-F]{2})?)?)\""));
        // Any quoted run of letters alone is a candidate. It counts only if its lower-case form is
        // a Qt colour name, so '"Black"' is reported as written, while '"gift.fill"' never matches
        // because of the dot.
        static const QRegularExpression quoted(QStringLiteral("\"([a-zA-Z]+)\""));
        // Built once, on first use. The candidates are lowered before lookup because
        // QColor::colorNames lists names in lower case.
        static const QStringList names = [] {
            QStringList all = QColor::colorNames();
            all.removeAll(QStringLiteral("transparent"));
            return all;
        }();
        QStringList found;
        // Hex matches are collected before names, so a line holding both reports them out of line
        // order.
        for (const auto &match : hex.globalMatch(line))
            found << match.captured(1);
        for (const auto &match : quoted.globalMatch(line)) {
            if (names.contains(match.captured(1).toLower()))
                found << match.captured(1);
        }
        return found;
    }

private slots:
    // Each row shows one rule of the scan: the three hex widths, names in any case kept as
    // written, transparent skipped, dotted icon names and palette references ignored, and a
    // literal after a comment dropped.
    void findsLiterals_data()
    {
        QTest::addColumn<QString>("line");
        QTest::addColumn<QStringList>("expected");
        QTest::newRow("hex") << R"(color: "#f2f2f7")" << QStringList{"#f2f2f7"};
        QTest::newRow("alpha hex") << R"(color: "#80ffffff")" << QStringList{"#80ffffff"};
        QTest::newRow("short hex") << R"(color: "#fff")" << QStringList{"#fff"};
        QTest::newRow("named") << R"(color: ok ? "white" : "Black")" << QStringList{"white", "Black"};
        QTest::newRow("transparent") << R"(color: "transparent")" << QStringList{};
        QTest::newRow("an icon's name") << R"(name: "gift.fill")" << QStringList{};
        QTest::newRow("a comment") << R"(x: 1 // accent: "#ff2d55")" << QStringList{};
        QTest::newRow("palette role") << "color: Surface.colours.textPrimary" << QStringList{};
    }
    void findsLiterals()
    {
        QFETCH(QString, line);
        // Runs the same pipeline as the lint proper, with comment removal first.
        QTEST(literalsIn(withoutComments(line)), "expected");
    }

    // Collects every offence before failing, so one run lists them all as 'path:line: literal'.
    // Line numbers count from 1 over the text split on newlines.
    void viewsNameNoColours()
    {
        QStringList offences;
        const QList<StudioQmlFile> files = studioQmlFiles();
        for (const StudioQmlFile &file : files) {
            // An empty file fails at once and names itself, because it would otherwise pass with
            // nothing found.
            QVERIFY2(!file.text.isEmpty(), qPrintable(file.relative));
            int number = 0;
            for (const QString &line : file.text.split(QLatin1Char('\n'))) {
                ++number;
                for (const QString &literal : literalsIn(withoutComments(line))) {
                    if (!isAllowed(file.relative, literal))
                        offences << QStringLiteral("%1:%2: %3").arg(file.relative).arg(number).arg(literal);
                }
            }
        }
        // Requires more than 30 files, so a scan that found few or none can't pass for lack of
        // offences.
        QVERIFY(files.size() > 30);
        QVERIFY2(offences.isEmpty(), qPrintable(QStringLiteral("use a palette role instead:\n") + offences.join('\n')));
    }
};

DZ_TEST(ColourLintTest)

#include "tst_Colours.moc"
