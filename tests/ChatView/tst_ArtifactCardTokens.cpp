#include "support/TestMain.h"
#include "ChatPaneRig.h"

#include <QTest>

// The substitute design, written only with var(--…), as the chat's artifact
// card shows it: what the page reads back can come only from the design
// tokens the canvas injects, not from the page's own styles.
class ArtifactCardTokensTest : public QObject
{
    Q_OBJECT

private slots:
    void theSubstitutePageRendersWithTheInjectedTokens()
    {
        ChatPaneRig rig;
        const QString page = ChatViewModel::fallbackDesignerHTML(QStringLiteral("a landing page for a bakery"), {});
        QVERIFY(page.contains(QStringLiteral("var(--color-surface-0)")));
        rig.chat->appendMessage(rig.chat->makeMessage(QStringLiteral("designer"), ChatColors::purple(),
                                                      QStringLiteral("```html\n") + page + QStringLiteral("\n```")));
        QmlScene scene("Item { id: root; width: 900; height: 760; property var seen\n"
                       "  function probe(plane, source) { plane.webHost.runScript(source, function(r) { root.seen = r }) }\n"
                       "  InlineArtifactCard { objectName: 'card'; width: parent.width; canvasHeight: 700; html: 'x' } }",
                       {900, 760});
        QVERIFY_SCENE(scene);
        QQuickItem *loader = nullptr;
        QTRY_VERIFY_WITH_TIMEOUT((loader = scene.find<QQuickItem>("artifactCanvas")) && loader->property("item").value<QObject *>(),
                                 10000);
        QObject *plane = loader->property("item").value<QObject *>();
        const auto read = [&](const QString &source) {
            scene.root()->setProperty("seen", QVariant());
            QMetaObject::invokeMethod(scene.root(), "probe", Q_ARG(QVariant, QVariant::fromValue(plane)),
                                      Q_ARG(QVariant, source));
            if (!QTest::qWaitFor([&] { return scene.root()->property("seen").isValid() && !scene.root()->property("seen").isNull(); },
                                 5000))
                return QString();
            return scene.root()->property("seen").toString();
        };
        const QString probe = QStringLiteral(
            "(function () { var shell = document.querySelector('.vd-shell'); if (!shell) return '';"
            " var root = getComputedStyle(document.documentElement); var token = document.createElement('i');"
            " token.style.color = root.getPropertyValue('--color-surface-0').trim(); document.body.appendChild(token);"
            " var surface = getComputedStyle(token).color; token.remove();"
            " return [getComputedStyle(document.body).backgroundColor, surface,"
            " getComputedStyle(shell).columnGap, root.getPropertyValue('--space-6').trim()].join('|'); })()");
        // Each reading is a round trip to the page, so it is taken once per try
        // (a retry macro would read again after success and could see a reload).
        QString seen;
        QVERIFY2(QTest::qWaitFor([&] { return !(seen = read(probe)).isEmpty(); }, 30000), "the page never answered the probe");
        const QStringList values = seen.split(QLatin1Char('|'));
        QCOMPARE(values.size(), 4);
        QVERIFY2(values.at(0) != QStringLiteral("rgba(0, 0, 0, 0)"), qPrintable(seen));
        QCOMPARE(values.at(0), values.at(1));
        QVERIFY2(values.at(3).endsWith(QStringLiteral("px")), qPrintable(seen));
        QCOMPARE(values.at(2), values.at(3));
    }
};

DZ_TEST(ArtifactCardTokensTest)
#include "tst_ArtifactCardTokens.moc"
