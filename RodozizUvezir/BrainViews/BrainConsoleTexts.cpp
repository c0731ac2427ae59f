/*
 * Turns console values into display strings, and maps a service name to a colour and a text role
 * through one table, so the two lookups always agree. A service matches only when spelled exactly;
 * any other name gets an invalid colour and the secondary text role.
 */
#include "BrainConsoleTexts.h"

#include "Lanes/DazerorRouterClient.h"
#include "Platform/Graphemes.h"
#include "Platform/TextCase.h"

namespace BrainConsoleFormat {

namespace {

struct ServiceHue
{
    const char *service;
    QColor colour;
    const char *textRole;
};

// Each row pairs a colour with the palette role nearest it, and serviceColour and serviceTextRole
// read the same row, so a new service needs both filled in.
const ServiceHue serviceHues[] = {
    {"local", QColor::fromRgbF(0.55f, 0.92f, 0.72f), "success"},
    {"claude", QColor::fromRgbF(1.0f, 0.78f, 0.42f), "yellow"},
    {"codex", QColor::fromRgbF(0.80f, 0.85f, 1.0f), "accent"},
    {"cloud", QColor::fromRgbF(0.62f, 0.82f, 1.0f), "cyan"},
};

// A case-sensitive linear search over the table: "Local" or "claude " finds no row and yields
// nullptr.
const ServiceHue *hueOf(const QString &service)
{
    for (const ServiceHue &hue : serviceHues) {
        if (service == QLatin1String(hue.service))
            return &hue;
    }
    return nullptr;
}

} // namespace

QString money(double value)
{
    // -0.0 also compares equal to zero and shows the dash, while any other value prints, so 0.001
    // gives "$0.00".
    if (value == 0)
        return QStringLiteral("—");
    return QString::asprintf("$%.2f", value);
}

QColor serviceColour(const QString &service)
{
    const ServiceHue *hue = hueOf(service);
    return hue ? hue->colour : QColor();
}

QString serviceTextRole(const QString &service)
{
    const ServiceHue *hue = hueOf(service);
    return QLatin1String(hue ? hue->textRole : "textSecondary");
}

QString titleCased(const QString &agent)
{
    return TextCase::capitalisedWords(agent);
}

QString footnote(qsizetype count)
{
    return QString::number(count) + QStringLiteral(" (agent, service) cell(s) · saved valued at the Claude rate");
}

QString questionThought(const QString &question)
{
    return QStringLiteral("asked: ") + Graphemes::left(question, 60);
}

QString replyThought(const DazerorRouterClient::RouteReply &reply)
{
    QString thought = QStringLiteral("→ ") + reply.agent;
    if (reply.usedSecureCloud())
        thought += QStringLiteral(" · secure cloud");
    thought += QStringLiteral(" · ");
    if (reply.tierPath)
        thought += reply.tierPath->join(QStringLiteral("→"));
    return thought;
}

} // namespace BrainConsoleFormat
