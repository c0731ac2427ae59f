/*
 * Pins down ModelBadges, which turns a model's name, selection reason and host into the texts,
 * symbols and colours of two header badges, along with the LLMHostNames words those badges draw
 * on. The shortName table fixes how colon tags and known name prefixes are trimmed. qualityBadge
 * maps a reason and two flags to a symbol, colour, text and menu titles, while routingBadge picks
 * one model from the selected ids and describes its host for a target. hostNames walks every host
 * in LLMHost::allCases order and compares its three spellings and the direct set at once.
 */
#include "support/TestMain.h"

#include "Chat/ModelBadges.h"
#include "Core/CastAccent.h"
#include "Core/ChatColors.h"
#include "Core/LLMHostNames.h"

#include <QTest>

namespace {

// Builds a local-lane model with a fixed last argument, so only the id, name and host vary between
// routing rows.
LLM ollamaModel(const QString &id, const QString &name, LLMHost host)
{
    return LLM(id, name, LLMLane::local, host, QStringLiteral("ollama_local"));
}

} // namespace

// The header badges' texts and looks, and the host names behind them.
class ModelBadgesTest : public QObject
{
    Q_OBJECT
private slots:
    void shortName_data()
    {
        QTest::addColumn<QString>("name");
        QTest::addColumn<QString>("expected");
        // Some names lose more than a colon tag: the expected outputs drop a trailing number
        // group, a size suffix or an "o-" prefix, and two odd names map straight to a role word.
        QTest::newRow("kimi") << "kimi-k2-0905" << "kimi-k2";
        QTest::newRow("deepseek") << "deepseek-v3.1:671b" << "deepseek-v3.1";
        QTest::newRow("qwen coder") << "qwen3-coder:30b" << "qwen3-coder";
        QTest::newRow("gemma 27b") << "gemma3:27b-it-qat" << "gemma3";
        QTest::newRow("gemma 4b by the colon rule") << "gemma3:4b" << "gemma3";
        QTest::newRow("o-designer") << "o-designer-7b" << "designer";
        QTest::newRow("studio designer") << "rodozizuvezirer:latest" << "designer";
        QTest::newRow("o-builder") << "o-builder" << "builder";
        QTest::newRow("builder tag") << "dazerorbuilder:v2" << "builder";
        QTest::newRow("tagged") << "llama3.1:8b" << "llama3.1";
        // A leading colon keeps the text after it, but a name made only of colons comes out empty.
        QTest::newRow("leading colon") << ":latest" << "latest";
        QTest::newRow("one colon") << ":" << "";
        QTest::newRow("two colons") << "::" << "";
        // The capitalised name escapes the lowercase prefix rule yet still loses its colon tag.
        QTest::newRow("prefixes are case-sensitive") << "Qwen3-Coder:30b" << "Qwen3-Coder";
        QTest::newRow("plain") << "phi4" << "phi4";
        QTest::newRow("empty") << "" << "";
    }
    void shortName()
    {
        QFETCH(QString, name);
        QFETCH(QString, expected);
        QCOMPARE(ModelBadges::shortName(name), expected);
    }

    void qualityBadge_data()
    {
        QTest::addColumn<QString>("reason");
        QTest::addColumn<QString>("name");
        QTest::addColumn<QString>("symbol");
        QTest::addColumn<QColor>("color");
        QTest::addColumn<QString>("text");
        QTest::newRow("manual") << "manual" << "qwen3-coder:30b" << "lock.fill" << ChatColors::gray()
                                << "manual · qwen3-coder";
        QTest::newRow("quality") << "quality" << "kimi-k2-0905" << "bolt.fill" << QColor::fromRgbF(0.59f, 0.39f, 0.93f)
                                 << "🚀 kimi-k2";
        QTest::newRow("specialist") << "specialist" << "o-designer-7b" << "brain"
                                    << QColor::fromRgbF(0.00f, 0.78f, 0.95f) << "trained · designer";
        // "Auto" lands on the same symbol, colour and text as an unknown reason in the next row.
        QTest::newRow("auto") << "Auto" << "llama3.1:8b" << "network" << secondaryColor() << "auto · llama3.1";
        QTest::newRow("unknown reason, colons only") << "whatever" << "::" << "network" << secondaryColor()
                                                     << "auto · ";
    }
    void qualityBadge()
    {
        QFETCH(QString, reason);
        QFETCH(QString, name);
        QFETCH(QString, symbol);
        QFETCH(QColor, color);
        QFETCH(QString, text);
        // The last two arguments are false then true here and swapped below; with them swapped,
        // the symbol turns to the pin, the colour stays, the shield goes and both menu titles
        // flip.
        const auto badge = ModelBadges::qualityBadge(name, reason, false, true);
        QVERIFY(badge);
        QCOMPARE(badge->symbol, symbol);
        QCOMPARE(badge->color, color);
        QCOMPARE(badge->text, text);
        QVERIFY(badge->showsShield);
        QCOMPARE(badge->pinMenuTitle, "Pin manual lane");
        QCOMPARE(badge->criticMenuTitle, "✓ Auto-critic on");

        const auto pinned = ModelBadges::qualityBadge(name, reason, true, false);
        QCOMPARE(pinned->symbol, "pin.fill");
        QCOMPARE(pinned->color, color);
        QVERIFY(!pinned->showsShield);
        QCOMPARE(pinned->pinMenuTitle, "✓ Unpin manual lane");
        QCOMPARE(pinned->criticMenuTitle, "Enable auto-critic");
    }

    void qualityBadgeNeedsBothValues()
    {
        // A missing name or reason gives no badge, but empty strings count as present and give the
        // auto text with an empty short name.
        QCOMPARE(ModelBadges::qualityBadge(std::nullopt, QStringLiteral("manual"), false, true), std::nullopt);
        QCOMPARE(ModelBadges::qualityBadge(QStringLiteral("m"), std::nullopt, false, true), std::nullopt);
        QCOMPARE(ModelBadges::qualityBadge(QString(), QString(), false, true)->text, "auto · ");
    }

    void routingBadge_data()
    {
        QTest::addColumn<QString>("target");
        QTest::addColumn<LLMHost>("host");
        QTest::addColumn<QString>("name");
        QTest::addColumn<QString>("text");
        QTest::addColumn<QString>("symbol");
        QTest::addColumn<QColor>("outline");
        QTest::addColumn<bool>("semibold");
        QTest::addColumn<QString>("tooltip");
        const QColor orange = ChatColors::orange(), cyan = ChatColors::cyan(), grey = ChatColors::gray();
        // Direct hosts lead the text with their routing word and the full, untrimmed model name.
        // peer3 is not direct, so its row shows "via" with the network symbol and grey outline.
        QTest::newRow("dera2 is direct") << "designer" << LLMHost::ollamaDera2 << "qwen3:14b" << "dera2 · qwen3:14b"
                                         << "bolt.fill" << orange << false << "Direct Ollama to dera2";
        QTest::newRow("peer3 goes via the cluster") << "designer" << LLMHost::ollamaPeer3 << "qwen3:14b"
                                                    << "via qwen3:14b" << "network" << grey << false << "Via cluster";
        QTest::newRow("main LAN machine") << "designer" << LLMHost::ollamaLocal << "qwen3:14b"
                                          << "windows · qwen3:14b" << "bolt.fill" << orange << false
                                          << "Direct Ollama to windows";
        QTest::newRow("cloud ollama") << "lex" << LLMHost::ollamaCloud << "gpt-oss:120b" << "cloud · gpt-oss:120b"
                                      << "bolt.fill" << orange << false << "Direct Ollama to cloud";
        // The vault target switches to the books symbol, cyan outline and semibold text. A host
        // whose routing word is "—" puts that dash into the tooltip, and its text becomes "via"
        // plus the name.
        QTest::newRow("vault on this machine") << "de-vev" << LLMHost::mac << "anything" << "O · mac"
                                               << "books.vertical.fill" << cyan << true
                                               << "DE-Vev running on mac — vault RAG before answer";
        QTest::newRow("vault on a keyed provider") << "de-vev" << LLMHost::openai << "gpt-x" << "via gpt-x"
                                                   << "books.vertical.fill" << cyan << true
                                                   << "DE-Vev running on — — vault RAG before answer";
        // Target matching is case-sensitive, so "De-Vev" is routed like any other target.
        QTest::newRow("vault id is exact") << "De-Vev" << LLMHost::mac << "m" << "mac · m" << "bolt.fill" << orange
                                           << false << "Direct Ollama to mac";
    }
    void routingBadge()
    {
        QFETCH(QString, target);
        QFETCH(LLMHost, host);
        QFETCH(QString, name);
        QFETCH(QString, text);
        QFETCH(QString, symbol);
        QFETCH(QColor, outline);
        QFETCH(bool, semibold);
        QFETCH(QString, tooltip);
        const auto badge = ModelBadges::routingBadge({"picked"}, {ollamaModel("picked", name, host)}, target);
        QVERIFY(badge);
        QCOMPARE(badge->text, text);
        QCOMPARE(badge->symbol, symbol);
        QCOMPARE(badge->outline, outline);
        QCOMPARE(badge->semibold, semibold);
        QCOMPARE(badge->tooltip, tooltip);
    }

    void routingBadgeNeedsAKnownSelection()
    {
        const QList<LLM> llms{ollamaModel("a", "alpha:1b", LLMHost::ollamaDera2), ollamaModel("b", "beta:2b", LLMHost::mac)};
        // No selection, an id missing from the list, or an empty model list each give no badge.
        QCOMPARE(ModelBadges::routingBadge({}, llms, "designer"), std::nullopt);
        QCOMPARE(ModelBadges::routingBadge({"gone"}, llms, "designer"), std::nullopt);
        QCOMPARE(ModelBadges::routingBadge({"a"}, {}, "designer"), std::nullopt);
        // Several picks: the first in sorted order, whatever order they came in.
        QCOMPARE(ModelBadges::routingBadge({"b", "a"}, llms, "designer")->text, "dera2 · alpha:1b");
        // "b" sorts before "gone", so the known pick comes first and is the one described.
        QCOMPARE(ModelBadges::routingBadge({"gone", "b"}, llms, "designer")->text, "mac · beta:2b");
    }

    // One table, three spellings: each text keeps its own on purpose.
    void hostNames()
    {
        QStringList routing, caller, surfaces, direct;
        for (const LLMHost host : LLMHost::allCases()) {
            routing << LLMHostNames::routingWord(host);
            caller << LLMHostNames::callerWord(host);
            // value_or("-") fills the slot of hosts with no surface name, so every host keeps its
            // place in the list.
            surfaces << LLMHostNames::surfaceName(host).value_or("-");
            if (LLMHostNames::isDirectOllama(host))
                direct << host.rawValue();
        }
        // The five leading hosts have no routing word and no surface name. The local host is
        // "windows" for routing but "zode1" for callers, and peer3 is the only one of the last
        // five hosts left out of the direct set, matching its "via" routing badge.
        QCOMPARE(routing, (QStringList{"—", "—", "—", "—", "—", "windows", "dera2", "peer3", "cloud", "mac"}));
        QCOMPARE(caller, (QStringList{"anthropic", "openai", "google", "groq", "xai", "zode1", "dera2", "peer3",
                                      "cloud", "mac"}));
        QCOMPARE(surfaces, (QStringList{"-", "-", "-", "-", "-", "Zode1", "-", "-", "Cloud", "Mac"}));
        QCOMPARE(direct, (QStringList{"ollamaLocal", "ollamaDera2", "ollamaCloud", "mac"}));
    }
};
DZ_TEST(ModelBadgesTest)

#include "tst_ModelBadges.moc"
