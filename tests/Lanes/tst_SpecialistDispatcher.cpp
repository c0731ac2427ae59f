/*
 * Checks SpecialistDispatcher's four jobs: mapping agent ids to specialties, choosing the best
 * local model for a specialty, classifying request text, and turning specialties into labels and
 * raw values and back. The helpers turn plain name lists into LLM values, and pickedName reduces
 * bestModel's optional result to a string, so data rows can state the winner, or its absence, as
 * text.
 */
#include "support/TestMain.h"

#include "Lanes/SpecialistDispatcher.h"

#include <QTest>

using SpecialistDispatcher::Specialty;

namespace {

// Every model gets the local lane, the mac host and the same provider string, so the name is the
// only input the ranking tests vary.
LLM specialistModel(const QString &name)
{
    return LLM(QStringLiteral("mac:") + name, name, LLMLane::local, LLMHost::mac, QStringLiteral("ollama"));
}

// Keeps the order of the names, which the tie test relies on to know which of two equal names came
// first.
QList<LLM> models(const QStringList &names)
{
    QList<LLM> list;
    for (const QString &name : names)
        list.append(specialistModel(name));
    return list;
}

// Right-to-left override, an unpaired surrogate, NUL and an emoji.
QString oddUnicode()
{
    // The surrogate and NUL are appended as QChar values because a C++ universal character name
    // may not denote a surrogate code point. "button" follows the override character rather than a
    // space, so no keyword is expected to match.
    return QStringLiteral("\u202Ebutton ") + QChar(0xD800) + QChar(0) + QStringLiteral(" \U0001F600 ");
}

QString pickedName(Specialty specialty, const QStringList &names)
{
    const auto best = SpecialistDispatcher::bestModel(specialty, models(names));
    return best ? best->name : QStringLiteral("<none>");
}

} // namespace

class SpecialistDispatcherTest : public QObject
{
    Q_OBJECT
private slots:
    // Matching ignores case but not surrounding spaces, so " designer" maps to nothing, like an
    // unknown or empty id. An empty specialty column stands for no mapping.
    void mapsAgentsToSpecialtiesIgnoringCase_data()
    {
        QTest::addColumn<QString>("agentID");
        QTest::addColumn<QString>("specialty");
        QTest::newRow("Designer") << "Designer" << "visual";
        QTest::newRow("BUILDER") << "BUILDER" << "code";
        QTest::newRow("companion") << "companion" << "companion";
        QTest::newRow("reviewer") << "reviewer" << "reviewer";
        QTest::newRow("overlord") << "overlord" << "";
        QTest::newRow("empty") << "" << "";
        QTest::newRow("padded") << " designer" << "";
    }
    void mapsAgentsToSpecialtiesIgnoringCase()
    {
        QFETCH(QString, agentID);
        QFETCH(QString, specialty);
        const auto found = SpecialistDispatcher::specialistFor(agentID);
        QCOMPARE(found ? SpecialistDispatcher::rawValue(*found) : QString(), specialty);
    }

    // A name qualifies only when it begins, in any case, with the specialty's prefix. A name with
    // a stamp of ASCII digits beats every unstamped one. Otherwise the greater name wins. For
    // example, "o-designer:latest" beats "o-designer-v2:latest" because at the eleventh character
    // ':' (0x3A) sorts above '-' (0x2D). Companion, reviewer and general get no model at all.
    void picksTheNewestStampedBuild_data()
    {
        QTest::addColumn<QString>("specialty");
        QTest::addColumn<QStringList>("names");
        QTest::addColumn<QString>("picked");
        QTest::newRow("later stamp wins, unstamped never")
            << "visual"
            << QStringList{"o-designer:latest", "o-designer-20250107-1432:latest", "o-designer-20250311-0900:latest"}
            << "o-designer-20250311-0900:latest";
        QTest::newRow("stamped beats a greater unstamped name")
            << "visual" << QStringList{"o-designer-20240101-0000", "o-designer-zzz:latest"}
            << "o-designer-20240101-0000";
        QTest::newRow("colon sorts after hyphen")
            << "visual" << QStringList{"o-designer-v2:latest", "o-designer:latest"} << "o-designer:latest";
        QTest::newRow("v2 beats a later stamp")
            << "visual" << QStringList{"o-designer-v2-20250101-0000", "o-designer-20251231-2359"}
            << "o-designer-v2-20250101-0000";
        QTest::newRow("prefix ignores case")
            << "visual" << QStringList{"O-Designer-20250107-1432"} << "O-Designer-20250107-1432";
        QTest::newRow("data designer is not visual")
            << "visual" << QStringList{"o-data-designer-20250107-1432"} << "<none>";
        QTest::newRow("data designer pick")
            << "dataDesign" << QStringList{"o-designer-20250107-1432", "o-data-designer-20250107-1432"}
            << "o-data-designer-20250107-1432";
        QTest::newRow("builder") << "code" << QStringList{"o-builder", "qwen2.5-coder:7b"} << "o-builder";
        QTest::newRow("stamp of non-ASCII digits is no stamp")
            << "code" << QStringList{"o-builder-٢٠٢٥٠١٠٧-١٤٣٢", "o-builder-20250107-1432"}
            << "o-builder-20250107-1432";
        QTest::newRow("companion gets none") << "companion" << QStringList{"o-designer", "companion"} << "<none>";
        QTest::newRow("reviewer gets none") << "reviewer" << QStringList{"o-designer"} << "<none>";
        QTest::newRow("general gets none") << "general" << QStringList{"o-builder"} << "<none>";
        QTest::newRow("empty list") << "visual" << QStringList{} << "<none>";
        QTest::newRow("names without letters")
            << "visual" << QStringList{":", "::::", "", "-20250107-1432", "o-designer:"} << "o-designer:";
    }
    void picksTheNewestStampedBuild()
    {
        QFETCH(QString, specialty);
        QFETCH(QStringList, names);
        QFETCH(QString, picked);
        // specialtyFromRaw's result is dereferenced unchecked, so every specialty column must hold
        // a valid raw value.
        QCOMPARE(pickedName(*SpecialistDispatcher::specialtyFromRaw(specialty), names), picked);
    }

    void equalNamesKeepTheFirstModel()
    {
        // The two entries share a name and differ only by id, so the expected first id shows that
        // a tie keeps the earlier model.
        QList<LLM> list = models({"o-designer-20250107-1432", "o-designer-20250107-1432"});
        list[1].id = QStringLiteral("second");
        QCOMPARE(SpecialistDispatcher::bestModel(Specialty::visual, list)->id, list[0].id);
    }

    void namesCompareAfterComposition()
    {
        // "é" written as e + combining accent must rank as the single code point
        // U+00E9, which sorts above "z"; by UTF-16 units it would sort below.
        const QString decomposed = QStringLiteral("o-designer-e\u0301");
        // The expected winner is the decomposed string itself, so composition affects only the
        // comparison and not the returned name.
        QCOMPARE(pickedName(Specialty::visual, {decomposed, "o-designer-z"}), decomposed);
    }

    // Data keywords match anywhere, even inside "schematic" or "belt", and the data list is tried
    // before code. Visual keywords need spaces around them, with the text's ends counting as such,
    // so a trailing full stop or a line break hides "dashboard" or "button". Text with no match,
    // including empty text, is general.
    void classifiesRequests_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<QString>("specialty");
        QTest::newRow("code") << "Fix the bug in the parser" << "code";
        QTest::newRow("data list first") << "Define the parquet schema and fix the bug" << "dataDesign";
        QTest::newRow("full stop defeats padding") << "Build a dashboard." << "general";
        QTest::newRow("visual") << "Build a dashboard" << "visual";
        QTest::newRow("data keyword inside a word") << "Draw a schematic" << "dataDesign";
        QTest::newRow("elt inside belt") << "a leather belt" << "dataDesign";
        QTest::newRow("keyword at the very start") << "refactor this" << "code";
        QTest::newRow("line break is no space") << "the\nbutton\nhere" << "general";
        QTest::newRow("empty") << "" << "general";
        QTest::newRow("odd unicode") << oddUnicode() << "general";
    }
    void classifiesRequests()
    {
        QFETCH(QString, text);
        QFETCH(QString, specialty);
        QCOMPARE(SpecialistDispatcher::rawValue(SpecialistDispatcher::classify(text)), specialty);
    }

    void classifiesAMegabytePrompt()
    {
        // The keyword sits after a mebibyte of filler, so classify has to reach the end of the
        // text.
        const QString huge = QString(1 << 20, QLatin1Char('x')) + QStringLiteral(" modal ");
        QCOMPARE(SpecialistDispatcher::classify(huge), Specialty::visual);
    }

    // Also proves that specialtyFromRaw inverts rawValue for every specialty, in allSpecialties
    // order, and rejects a raw value in another case.
    void labelsAndRawValues()
    {
        QStringList labels, raws;
        for (const Specialty specialty : SpecialistDispatcher::allSpecialties()) {
            labels << SpecialistDispatcher::label(specialty);
            raws << SpecialistDispatcher::rawValue(specialty);
            QCOMPARE(SpecialistDispatcher::specialtyFromRaw(raws.last()), specialty);
        }
        QCOMPARE(labels, (QStringList{"visual designer", "data-designer", "builder", "companion", "reviewer", "general"}));
        QCOMPARE(raws, (QStringList{"visual", "dataDesign", "code", "companion", "reviewer", "general"}));
        QCOMPARE(SpecialistDispatcher::specialtyFromRaw("Visual"), std::nullopt);
    }
};

DZ_TEST(SpecialistDispatcherTest)
#include "tst_SpecialistDispatcher.moc"
