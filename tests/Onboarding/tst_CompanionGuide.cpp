/*
 * Checks the companion guide's fixed content: each stage's raw name parses back to that stage, and
 * near-miss spellings do not parse. Each stage's bubble text and three hint lines must match word
 * for word. The canned questions must appear in a fixed order. Stage is registered as a metatype
 * so the data-driven test can carry it in a column.
 */
#include "support/TestMain.h"

#include "Onboarding/CompanionGuide.h"

#include <QTest>

using CompanionGuide::Stage;
// Without this declaration Stage could not be a QTest::addColumn type or be read back with QFETCH
// in texts().
Q_DECLARE_METATYPE(Stage)

class CompanionGuideTest : public QObject
{
    Q_OBJECT
private slots:
    void rawValuesRoundTripAndNothingElseParses()
    {
        QStringList raws;
        // The raw names are collected in the order allStages() yields them, so the list comparison
        // below also pins that order.
        for (Stage stage : CompanionGuide::allStages()) {
            raws << CompanionGuide::rawValue(stage);
            // Every stage must come back unchanged from its own raw name.
            QCOMPARE(CompanionGuide::stageFromRaw(CompanionGuide::rawValue(stage)), stage);
        }
        QCOMPARE(raws, (QStringList{"signUp", "persona", "chooseBrain", "fleetScan", "castIntro", "setup",
                                    "connectionDiagram", "chatLanding", "design"}));
        // Wrong case, the empty string, a leading space and a longer name must all fail, so
        // parsing is exact; the negation shows stageFromRaw returns something that tests false on
        // failure, and QVERIFY2 prints the offending string.
        for (const char *other : {"signup", "SignUp", "Design", "", " setup", "personaPicker"})
            QVERIFY2(!CompanionGuide::stageFromRaw(QString::fromUtf8(other)), other);
    }

    void texts_data()
    {
        QTest::addColumn<Stage>("stage");
        QTest::addColumn<QString>("bubble");
        QTest::addColumn<QStringList>("hints");
        QTest::newRow("signUp") << Stage::signUp
                                << "Just your email \u2014 we'll never share it. It lives on this machine only."
                                << QStringList{"No password.", "No verification email.", "100% local."};
        QTest::newRow("persona")
            << Stage::persona
            << "Tell me how you'll use the studio \u2014 I'll tune the agents and Setup to fit. You can change it anytime."
            << QStringList{"Student starts with free lanes.", "Power user shows every surface.",
                           "Skip shows everything."};
        QTest::newRow("chooseBrain")
            << Stage::chooseBrain
            << "Pick the brain that fits your machine. You can change later \u2014 your hardware decides what works best."
            << QStringList{"Lighter = faster download.", "Recommended fits your machine.",
                           "Skip if you'll use a cloud key."};
        QTest::newRow("fleetScan")
            << Stage::fleetScan
            << "I can map this machine and your network, so I know where models can run. Skip it if you'd rather not."
            << QStringList{"Nothing leaves this machine.", "Other hosts are optional.", "You can scan again later."};
        QTest::newRow("castIntro")
            << Stage::castIntro << "This is Designer. She plans, designs, builds, and ships. Tap her face to hear her voice."
            << QStringList{"Designer + Builder + me, always included.", "Others unlock with stronger brains.",
                           "Tap any face to hear them."};
        QTest::newRow("setup") << Stage::setup << "Skip any lane you don't want. I work without a network."
                               << QStringList{"Frontier needs an API key.", "Free needs Ollama Cloud signin.",
                                              "Local auto-detects."};
        QTest::newRow("connectionDiagram")
            << Stage::connectionDiagram
            << "This is how your tokens travel: this machine first, the cloud only where you connected it."
            << QStringList{"Lit lanes are ready.", "Faded lanes are skipped.", "Change lanes in Setup."};
        QTest::newRow("chatLanding")
            << Stage::chatLanding << "Type a brief or pick a chip. I'll help you think it through first."
            << QStringList{"Plan mode = conversation.", "Design mode emits visuals.", "Switch agents on the left."};
        QTest::newRow("design") << Stage::design << "I'm here in the corner anytime. Click me for help."
                                << QStringList{"Drag components from the palette.",
                                               "\u2728 Variants for 3 alternatives.",
                                               "Reviewer auto-runs after each render."};
    }
    void texts()
    {
        QFETCH(Stage, stage);
        // QTEST compares the value with the named column of the current row, so a mismatch reports
        // the row's stage.
        QTEST(CompanionGuide::bubble(stage), "bubble");
        QTEST(CompanionGuide::extraHints(stage), "hints");
    }

    void cannedQuestionsInOrder()
    {
        QStringList pairs;
        // Label and prompt are joined with " / " so a single list comparison checks both fields of
        // every question and their order.
        for (const CompanionGuide::CannedQuestion &question : CompanionGuide::cannedQuestions())
            pairs << question.label + " / " + question.prompt;
        QCOMPARE(pairs, (QStringList{
                            "Explain this screen / Walk me through what I'm looking at right now.",
                            "Find a feature / Where do I find the design tools?",
                            "What can agents do? / What's the difference between Designer, Reviewer, and Builder?",
                            "Open Setup / Help me connect a stronger LLM lane.",
                            "How does training work? / What happens to the things I type in chat?"}));
    }
};

DZ_TEST(CompanionGuideTest)
#include "tst_CompanionGuide.moc"
