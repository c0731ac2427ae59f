/*
 * Tests SoundDevices against the sound server's JSON. transportOf sorts a sink's properties into
 * AirPlay, BuiltIn or Other. parseDevices turns the sink list into Devices, taking the id from the
 * index, the uid from the name and the shown name from the description. sinkList and sink build
 * that JSON so each row changes one field at a time. Input that is not a JSON array yields
 * nullopt, while entries that cannot be used are skipped.
 */
#include "support/TestMain.h"

#include "Platform/SoundDevices.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QTest>

using SoundDevices::Transport;

// Needed so that Transport can serve as a QTest data column and be fetched by type.
Q_DECLARE_METATYPE(SoundDevices::Transport)

namespace {

QByteArray sinkList(const QJsonArray &sinks)
{
    return QJsonDocument(sinks).toJson(QJsonDocument::Compact);
}

QJsonObject sink(int index, const QString &name, const QJsonValue &description, const QJsonObject &properties = {})
{
    // The driver value is fixed; properties default to an empty object.
    QJsonObject object{{"index", index}, {"name", name}, {"driver", "module-null-sink.c"}, {"properties", properties}};
    // An undefined description leaves the key out entirely, which differs from an empty string.
    if (!description.isUndefined())
        object.insert(QStringLiteral("description"), description);
    return object;
}

} // namespace

// The sound server's JSON as the layer reads it, and its one rule for what
// kind of output a sink is.
class SoundDevicesTest : public QObject
{
    Q_OBJECT
private slots:
    void transportFromProperties_data()
    {
        QTest::addColumn<QJsonObject>("properties");
        QTest::addColumn<Transport>("transport");
        // The raop keys alone are enough to make it AirPlay.
        QTest::newRow("PipeWire AirPlay sink") << QJsonObject{{"raop.ip", "192.0.2.7"}, {"raop.port", "7000"}}
                                               << Transport::AirPlay;
        QTest::newRow("RAOP API") << QJsonObject{{"device.api", "raop"}} << Transport::AirPlay;
        QTest::newRow("PCI sound card") << QJsonObject{{"device.api", "alsa"}, {"device.bus", "pci"}}
                                        << Transport::BuiltIn;
        QTest::newRow("SoC sound card") << QJsonObject{{"device.api", "alsa"}, {"device.bus", "platform"}}
                                        << Transport::BuiltIn;
        // A form factor of internal means BuiltIn, even without any device.api.
        QTest::newRow("internal speakers") << QJsonObject{{"device.form_factor", "internal"}} << Transport::BuiltIn;
        // An alsa card on the USB bus is Other: for alsa, the bus decides between BuiltIn and
        // Other.
        QTest::newRow("USB headset") << QJsonObject{{"device.api", "alsa"}, {"device.bus", "usb"}} << Transport::Other;
        QTest::newRow("Bluetooth") << QJsonObject{{"device.api", "bluez5"}, {"device.bus", "bluetooth"}}
                                   << Transport::Other;
        QTest::newRow("null sink") << QJsonObject{{"device.class", "abstract"}} << Transport::Other;
        QTest::newRow("no properties") << QJsonObject() << Transport::Other;
    }
    void transportFromProperties()
    {
        QFETCH(QJsonObject, properties);
        QFETCH(Transport, transport);
        QCOMPARE(SoundDevices::transportOf(properties), transport);
    }

    // Whatever the descriptions hold, each sink is listed with its own.
    void oddDescriptionsAreListed_data()
    {
        QTest::addColumn<QString>("description");
        QTest::newRow("quotes") << QStringLiteral("The \"Big\" 'Room'");
        QTest::newRow("line breaks") << QStringLiteral("Ray-Ban Meta\nsecond line\r\n");
        QTest::newRow("emoji") << QStringLiteral("Kitchen 🏠 HomePod 🔊");
        // 9 characters plus 991 makes exactly 1,000.
        QTest::newRow("1,000 characters") << QStringLiteral("Apple TV ").append(QString(991, QLatin1Char('x')));
        QTest::newRow("backslashes") << QStringLiteral("C:\\speakers\\ \\u0041");
    }
    void oddDescriptionsAreListed()
    {
        QFETCH(QString, description);
        const auto devices = SoundDevices::parseDevices(
            sinkList({sink(3, QStringLiteral("odd"), description), sink(4, QStringLiteral("plain"), QStringLiteral("Plain"))}));
        QVERIFY(devices);
        QCOMPARE(devices->size(), 2);
        // The id is unsigned, taken from the sink's index.
        QCOMPARE(devices->at(0).id, 3u);
        QCOMPARE(devices->at(0).uid, QStringLiteral("odd"));
        QCOMPARE(devices->at(0).name, description);
        QCOMPARE(devices->at(1).name, QStringLiteral("Plain"));
    }

    void parsing_data()
    {
        QTest::addColumn<QByteArray>("json");
        QTest::addColumn<QStringList>("listed"); // "id uid name", or "failed"
        // A missing description and an empty one both give the name "Unknown".
        QTest::newRow("no description") << sinkList({sink(0, "a", QJsonValue::Undefined)}) << QStringList{"0 a Unknown"};
        QTest::newRow("empty description") << sinkList({sink(1, "b", "")}) << QStringList{"1 b Unknown"};
        QTest::newRow("no sinks") << QByteArray("[]") << QStringList{};
        // Entries that lack an index or a name are skipped; the parse still succeeds with nothing
        // listed.
        QTest::newRow("no index or name") << sinkList({QJsonObject{{"name", "x"}}, QJsonObject{{"index", 2}}})
                                          << QStringList{};
        // A negative index cannot become an unsigned id, so that sink is skipped.
        QTest::newRow("negative index") << sinkList({sink(-1, "c", "C")}) << QStringList{};
        // Truncated JSON fails the whole parse.
        QTest::newRow("malformed") << QByteArray("[{\"index\": 0, \"name\": ") << QStringList{"failed"};
        // A top-level object instead of an array also fails.
        QTest::newRow("an object, not a list") << QByteArray("{\"index\": 0}") << QStringList{"failed"};
        QTest::newRow("nothing") << QByteArray() << QStringList{"failed"};
    }
    void parsing()
    {
        QFETCH(QByteArray, json);
        QFETCH(QStringList, listed);
        const auto devices = SoundDevices::parseDevices(json);
        QStringList seen;
        if (!devices)
            seen << QStringLiteral("failed");
        // value_or gives an empty list in the failed case, so the loop adds nothing after
        // "failed".
        for (const SoundDevices::Device &device : devices.value_or(QList<SoundDevices::Device>()))
            seen << QStringLiteral("%1 %2 %3").arg(device.id).arg(device.uid, device.name);
        QCOMPARE(seen, listed);
    }
};

DZ_TEST(SoundDevicesTest)
#include "tst_SoundDevices.moc"
