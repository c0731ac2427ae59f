#pragma once

#include <QRegularExpression>
#include <QString>

// The fixed texts of the chat engine's framed prompts, read once from
// "ChatPrompts/chat-prompt-texts.json" in the resource bundle. A text missing
// from the file reads as "" and `error` says which.
struct ChatPromptTexts
{
    QString designModeLine;
    QString planModeLine;
    QString conversationModeLine;
    QString terseLine;
    QString languageText;
    QString deliverableText;
    QString artifactsText;
    QString designDemandText;
    QString voiceText;
    // "{agent}" stands for the agent's display name.
    QString noSoulIntro;
    QString noSoulUIRule;
    // Prompts naming one of these words ask for code, not a document.
    QRegularExpression codingWords;
    QString error;

    static inline const QString file = QStringLiteral("ChatPrompts/chat-prompt-texts.json");

    static const ChatPromptTexts &bundled();
    static ChatPromptTexts load(const QString &path);
};
