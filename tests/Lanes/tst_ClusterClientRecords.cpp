/*
 * Checks ClusterClient's wire records without any network. Request structs must encode to exactly
 * the expected JSON objects, and reply decoders must accept or refuse a raw body as a whole. Each
 * data-driven slot pairs a _data table with a test slot that fetches one row at a time, and
 * requests travel through a QVariant column. Decoding tests compare both the optional result and
 * the error text, so a refusal must leave an error and a success must leave none. Recorded reply
 * bodies come from the wire fixture directory.
 */
#include "support/TestMain.h"

#include "WireFixtures.h"

#include "Lanes/ClusterClient.h"

#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QTest>

// QVariant::fromValue and value<> in the request table only compile for the struct once it is
// declared as a metatype.
Q_DECLARE_METATYPE(ClusterClient::OllamaTextRequest)

namespace {

using CC = ClusterClient;

// Returns the whole fixture body. The path is wire followed directly by name, with no separator
// added here.
QByteArray fixture(const QString &name)
{
    QFile file(wire + name);
    // qFatal stops the whole test binary rather than failing one row, so no row is ever built from
    // an empty body.
    if (!file.open(QIODevice::ReadOnly))
        qFatal("missing fixture %s", qPrintable(name));
    return file.readAll();
}

} // namespace

class ClusterClientRecordsTest : public QObject
{
    Q_OBJECT
private slots:
    // Rows fill the request aggregate in field order: model, prompt, stream, options, think,
    // keep_alive, as the expected JSON shows. Each optional is tested alone: an unset optional
    // must leave its key out entirely, while a set but empty OllamaOptions still writes an empty
    // options object.
    void encodesOllamaTextRequests_data()
    {
        QTest::addColumn<QVariant>("request");
        QTest::addColumn<QJsonObject>("expected");
        // object() parses the literal into a QJsonObject, so key order and spacing inside the
        // literals do not matter to the comparison.
        const auto row = [](const char *name, const CC::OllamaTextRequest &request, const char *json) {
            QTest::newRow(name) << QVariant::fromValue(request) << object(json);
        };
        row("bare", {"m", "p", false, std::nullopt, std::nullopt, std::nullopt},
            R"({"model": "m", "prompt": "p", "stream": false})");
        row("context only", {"m", "p", false, CC::OllamaOptions{8192, std::nullopt}, std::nullopt, std::nullopt},
            R"({"model": "m", "prompt": "p", "stream": false, "options": {"num_ctx": 8192}})");
        row("prediction only", {"m", "p", false, CC::OllamaOptions{std::nullopt, 5}, std::nullopt, std::nullopt},
            R"({"model": "m", "prompt": "p", "stream": false, "options": {"num_predict": 5}})");
        row("empty options", {"m", "p", false, CC::OllamaOptions{}, std::nullopt, std::nullopt},
            R"({"model": "m", "prompt": "p", "stream": false, "options": {}})");
        // think set to false must still appear, so a key's presence follows has_value and not the
        // value itself.
        row("think false", {"m", "p", false, std::nullopt, false, std::nullopt},
            R"({"model": "m", "prompt": "p", "stream": false, "think": false})");
        row("everything", {"m", "p", true, CC::OllamaOptions{1, 2}, true, QStringLiteral("0")},
            R"({"model": "m", "prompt": "p", "stream": true, "options": {"num_ctx": 1, "num_predict": 2},
                "think": true, "keep_alive": "0"})");
    }
    void encodesOllamaTextRequests()
    {
        QFETCH(QVariant, request);
        QFETCH(QJsonObject, expected);
        // Comparing parsed objects ignores formatting; the extra scan for the text null catches
        // any optional written as a JSON null instead of being left out.
        const QByteArray bytes = request.value<CC::OllamaTextRequest>().encode();
        QCOMPARE(parsed(bytes), expected);
        QVERIFY2(!bytes.contains("null"), bytes.constData());
    }

    // Large counts stay whole numbers on the wire, and "0" stays a text.
    void keepsNumberAndTextTypes()
    {
        const CC::OllamaTextRequest request{"m", "p", false, CC::OllamaOptions{24576, 2048}, std::nullopt,
                                           QStringLiteral("0")};
        const QByteArray bytes = request.encode();
        // These checks run on raw bytes because a parsed comparison would also accept 24576.0 or a
        // numeric 0. They also require compact output, with no space after each colon.
        QVERIFY2(bytes.contains("\"keep_alive\":\"0\""), bytes.constData());
        QVERIFY2(bytes.contains("\"num_ctx\":24576"), bytes.constData());
    }

    void encodesTheOtherRequests()
    {
        // Fields in order: model, prompt, images, stream.
        const CC::OllamaImageRequest image{"llava", "what is this?", {"aGVsbG8="}, false};
        QCOMPARE(parsed(image.encode()),
                 object(R"({"model": "llava", "prompt": "what is this?", "images": ["aGVsbG8="], "stream": false})"));

        // Messages are role and content pairs, and they must keep their list order in the messages
        // array.
        const CC::LMStudioChatRequest chat{"qwen", {{"system", "be brief"}, {"user", "hi"}}, false, 0.7};
        QCOMPARE(parsed(chat.encode()),
                 object(R"({"model": "qwen", "stream": false, "temperature": 0.7,
                            "messages": [{"role": "system", "content": "be brief"},
                                         {"role": "user", "content": "hi"}]})"));

        const CC::AgentCallRequest call{"o", "designer", "hello"};
        // AgentCallRequest is checked through toJson rather than encode, so only the object is
        // compared and its byte form is not.
        QCOMPARE(call.toJson(), object(R"({"from_agent": "o", "to_agent": "designer", "prompt": "hello"})"));
    }

    // A null optional and an empty QString both give a lone user message; only a non-empty system
    // prompt adds a system message, which goes first.
    void buildsLMStudioMessages()
    {
        using Messages = QList<CC::LMStudioMessage>;
        QCOMPARE(CC::lmStudioMessages("hi", std::nullopt), Messages({{"user", "hi"}}));
        QCOMPARE(CC::lmStudioMessages("hi", QString()), Messages({{"user", "hi"}}));
        QCOMPARE(CC::lmStudioMessages("hi", QStringLiteral("sys")), Messages({{"system", "sys"}, {"user", "hi"}}));
    }

    // decodes says whether both decoders accept the body; an invalid QVariant in response or model
    // means that field decodes as nullopt. A missing key and a JSON null both count as absent,
    // while a wrong type, a top-level array or non-JSON refuses the body.
    void decodesOllamaReplies_data()
    {
        QTest::addColumn<QByteArray>("body");
        QTest::addColumn<bool>("decodes");
        QTest::addColumn<QVariant>("response");
        QTest::addColumn<QVariant>("model");
        const QVariant none;
        QTest::newRow("documented") << fixture("ollama-generate-final.json") << true
                                    << QVariant("Three screens: welcome, pick a brain, first brief.")
                                    << QVariant("qwen2.5:7b");
        QTest::newRow("no response") << QByteArray(R"({"model": "m", "done": true})") << true << none
                                     << QVariant("m");
        QTest::newRow("null response") << QByteArray(R"({"response": null, "model": null})") << true << none << none;
        QTest::newRow("empty object") << QByteArray("{}") << true << none << none;
        QTest::newRow("number response") << QByteArray(R"({"response": 5})") << false << none << none;
        QTest::newRow("number model") << QByteArray(R"({"response": "x", "model": 5})") << false << none << none;
        QTest::newRow("array") << QByteArray(R"([{"response": "x"}])") << false << none << none;
        // The length 8 keeps the leading zero byte in the buffer instead of letting it end the C
        // string at length zero.
        QTest::newRow("garbage") << QByteArray("\x00\xff<html>", 8) << false << none << none;
        QTest::newRow("empty body") << QByteArray() << false << none << none;
    }
    void decodesOllamaReplies()
    {
        QFETCH(QByteArray, body);
        QFETCH(bool, decodes);
        QFETCH(QVariant, response);
        QFETCH(QVariant, model);
        const auto asOptional = [](const QVariant &value) {
            return value.isValid() ? std::optional(value.toString()) : std::nullopt;
        };
        QString error;
        const auto text = CC::OllamaTextResponse::decode(body, &error);
        // The image decoder takes no error argument here; on every row it must agree with the text
        // decoder, both on acceptance and field by field.
        const auto image = CC::OllamaImageResponse::decode(body);
        QCOMPARE(text.has_value(), decodes);
        QCOMPARE(image.has_value(), decodes);
        QCOMPARE(error.isEmpty(), decodes);
        if (!decodes)
            return;
        QCOMPARE(text->response, asOptional(response));
        QCOMPARE(text->model, asOptional(model));
        QCOMPARE(image->response, text->response);
        QCOMPARE(image->model, text->model);
    }

    // Missing, null or empty choices, a choice without a message and a message without content all
    // decode but give no first content. Any malformed entry refuses the body, even one after a
    // good first choice, so every choice is checked and not only the first.
    void decodesLMStudioReplies_data()
    {
        QTest::addColumn<QByteArray>("body");
        QTest::addColumn<bool>("decodes");
        QTest::addColumn<QVariant>("content");
        const QVariant none;
        QTest::newRow("documented") << fixture("openai-chat-completion.json") << true
                                    << QVariant("\n\nStart with the empty state, then the first-run card.");
        QTest::newRow("no choices") << QByteArray(R"({"id": "x"})") << true << none;
        QTest::newRow("null choices") << QByteArray(R"({"choices": null})") << true << none;
        QTest::newRow("empty choices") << QByteArray(R"({"choices": []})") << true << none;
        QTest::newRow("no message") << QByteArray(R"({"choices": [{"index": 0}]})") << true << none;
        QTest::newRow("no content") << QByteArray(R"({"choices": [{"message": {"role": "assistant"}}]})") << true
                                    << none;
        QTest::newRow("first choice wins")
            << QByteArray(R"({"choices": [{"message": {"content": "a"}}, {"message": {"content": "b"}}]})") << true
            << QVariant("a");
        QTest::newRow("choices not a list") << QByteArray(R"({"choices": {"message": {}}})") << false << none;
        QTest::newRow("choice not an object") << QByteArray(R"({"choices": ["x"]})") << false << none;
        QTest::newRow("message not an object") << QByteArray(R"({"choices": [{"message": "x"}]})") << false << none;
        QTest::newRow("numeric content") << QByteArray(R"({"choices": [{"message": {"content": 1}}]})") << false
                                         << none;
        QTest::newRow("later choice bad")
            << QByteArray(R"({"choices": [{"message": {"content": "a"}}, {"message": {"role": 2}}]})") << false
            << none;
        QTest::newRow("not JSON") << QByteArray("Service Unavailable") << false << none;
    }
    void decodesLMStudioReplies()
    {
        QFETCH(QByteArray, body);
        QFETCH(bool, decodes);
        QFETCH(QVariant, content);
        QString error;
        const auto reply = CC::LMStudioChatResponse::decode(body, &error);
        QCOMPARE(reply.has_value(), decodes);
        QCOMPARE(error.isEmpty(), decodes);
        // firstContent is only read when decoding succeeded, because reply is nullopt otherwise.
        if (decodes)
            QCOMPARE(reply->firstContent(),
                     content.isValid() ? std::optional(content.toString()) : std::optional<QString>());
    }

    void decodesAgentCallReplies()
    {
        // Fields in order: ok, from, to, content, error, elapsed_sec. The integer 2 reads back as
        // 2.0, unknown keys such as x are ignored, and a null content counts as absent.
        const auto minimal = CC::AgentCallResponse::decode(R"({"ok": true, "elapsed_sec": 2})");
        QVERIFY(minimal);
        QCOMPARE(*minimal, (CC::AgentCallResponse{true, {}, {}, {}, {}, 2.0}));

        const auto full = CC::AgentCallResponse::decode(
            R"({"ok": false, "from": "o", "to": "lex", "content": null, "error": "busy", "elapsed_sec": 0.5, "x": 1})");
        QVERIFY(full);
        QCOMPARE(*full, (CC::AgentCallResponse{false, QString("o"), QString("lex"), {}, QString("busy"), 0.5}));

        // A missing or null ok, an ok given as text, and an elapsed_sec given as text each refuse
        // the body and leave an error.
        for (const char *bad : {R"({"elapsed_sec": 2})", R"({"ok": null})", R"({"ok": "true"})",
                                R"({"ok": true, "elapsed_sec": "2"})"}) {
            QString error;
            QVERIFY2(!CC::AgentCallResponse::decode(bad, &error), bad);
            QVERIFY(!error.isEmpty());
        }
    }

    // A body of several megabytes is read whole, or refused as a whole.
    void handlesLargeBodies()
    {
        const QString text(4 * 1024 * 1024, QLatin1Char('x'));
        const QByteArray body = QJsonDocument(QJsonObject{{"response", text}}).toJson(QJsonDocument::Compact);
        const auto reply = CC::OllamaTextResponse::decode(body);
        QVERIFY(reply);
        QCOMPARE(reply->response->size(), text.size());
        // Dropping the last two bytes, the closing quote and brace of the compact body, must
        // refuse the body rather than return a shortened text.
        QVERIFY(!CC::OllamaTextResponse::decode(body.left(body.size() - 2)));
    }

    // Equality with a default-constructed value and an equal hash show that the error carries no
    // state of its own. toError maps it to a LaneError in its own domain, with code 0 and the same
    // description.
    void encapsulatedErrorIsFixed()
    {
        const auto error = CC::EncapsulatedError::clusterRouteUnavailable();
        QCOMPARE(error.description(), QStringLiteral("RodozizUvezir is an encapsulated app \u2014 no cluster routing. "
                                                     "Connect a lane in Setup to talk to agents."));
        QCOMPARE(error, CC::EncapsulatedError{});
        QCOMPARE(qHash(error), qHash(CC::EncapsulatedError{}));
        QCOMPARE(error.toError(), (Dazeror::LaneError{CC::EncapsulatedError::domain, 0, error.description()}));
    }
};

DZ_TEST(ClusterClientRecordsTest)
#include "tst_ClusterClientRecords.moc"
