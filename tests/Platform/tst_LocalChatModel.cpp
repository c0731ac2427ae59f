/*
 * Table-driven tests of LocalChatModel::choose, which turns a model server's listing, the endpoint
 * table's named model and a feature's preferred name prefix into a Choice of model name and
 * Missing reason. A listing of nullopt means no server answered, while an empty list means it
 * answered with nothing. Embedding models and cloud names never count as local chat models. A
 * preferred local model comes first, then the named one, then the smallest by size.
 * chooseForThisMachine must agree with choose once the named value is placed in the endpoint table
 * through TempHome.
 */
#include "support/TempHome.h"
#include "support/TestMain.h"

#include "Platform/Endpoints.h"
#include "Platform/LocalChatModel.h"

#include <QTest>

using LocalChatModel::Installed;
using LocalChatModel::Missing;

// Registered so QTest columns and QFETCH can carry these types.
Q_DECLARE_METATYPE(std::optional<QList<LocalChatModel::Installed>>)
Q_DECLARE_METATYPE(LocalChatModel::Missing)

namespace {

// Size is optional because a listing may not report one.
Installed installed(const QString &name, std::optional<qint64> size, const QStringList &families = {})
{
    return {name, size, families};
}

const Installed embedding = installed("nomic-embed-text:latest", 274302450, {"nomic-bert"});
const Installed bigChat = installed("qwen2.5:7b", 4683087332, {"qwen2"});
const Installed smallChat = installed("qwen2.5:3b", 1929912432, {"qwen2"});
// Cloud entries report a tiny size of 384, so they would win the smallest-size rule if they were
// not excluded.
const Installed cloudTag = installed("glm-4.6:cloud", 384);
const Installed cloudSuffix = installed("deepseek-v3.1:671b-cloud", 384);
// Matched in the preferred rows by the prefix "o-designer".
const Installed trained = installed("o-designer-v3:latest", 2500000000, {"llama"});

} // namespace

// The one choice of this machine's chat model that the on-device model, the
// Reviewer, the variants, the live preview and the drift bridge all make.
class LocalChatModelTest : public QObject
{
    Q_OBJECT
private slots:
    void choosesAChatModelOfThisMachine_data()
    {
        using Listing = std::optional<QList<Installed>>;
        QTest::addColumn<Listing>("listing");
        QTest::addColumn<QString>("named");     // the endpoint table's onDeviceModel entry
        QTest::addColumn<QString>("preferred"); // the prefix a feature prefers
        QTest::addColumn<QString>("chosen");
        QTest::addColumn<Missing>("missing");
        const QString none;
        QTest::newRow("server down") << Listing() << none << none << none << Missing::noServer;
        QTest::newRow("nothing installed") << Listing(QList<Installed>{}) << none << none << none
                                           << Missing::noChatModel;
        QTest::newRow("embedding only") << Listing({embedding}) << none << none << none << Missing::noChatModel;
        // The name lacks "embed"; the bert family alone marks it as an embedding model.
        QTest::newRow("embedding known by family alone")
            << Listing({installed("all-minilm:latest", 45960996, {"bert"})}) << none << none << none
            << Missing::noChatModel;
        // Both forms count as cloud names: a ":cloud" tag and a tag ending in "-cloud".
        QTest::newRow("cloud names only") << Listing({cloudTag, cloudSuffix, installed("kimi-k2-cloud", 384)})
                                          << none << none << none << Missing::noChatModel;
        QTest::newRow("mixed: the smallest chat model")
            << Listing({embedding, cloudSuffix, bigChat, smallChat, cloudTag}) << none << none << "qwen2.5:3b"
            << Missing::none;
        QTest::newRow("an unknown size counts as the largest")
            << Listing({installed("mystery:latest", std::nullopt), installed("gemma3:4b", 3338801804)}) << none
            << none << "gemma3:4b" << Missing::none;
        QTest::newRow("equal sizes go by name")
            << Listing({installed("b:1b", 100), installed("a:1b", 100)}) << none << none << "a:1b" << Missing::none;
        QTest::newRow("a cloud word outside the tag is a local model")
            << Listing({installed("cloudy-model:7b", 100)}) << none << none << "cloudy-model:7b" << Missing::none;
        QTest::newRow("the endpoints file's choice") << Listing({embedding, bigChat, smallChat}) << "qwen2.5:7b"
                                                     << none << "qwen2.5:7b" << Missing::none;
        QTest::newRow("the endpoints file's choice, listed as :latest")
            << Listing({installed("llama3.2:latest", 2019393189), smallChat}) << "llama3.2" << none
            << "llama3.2:latest" << Missing::none;
        QTest::newRow("the endpoints file's choice, not installed")
            << Listing({bigChat, smallChat}) << "mistral:7b" << none << none << Missing::namedNotInstalled;
        QTest::newRow("the endpoints file names a cloud name")
            << Listing({cloudTag, smallChat}) << "glm-4.6:cloud" << none << none << Missing::namedNotInstalled;
        QTest::newRow("the endpoints file names an embedding model")
            << Listing({embedding, smallChat}) << "nomic-embed-text" << none << none << Missing::namedNotInstalled;
        QTest::newRow("a preferred model comes first")
            << Listing({smallChat, trained, bigChat}) << "qwen2.5:7b" << "o-designer" << "o-designer-v3:latest"
            << Missing::none;
        QTest::newRow("a preferred model that is absent")
            << Listing({smallChat, bigChat}) << none << "o-designer" << "qwen2.5:3b" << Missing::none;
        QTest::newRow("a preferred model that is a cloud name")
            << Listing({installed("o-designer:cloud", 384), bigChat}) << none << "o-designer" << "qwen2.5:7b"
            << Missing::none;
        QTest::newRow("a preferred model with only cloud names beside it")
            << Listing({installed("o-designer:cloud", 384), cloudSuffix}) << none << "o-designer" << none
            << Missing::noChatModel;
    }
    void choosesAChatModelOfThisMachine()
    {
        QFETCH(std::optional<QList<Installed>>, listing);
        QFETCH(QString, named);
        QFETCH(QString, preferred);
        QFETCH(QString, chosen);
        QFETCH(Missing, missing);
        QCOMPARE(LocalChatModel::choose(listing, named, preferred), (LocalChatModel::Choice{chosen, missing}));
        // The endpoint table's entry is what every feature reads.
        TempHome::overrideEndpoint(Endpoints::onDeviceModel, named);
        QCOMPARE(LocalChatModel::chooseForThisMachine(listing, preferred), (LocalChatModel::Choice{chosen, missing}));
        // Clearing the entry keeps the override from reaching other tests.
        TempHome::overrideEndpoint(Endpoints::onDeviceModel, QString());
    }

    // What each feature says instead of asking, naming the way on.
    void eachMissingModelHasItsLine()
    {
        QCOMPARE(LocalChatModel::missingLine(Missing::noChatModel),
                 QStringLiteral("No local chat model — install one from Browse free models"));
        QCOMPARE(LocalChatModel::missingLine(Missing::noServer),
                 QStringLiteral("No local model server is answering — start Ollama."));
        QVERIFY(LocalChatModel::missingLine(Missing::namedNotInstalled).contains(QStringLiteral("Browse free models")));
        // No reason, no line.
        QCOMPARE(LocalChatModel::missingLine(Missing::none), QString());
    }
};

DZ_TEST(LocalChatModelTest)
#include "tst_LocalChatModel.moc"
