#pragma once

#include <QColor>
#include <QObject>
#include <QString>

namespace DazerorRouterClient {
struct RouteReply;
}

// The Brain Console's texts and colours.
namespace BrainConsoleFormat {

// "—" for exactly zero, else "$%.2f" ("$-2.00", "$1234.50").
QString money(double value);
// The colour a service stands for ("local", "claude", "codex", "cloud",
// spelled exactly so); an invalid colour for any other service, which the
// view draws in the secondary text colour.
QColor serviceColour(const QString &service);
// The palette's text role nearest that colour, so the name reads on the
// backdrop: "success", "yellow", "accent", "cyan", else "textSecondary".
QString serviceTextRole(const QString &service);
// "designer" → "Designer", "o brain" → "O Brain".
QString titleCased(const QString &agent);
// "3 (agent, service) cell(s) · saved valued at the Claude rate"
QString footnote(qsizetype count);
// "asked: " and the first 60 user-perceived characters of the question.
QString questionThought(const QString &question);
// "→ designer · secure cloud · local→codex"; nothing after the last " · "
// without a tier path.
QString replyThought(const DazerorRouterClient::RouteReply &reply);

} // namespace BrainConsoleFormat

// The same, for the console's QML.
class BrainConsoleTexts : public QObject
{
    Q_OBJECT
public:
    using QObject::QObject;

    Q_INVOKABLE static QString money(double value) { return BrainConsoleFormat::money(value); }
    Q_INVOKABLE static QString serviceTextRole(const QString &service)
    {
        return BrainConsoleFormat::serviceTextRole(service);
    }
    Q_INVOKABLE static QString titleCased(const QString &agent) { return BrainConsoleFormat::titleCased(agent); }
    Q_INVOKABLE static QString footnote(int count) { return BrainConsoleFormat::footnote(count); }
};
