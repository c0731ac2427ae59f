#pragma once

#include <QMap>
#include <QString>
#include <QStringList>

#include <optional>

// The studio's design tokens from "DesignSystem/tokens.json" in the resource
// bundle, read once and never again, and rendered as prompt text for the
// agents that produce or judge designs. Read-only after construction, so any
// thread may read it.
class DesignSystemRegistry
{
public:
    static inline const QString notFoundMessage =
        QStringLiteral("tokens.json not found in any DesignSystem bundle path");

    struct TypeTokens
    {
        QMap<QString, QString> families;
        QMap<QString, QString> scale;
        QMap<QString, QString> weights;
        QMap<QString, QString> lineHeight; // "line-height"
        QMap<QString, QString> tracking;
    };

    struct Tokens
    {
        QString name;
        QString version;
        QString description;
        QMap<QString, QString> color;
        TypeTokens type;
        QMap<QString, QString> spacing;
        QMap<QString, QString> radius;
        QMap<QString, QString> shadow;
        QMap<QString, QString> motion;

        // Strict: every key present with the right JSON type, every map value a
        // string; unknown keys are ignored.
        static std::optional<Tokens> fromJson(const QByteArray &bytes);
    };

    // Loaded from the resource bundle on first use.
    static const DesignSystemRegistry &shared();

    // Tries the files in order and keeps the first that decodes.
    explicit DesignSystemRegistry(const QStringList &candidatePaths);

    const std::optional<Tokens> &tokens() const { return m_tokens; }
    const std::optional<QString> &lastError() const { return m_lastError; }

    // The token lists and the output contract, one line each without a final
    // line feed; empty when no tokens are loaded.
    QString formatTokenManifest() const;
    // The short list for audit prompts: token keys without values, seven
    // lines without a final line feed; empty when no tokens are loaded.
    QString formatTokenManifestCompact() const;

    // "color.<key>", "spacing.<key>", "radius.<key>" or "shadow.<key>" of the
    // first of those maps holding exactly `value` (trimmed); nothing when none
    // does or no tokens are loaded.
    std::optional<QString> tokenName(const QString &value) const;

private:
    std::optional<Tokens> m_tokens;
    std::optional<QString> m_lastError;
};
