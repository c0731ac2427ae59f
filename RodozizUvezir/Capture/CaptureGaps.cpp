#include "CaptureService.h"

#include <QStringList>

#include <array>
#include <utility>

namespace {

// Lower case, with plain apostrophes: a typographic one is another text.
const QStringList gapMarkers = {
    QStringLiteral("i can't generate"),         QStringLiteral("i cannot generate"),
    QStringLiteral("i can't create a pdf"),     QStringLiteral("i cannot create a pdf"),
    QStringLiteral("i can't produce a pdf"),    QStringLiteral("i cannot produce a pdf"),
    QStringLiteral("i don't have the ability"), QStringLiteral("i'm not able to"),
    QStringLiteral("i am not able to"),         QStringLiteral("i'm unable to"),
    QStringLiteral("i am unable to"),           QStringLiteral("i don't have the tool"),
    QStringLiteral("i don't have access to"),   QStringLiteral("i lack the ability"),
    QStringLiteral("i lack the tool"),          QStringLiteral("not in my current toolset"),
    QStringLiteral("not in my toolkit"),        QStringLiteral("i'm not equipped"),
    QStringLiteral("i am not equipped"),        QStringLiteral("outside my capabilities"),
    QStringLiteral("beyond my capabilities"),   QStringLiteral("i can only provide"),
};

// In order; the first keyword found decides. Some keywords keep a leading blank.
const std::array<std::pair<QString, QStringList>, 15> gapDomains = {{
    {QStringLiteral("pdf"), {"pdf", " .pdf", "export as pdf", "save as pdf"}},
    {QStringLiteral("docx"), {"docx", "word document", " .docx"}},
    {QStringLiteral("xlsx"), {"xlsx", "excel", "spreadsheet", " .xlsx"}},
    {QStringLiteral("pptx"), {"pptx", "powerpoint", "presentation", " .pptx", "deck"}},
    {QStringLiteral("image-gen"),
     {"render an image", "generate an image", "create an image", "draw a picture", "image of"}},
    {QStringLiteral("video-gen"), {"render a video", "generate a video", "video of"}},
    {QStringLiteral("send-email"), {"send an email", "send the email", "email it to"}},
    {QStringLiteral("send-imessage"), {"text message", "send a text", "imessage"}},
    {QStringLiteral("calendar"), {"calendar event", "schedule a meeting", "add to my calendar"}},
    {QStringLiteral("reminders"), {"add a reminder", "remind me"}},
    {QStringLiteral("find-my"), {"where is my", "find my"}},
    {QStringLiteral("maps"), {"how long to", "directions to", "drive to"}},
    {QStringLiteral("device-ctrl"), {"start the vacuum", "turn on the", "turn off the", "play music"}},
    {QStringLiteral("code-exec"), {"run this code", "execute the script", "run the script"}},
    {QStringLiteral("web-scrape"), {"scrape", "extract data from the website"}},
}};

CaptureService::GapFunction &gapFunction()
{
    static CaptureService::GapFunction function;
    return function;
}

} // namespace

bool CaptureService::looksLikeCapabilityGap(const QString &reply)
{
    if (const GapFunction &function = gapFunction())
        return function(reply);
    const QString lowered = reply.toLower();
    for (const QString &marker : gapMarkers) {
        if (lowered.contains(marker))
            return true;
    }
    return false;
}

void CaptureService::setCapabilityGapFunction(GapFunction function)
{
    gapFunction() = std::move(function);
}

QString CaptureService::inferGapDomain(const QString &prompt, const QString &response)
{
    const QString text = (prompt + QLatin1Char(' ') + response).toLower();
    for (const auto &[domain, keywords] : gapDomains) {
        for (const QString &keyword : keywords) {
            if (text.contains(keyword))
                return domain;
        }
    }
    return QStringLiteral("general");
}
