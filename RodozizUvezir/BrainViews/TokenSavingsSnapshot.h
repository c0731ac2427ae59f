#pragma once

#include <QMetaType>
#include <QObject>
#include <QString>

// A token count as a short text: "999", "12.3k", "1.0M"; a negative count
// prints plainly.
QString formatTokens(qint64 count);
// "$3.50"; an amount below zero shows as "$0.00".
QString formatDollars(double amount);

// What the token-savings card shows: tokens and their price on the Claude
// and the Codex line, tokens served locally (never shown) and the dollars
// saved. The card's texts are read from it ready made.
struct TokenSavingsSnapshot
{
    Q_GADGET
    Q_PROPERTY(qint64 claudeTokens MEMBER claudeTokens)
    Q_PROPERTY(double claudeDollars MEMBER claudeDollars)
    Q_PROPERTY(qint64 codexTokens MEMBER codexTokens)
    Q_PROPERTY(double codexDollars MEMBER codexDollars)
    Q_PROPERTY(qint64 localTokens MEMBER localTokens)
    Q_PROPERTY(double savedDollars MEMBER savedDollars)
    // "12.3k · $3.50"
    Q_PROPERTY(QString claudeText READ claudeText)
    Q_PROPERTY(QString codexText READ codexText)
    Q_PROPERTY(QString savedText READ savedText)
public:
    qint64 claudeTokens = 0;
    double claudeDollars = 0;
    qint64 codexTokens = 0;
    double codexDollars = 0;
    qint64 localTokens = 0;
    double savedDollars = 0;

    QString claudeText() const;
    QString codexText() const;
    QString savedText() const;

    friend bool operator==(const TokenSavingsSnapshot &, const TokenSavingsSnapshot &) = default;
};
Q_DECLARE_METATYPE(TokenSavingsSnapshot)
