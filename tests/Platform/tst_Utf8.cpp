/*
 * Checks that Utf8::decoded gives the text for valid UTF-8 and no value for invalid bytes.
 */
#include "support/TestMain.h"

#include "Platform/Utf8.h"

#include <QTest>

using OptionalText = std::optional<QString>;
// Registering the optional lets it be a data column, so a row can expect "no value".
Q_DECLARE_METATYPE(OptionalText)

class Utf8Test : public QObject
{
    Q_OBJECT
private slots:
    void decoded_data()
    {
        QTest::addColumn<QByteArray>("bytes");
        QTest::addColumn<OptionalText>("expected");
        QTest::newRow("ascii") << QByteArray("soul") << OptionalText("soul");
        QTest::newRow("multi-byte") << QByteArray("caf\xc3\xa9 \xf0\x9f\x8e\xa8")
                                    << OptionalText(QString::fromUtf8("café 🎨"));
        QTest::newRow("stray byte") << QByteArray("ab\xff" "cd") << OptionalText();
        QTest::newRow("overlong form") << QByteArray("\xc0\xaf") << OptionalText();
        // An incomplete sequence at the very end is dropped instead of failing the whole decode,
        // so the text before it survives.
        QTest::newRow("cut at the end") << QByteArray("ok \xf0\x9f\x8e") << OptionalText("ok ");
        // A leading byte-order mark is removed from the text.
        QTest::newRow("byte-order mark") << QByteArray("\xef\xbb\xbfhi") << OptionalText("hi");
        // Empty input decodes to an empty string, not to no value.
        QTest::newRow("empty") << QByteArray() << OptionalText("");
    }
    void decoded()
    {
        QFETCH(QByteArray, bytes);
        QFETCH(OptionalText, expected);
        QCOMPARE(Utf8::decoded(bytes), expected);
    }
};

DZ_TEST(Utf8Test)
#include "tst_Utf8.moc"
