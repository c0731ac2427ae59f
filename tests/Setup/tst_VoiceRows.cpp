/*
 * Table-driven checks of the VoiceRows free functions, SetupViewModel::learningLaneShown and
 * VoiceQualityModel::personalVoiceRow, each called directly with plain values or an optional
 * Profile, so no page, store or service is built. Each _data slot lists rows of inputs and
 * expected outputs, and the matching slot fetches one row and compares. Profiles come from
 * profileWith, and an absent profile is an empty std::optional, kept apart from a profile that
 * merely has nothing stored. DZ_TEST at the end registers the class with the shared test main.
 */
#include "support/TestMain.h"

#include "SetupRig.h"

#include "Core/LaneIds.h"
#include "Setup/SetupViewModel.h"
#include "Setup/VoiceQualityModel.h"
#include "Setup/VoiceRows.h"

#include <QTest>

using namespace SetupTesting;
using namespace VoiceRows;

namespace {

// Starts from a Profile with only the email set and lets the caller's lambda fill the fields under
// test, so each row differs from the default only by what it names.
Profile profileWith(const std::function<void(Profile &)> &change)
{
    Profile profile;
    profile.email = QStringLiteral("ann@example.org");
    change(profile);
    return profile;
}

} // namespace

// The rules of the privacy card's voice rows and learning switches, and of
// the Personal Voice row, without a page.
class VoiceRowRulesTest : public QObject
{
    Q_OBJECT
private slots:
    // The loops and rows cover all eight combinations of the three flags: elevenLabs set gives the
    // same look with no hint whatever the others are (four rows); openAI alone keeps icon and role
    // but drops to 0.7 opacity and adds a hint, whatever premium is; premium alone and nothing
    // each get their own icon, role and hint.
    void tierIconColourAndHint_data()
    {
        QTest::addColumn<bool>("elevenLabs");
        QTest::addColumn<bool>("openAI");
        QTest::addColumn<bool>("premium");
        QTest::addColumn<QString>("icon");
        QTest::addColumn<QString>("role");
        QTest::addColumn<double>("opacity");
        QTest::addColumn<QString>("hint"); // empty: none
        for (const bool openAI : {false, true}) {
            for (const bool premium : {false, true})
                QTest::addRow("ElevenLabs, openAI %d, premium %d", openAI, premium)
                    << true << openAI << premium << "sparkles" << "purple" << 1.0 << QString();
        }
        for (const bool premium : {false, true})
            QTest::addRow("OpenAI, premium %d", premium)
                << false << true << premium << "sparkles" << "purple" << 0.7 << openAIVoiceHint;
        QTest::newRow("premium system voice") << false << false << true << "checkmark.seal.fill" << "success" << 1.0
                                              << premiumVoiceHint;
        QTest::newRow("nothing") << false << false << false << "info.circle" << "textSecondary" << 1.0 << noVoiceKeyHint;
    }

    void tierIconColourAndHint()
    {
        QFETCH(bool, elevenLabs);
        QFETCH(bool, openAI);
        QFETCH(bool, premium);
        QFETCH(QString, icon);
        QFETCH(QString, role);
        QFETCH(double, opacity);
        QFETCH(QString, hint);
        // TierLook is compared as a whole, so its field order here is icon, role, opacity, and
        // QCOMPARE needs equality and printing for it.
        QCOMPARE(tierLook(elevenLabs, openAI, premium), (TierLook{icon, role, opacity}));
        // value_or(QString()) cannot tell a missing hint from an empty one, so the next line
        // checks presence on its own.
        QCOMPARE(hintLine(elevenLabs, openAI, premium).value_or(QString()), hint);
        QCOMPARE(hintLine(elevenLabs, openAI, premium).has_value(), !hint.isEmpty());
    }

    // With both flags set the picker is elevenLabs, so the first flag outranks the second; with
    // neither, Picker::none has no options to show.
    void pickerMenus()
    {
        QCOMPARE(pickerFor(true, true), Picker::elevenLabs);
        QCOMPARE(pickerFor(false, true), Picker::openAI);
        QCOMPARE(pickerFor(false, false), Picker::none);
        QStringList texts;
        for (const VoiceOption &option : options(Picker::elevenLabs))
            texts << option.text;
        QCOMPARE(texts, (QStringList{"George (en-GB)", "Adam (en-US)", "Brian (en-US)", "Rachel (en-US)",
                                     "Charlotte (en-GB)"}));
        // The option at index 3 carries its id apart from its label; the id is compared as an
        // opaque string.
        QCOMPARE(options(Picker::elevenLabs).at(3).id, QStringLiteral("21m00Tcm4TlvDq8ikWAM"));
        texts.clear();
        QStringList ids;
        for (const VoiceOption &option : options(Picker::openAI)) {
            texts << option.text;
            ids << option.id;
        }
        QCOMPARE(texts, (QStringList{"Fable (en-GB)", "Onyx (deep)", "Alloy (neutral)", "Echo (warm)", "Nova (bright)",
                                     "Shimmer (soft)"}));
        // The openAI ids are lower-case words, distinct from the display texts, which the
        // markedVoice rows rely on when a label is stored instead of an id.
        QCOMPARE(ids, (QStringList{"fable", "onyx", "alloy", "echo", "nova", "shimmer"}));
        QVERIFY(options(Picker::none).isEmpty());
    }

    // marked is an index into options(picker), or -1 when no option is marked. A missing profile
    // or an empty stored id marks 0, the first option; a stored id marks its position, e.g. nova
    // is fifth in the openAI list, so 4; anything else, including a label, a very long string,
    // emoji, right-to-left text or any value under Picker::none, marks -1.
    void markedVoice_data()
    {
        QTest::addColumn<int>("picker");
        QTest::addColumn<bool>("hasProfile");
        QTest::addColumn<QString>("stored"); // empty: none stored
        QTest::addColumn<int>("marked");
        // Picker values travel through the table as int and are cast back in markedVoice.
        const int eleven = int(Picker::elevenLabs);
        const int openAI = int(Picker::openAI);
        QTest::newRow("ElevenLabs, no profile: George") << eleven << false << "" << 0;
        QTest::newRow("ElevenLabs, none stored: George") << eleven << true << "" << 0;
        QTest::newRow("ElevenLabs, Charlotte") << eleven << true << "XB0fDUnXU5powFXDhCwa" << 4;
        QTest::newRow("ElevenLabs, abc") << eleven << true << "abc" << -1;
        QTest::newRow("OpenAI, no profile: Fable") << openAI << false << "" << 0;
        QTest::newRow("OpenAI, nova") << openAI << true << "nova" << 4;
        QTest::newRow("OpenAI, Fable by name is not an id") << openAI << true << "Fable (en-GB)" << -1;
        QTest::newRow("10 000 characters") << eleven << true << QString(10000, QLatin1Char('x')) << -1;
        QTest::newRow("emoji") << openAI << true << QStringLiteral("🎙️🦊") << -1;
        QTest::newRow("right to left") << openAI << true << QStringLiteral("\u05e7\u05d5\u05dc") << -1;
        QTest::newRow("no picker") << int(Picker::none) << true << "fable" << -1;
    }

    void markedVoice()
    {
        QFETCH(int, picker);
        QFETCH(bool, hasProfile);
        QFETCH(QString, stored);
        QFETCH(int, marked);
        std::optional<Profile> profile;
        if (hasProfile) {
            profile = profileWith([&](Profile &p) {
                if (!stored.isEmpty()) {
                    // Both voice fields get the same value, so the row's picker alone decides
                    // which field selectedVoice reads.
                    p.elevenLabsVoiceId = stored;
                    p.openaiVoiceId = stored;
                }
            });
        }
        // selectedVoice and markedIndex run in sequence, so each row checks their combined result
        // rather than either alone.
        QCOMPARE(markedIndex(Picker(picker), selectedVoice(Picker(picker), profile)), marked);
    }

    // The label rounds to one decimal; the stored value is the double the
    // additions give.
    void threshold()
    {
        double value = 1.5;
        for (int press = 0; press < 9; ++press)
            value = steppedThreshold(value, +1);
        // Comparing against the same chain of additions shows steppedThreshold adds 0.1 per press
        // with no rounding along the way from 1.5 to 2.4.
        QCOMPARE(value, 1.5 + 0.1 + 0.1 + 0.1 + 0.1 + 0.1 + 0.1 + 0.1 + 0.1 + 0.1);
        // The literal is the accumulated drift written out: nine additions of 0.1 land just above
        // 2.4, not on it.
        QCOMPARE(value, 2.4000000000000004);
        QCOMPARE(thresholdLabel(value), QStringLiteral("2.4s"));
        QCOMPARE(thresholdLabel(1.5), QStringLiteral("1.5s"));
        // Whole numbers still get one decimal: 10 gives "10.0s".
        QCOMPARE(thresholdLabel(10), QStringLiteral("10.0s"));
        // A step of -1 subtracts 0.1; both 1.0 and 10 move down, so neither value is held at a
        // bound.
        QCOMPARE(steppedThreshold(1.0, -1), 0.9);
        QCOMPARE(steppedThreshold(10, -1), 9.9);
    }

    // Both captions are compared word for word, so any change to their wording, the dash or the
    // shortcut text has to be made here too.
    void continuousCaptions()
    {
        QCOMPARE(continuousCaption(true),
                 QStringLiteral("After each response the mic re-arms automatically. Drains battery faster — flip off for "
                                "one-shot turns."));
        QCOMPARE(continuousCaption(false), QStringLiteral("Each turn is one-shot. Tap the mic again (or press "
                                                          "Ctrl+Shift+V) for the next utterance."));
    }

    // Without a profile, or with an empty map, only personalize shows; an explicit entry for a
    // learning lane overrides its default, as personalize false shows, and entries for other lanes
    // such as local and free leave the defaults untouched.
    void learningLaneDefaults_data()
    {
        QTest::addColumn<QVariant>("lanes"); // null: no profile
        QTest::addColumn<QList<bool>>("shown"); // personalize, o-learning, contribute
        QTest::newRow("no profile") << QVariant() << QList<bool>{true, false, false};
        QTest::newRow("empty map") << QVariant(QVariantMap{}) << QList<bool>{true, false, false};
        QTest::newRow("personalize off") << QVariant(QVariantMap{{"personalize", false}})
                                         << QList<bool>{false, false, false};
        QTest::newRow("all on") << QVariant(QVariantMap{{"personalize", true}, {"o-learning", true}, {"contribute", true}})
                                << QList<bool>{true, true, true};
        QTest::newRow("model lanes only") << QVariant(QVariantMap{{"local", true}, {"free", true}})
                                          << QList<bool>{true, false, false};
    }

    void learningLaneDefaults()
    {
        QFETCH(QVariant, lanes);
        QFETCH(QList<bool>, shown);
        std::optional<Profile> profile;
        if (lanes.isValid()) {
            profile = profileWith([&](Profile &p) {
                // The QVariantMap is copied into connectedLanes key by key, each value read with
                // toBool.
                const QVariantMap map = lanes.toMap();
                for (auto it = map.cbegin(); it != map.cend(); ++it)
                    p.connectedLanes.insert(it.key(), it.value().toBool());
            });
        }
        // Lanes are looked up by the LaneIds constants, so the table's map keys must equal those
        // constants' texts.
        const QStringList learning{LaneIds::personalize, LaneIds::oLearning, LaneIds::contribute};
        for (int i = 0; i < 3; ++i)
            QCOMPARE(SetupViewModel::learningLaneShown(profile, learning.at(i)), shown.at(i));
    }

    // Without a name the row is the red one with no button whatever enabled says; with a name,
    // enabled chooses between orange with Enable and green with Disable, and the text joins the
    // state and the name with " · ".
    void personalVoiceRow_data()
    {
        QTest::addColumn<QString>("name"); // empty: none
        QTest::addColumn<bool>("enabled");
        QTest::addColumn<QString>("dot");
        QTest::addColumn<QString>("text");
        QTest::addColumn<QString>("role");
        QTest::addColumn<QString>("button");
        QTest::newRow("none") << "" << false << "red" << "No trained Personal Voice detected" << "textSecondary" << "";
        QTest::newRow("none, enabled in the profile")
            << "" << true << "red" << "No trained Personal Voice detected" << "textSecondary" << "";
        QTest::newRow("available") << "Ava" << false << "orange" << "Available · Ava" << "warning" << "Enable";
        QTest::newRow("active") << "Ava" << true << "green" << "Active · Ava" << "success" << "Disable";
    }

    void personalVoiceRow()
    {
        QFETCH(QString, name);
        QFETCH(bool, enabled);
        QFETCH(QString, dot);
        QFETCH(QString, text);
        QFETCH(QString, role);
        QFETCH(QString, button);
        // An empty table name becomes std::nullopt, so personalVoiceRow is exercised both without
        // a voice and with one.
        const VoiceQualityModel::PersonalVoiceRow row = VoiceQualityModel::personalVoiceRow(
            name.isEmpty() ? std::nullopt : std::optional<QString>(name), enabled);
        QCOMPARE(row.dot, dot);
        QCOMPARE(row.text, text);
        QCOMPARE(row.textRole, role);
        QCOMPARE(row.button, button);
    }
};

// The .moc include below supplies the Q_OBJECT code for a class defined in a .cpp file.
DZ_TEST(VoiceRowRulesTest)
#include "tst_VoiceRows.moc"
