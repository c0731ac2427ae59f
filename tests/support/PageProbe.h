#pragma once

#include <QDeadlineTimer>
#include <QQmlComponent>
#include <QQmlEngine>
#include <QTest>
#include <QVariant>

#include <algorithm>
#include <functional>
#include <memory>

// Runs scripts in a page of the studio (a design web host, which offers
// runScript, or a web view, which offers runJavaScript) and hands back each
// script's own answer: one that comes late for an earlier script is never
// taken for a later one's.
class PageProbe
{
public:
    // A loaded machine's web engine takes many times an idle one's few seconds
    // to load a page and answer.
    static constexpr int pageTimeoutMs = 60000;

    explicit PageProbe(QQmlEngine *engine)
    {
        QQmlComponent component(engine);
        component.setData("import QtQuick\nQtObject { property var seen; property int answered: 0;"
                          " property int answeredTrue: 0\n"
                          "  function run(page, source, serial) {\n"
                          "    const keep = function (r) {\n"
                          "      if (r === true && serial > answeredTrue) answeredTrue = serial\n"
                          "      if (serial > answered) { seen = r; answered = serial } }\n"
                          "    if (typeof page.runScript === 'function') page.runScript(source, keep)\n"
                          "    else page.runJavaScript(source, keep) } }",
                          QUrl(QStringLiteral("file:///tests/App/PageProbe.qml")));
        m_object.reset(component.create());
        m_error = component.errorString();
    }
    QObject *object() const { return m_object.get(); }
    QString error() const { return m_error; }

    // The script's value, or an invalid variant when no answer came in time.
    QVariant run(QObject *page, const QString &source, int timeoutMs = pageTimeoutMs)
    {
        const int serial = send(page, source);
        if (!QTest::qWaitFor([&] { return m_object->property("answered").toInt() == serial; }, timeoutMs))
            return {};
        return m_object->property("seen");
    }

    // Asks again until the condition holds in the page.
    bool waitFor(QObject *page, const QString &condition, int timeoutMs = pageTimeoutMs)
    {
        return waitForPageOf([page] { return page; }, condition, timeoutMs);
    }

    // Asks the page `currentPage` names at each try, since a view can be made
    // again while a loaded machine catches up; a true answer from any script
    // sent to the page of the moment counts, however late it comes.
    bool waitForPageOf(const std::function<QObject *()> &currentPage, const QString &condition,
                       int timeoutMs = pageTimeoutMs)
    {
        const QDeadlineTimer deadline(timeoutMs);
        QObject *asked = nullptr;
        int since = 0;
        const auto answeredTrue = [&] { return since > 0 && m_object->property("answeredTrue").toInt() >= since; };
        while (!deadline.hasExpired()) {
            QObject *page = currentPage();
            if (page != asked) {
                asked = page;
                since = page ? m_serial + 1 : 0;
            }
            if (page) {
                const int serial = send(page, condition);
                const int tryFor = int(std::clamp<qint64>(deadline.remainingTime(), 1, 5000));
                // Whether this script answered matters less than whether any did, read below.
                const auto answered = [&] { return m_object->property("answered").toInt() == serial; };
                (void)QTest::qWaitFor([&] { return answeredTrue() || answered(); }, tryFor);
                if (answeredTrue())
                    return true;
            }
            QTest::qWait(50);
        }
        return false;
    }

    // What came back so far, for a failure's message.
    QString answers() const
    {
        return QStringLiteral("%1 scripts sent, the latest answer to #%2: %3")
            .arg(m_serial)
            .arg(m_object->property("answered").toInt())
            .arg(m_object->property("seen").toString());
    }

private:
    int send(QObject *page, const QString &source)
    {
        const int serial = ++m_serial;
        QMetaObject::invokeMethod(m_object.get(), "run", Q_ARG(QVariant, QVariant::fromValue(page)),
                                  Q_ARG(QVariant, source), Q_ARG(QVariant, serial));
        return serial;
    }

    std::unique_ptr<QObject> m_object;
    QString m_error;
    int m_serial = 0;
};
