/*
 * Splits raw pull output into lines and maps each line to a next install state. stateAfterLine
 * takes the current state and returns either a new state or the same one, so a run of lines can be
 * folded through it one after another.
 */
#include "InstallOutputParser.h"

#include <QRegularExpression>
#include <QStringDecoder>

#include <algorithm>

namespace InstallOutputParser {

QStringList linesOfChunk(const QByteArray &chunk)
{
    if (chunk.isEmpty())
        return {};
    // Stateless means no partial multibyte sequence is carried into the next chunk. A character
    // split across two chunks therefore makes each of those chunks fail to decode, and neither
    // yields any lines.
    QStringDecoder decoder(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless);
    QString text = decoder.decode(chunk);
    if (decoder.hasError())
        return {};
    text.replace(QLatin1Char('\r'), QLatin1Char('\n'));
    return text.split(QLatin1Char('\n'), Qt::SkipEmptyParts);
}

InstallState stateAfterLine(const InstallState &current, const QString &line)
{
    // The static pattern is compiled once. For "pulling abc: 45%" the capture is "45", which gives
    // downloading(45), and "150%" is clamped to 100.
    static const QRegularExpression percentPattern(QStringLiteral("(\\d{1,3})%"));
    const QRegularExpressionMatch match = percentPattern.match(line);
    if (match.hasMatch()) {
        bool isNumber = false;
        const double percent = match.captured(1).toDouble(&isNumber);
        if (isNumber)
            return InstallState::downloading(std::clamp(percent, 0.0, 100.0));
    }
    if (line.contains(QLatin1String("verifying")))
        return InstallState::verifying();
    if (line.contains(QLatin1String("success")))
        return InstallState::complete();
    // These words only move an idle state. Once a download has started, a later "manifest" line
    // leaves the state alone instead of sending it back to probing.
    if (line.contains(QLatin1String("pulling")) || line.contains(QLatin1String("manifest"))) {
        if (current.kind() == InstallState::Kind::Idle)
            return InstallState::probing();
    }
    return current;
}

} // namespace InstallOutputParser
