/*
 * Turns message fields into the texts a chat bubble shows, and decides which rows appear under it.
 * Each function takes plain values (author, error flag, artifact count, ids), so each can be
 * checked without a view. showsArtifactRow builds on showsFeedbackRow, and callerLabel builds on
 * hostLabel.
 */
#include "ChatBubbleText.h"

#include "Core/LLMHostNames.h"

#include <QFileInfo>

#include <algorithm>

namespace ChatBubbleText {

QString hostLabel(LLMHost host)
{
    return LLMHostNames::callerWord(host);
}

QString callerLabel(const QStringList &selectedLLMIDs, const QList<LLM> &llms, const QString &targetAgent)
{
    if (selectedLLMIDs.isEmpty())
        return targetAgent;
    // min_element picks the smallest id, so ["b","a"] and ["a","b"] give the same label.
    const QString first = *std::min_element(selectedLLMIDs.cbegin(), selectedLLMIDs.cend());
    const auto model = std::find_if(llms.cbegin(), llms.cend(), [&](const LLM &llm) { return llm.id == first; });
    if (model == llms.cend())
        return targetAgent;
    // The name is cut at its first colon: "llama3:8b" gives "llama3", and ":8b" gives "8b". A name
    // of only colons splits to nothing and is kept whole.
    const QStringList pieces = model->name.split(QLatin1Char(':'), Qt::SkipEmptyParts);
    const QString name = pieces.isEmpty() ? model->name : pieces.first();
    return name + QStringLiteral(" · ") + hostLabel(model->host);
}

bool isDesignerArtifact(const QString &author, const QString &targetAgent)
{
    // The match ignores case, and "designer" is tested before "companion", so "Designer Companion"
    // counts as a designer. When neither word appears, the target agent decides.
    const QString lower = author.toLower();
    if (lower.contains(QLatin1String("designer")))
        return true;
    if (lower.contains(QLatin1String("companion")))
        return false;
    return targetAgent == QLatin1String("designer");
}

std::optional<QString> qualityLine(int iterations, const QString &stoppedReason, double elapsedSeconds)
{
    // Zero or one pass means the design was not revised, so no line is shown.
    if (iterations < 2)
        return std::nullopt;
    const QString outcome = stoppedReason == QLatin1String("clean") ? QStringLiteral("cleared all critic issues")
                                                                    : QStringLiteral("stopped: ") + stoppedReason;
    // For example, 3 iterations, "maxIterations" and 12.34 seconds give "Iterated 3× · stopped:
    // maxIterations · 12.3s".
    return QStringLiteral("Iterated %1× · %2 · %3s").arg(iterations).arg(outcome).arg(elapsedSeconds, 0, 'f', 1);
}

QString pillText(int artifactCount)
{
    // Only exactly one uses the singular text; zero also gets the plural form, "0 artifacts →
    // design plane".
    return artifactCount == 1 ? QStringLiteral("updated design")
                              : QString::number(artifactCount) + QStringLiteral(" artifacts → design plane");
}

bool showsFeedbackRow(const QString &author, bool isError)
{
    return !isError && author != userAuthor && author != systemAuthor;
}

QString bubbleText(const QString &author, const QString &body, const QString &prose)
{
    return author == userAuthor ? body : prose;
}

bool showsArtifactRow(const QString &author, bool isError, int artifactCount)
{
    return artifactCount >= 1 && showsFeedbackRow(author, isError);
}

bool showsAsImage(const QString &skillName, const QString &filePath)
{
    static const QStringList imageExtensions{QStringLiteral("png"), QStringLiteral("jpg"), QStringLiteral("jpeg")};
    // Either the image skill or a png, jpg or jpeg suffix in any case (for example "Shot.PNG") is
    // enough.
    return skillName == QLatin1String("image") || imageExtensions.contains(QFileInfo(filePath).suffix().toLower());
}

} // namespace ChatBubbleText
