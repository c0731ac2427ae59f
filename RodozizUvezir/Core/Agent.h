#pragma once

#include <QColor>
#include <QJsonObject>
#include <QList>
#include <QMetaType>
#include <QString>
#include <QVariant>

#include <optional>

// One cast member. Nine fields come from JSON with snake_case keys; the three
// soul texts are filled at run time from the agent's soul and never written.
// `id` is the identity wherever agents are listed.
class Agent
{
    Q_GADGET
    Q_PROPERTY(QString id MEMBER id)
    Q_PROPERTY(QString name MEMBER name)
    Q_PROPERTY(QString title MEMBER title)
    Q_PROPERTY(QVariant role READ roleValue)
    Q_PROPERTY(QVariant seatIndex READ seatIndexValue)
    Q_PROPERTY(QVariant colorPrimary READ colorPrimaryValue)
    Q_PROPERTY(QVariant colorAccent READ colorAccentValue)
    Q_PROPERTY(QVariant avatarID READ avatarIDValue)
    Q_PROPERTY(QVariant defaultStatus READ defaultStatusValue)
    Q_PROPERTY(QVariant charter READ charterValue)
    Q_PROPERTY(QVariant charterSnippet READ charterSnippetValue)
    Q_PROPERTY(QVariant backingModel READ backingModelValue)
    Q_PROPERTY(QColor accentColor READ accentColor)
public:
    Agent() = default;
    Agent(QString id, QString name, QString title, std::optional<QString> role = std::nullopt,
          std::optional<int> seatIndex = std::nullopt, std::optional<QString> colorPrimary = std::nullopt,
          std::optional<QString> colorAccent = std::nullopt, std::optional<QString> avatarID = std::nullopt,
          std::optional<QString> defaultStatus = std::nullopt, std::optional<QString> charter = std::nullopt,
          std::optional<QString> charterSnippet = std::nullopt,
          std::optional<QString> backingModel = std::nullopt);

    QString id;
    QString name;
    QString title;
    std::optional<QString> role;
    std::optional<int> seatIndex;
    std::optional<QString> colorPrimary;
    std::optional<QString> colorAccent;
    std::optional<QString> avatarID;
    std::optional<QString> defaultStatus;
    // Soul texts: run time only.
    std::optional<QString> charter;
    std::optional<QString> charterSnippet;
    std::optional<QString> backingModel;

    // `colorPrimary` as a colour, or the secondary colour when it is absent or
    // not a six-digit hex text.
    QColor accentColor() const;

    // Strict: "id", "name", "title" required; a present null is absent; a
    // wrong JSON type anywhere fails the whole record.
    static std::optional<Agent> fromJson(const QJsonObject &object, QString *error = nullptr);
    // The three required keys and only the present optionals; never the soul texts.
    QJsonObject toJson() const;

    friend bool operator==(const Agent &, const Agent &) = default;

private:
    QVariant roleValue() const;
    QVariant seatIndexValue() const;
    QVariant colorPrimaryValue() const;
    QVariant colorAccentValue() const;
    QVariant avatarIDValue() const;
    QVariant defaultStatusValue() const;
    QVariant charterValue() const;
    QVariant charterSnippetValue() const;
    QVariant backingModelValue() const;
};

// Agrees with ==: all twelve fields, a presence marker before each optional.
size_t qHash(const Agent &agent, size_t seed = 0) noexcept;

// The envelope of a cast list: {"cast": [agent, ...]}.
struct CastResponse
{
    QList<Agent> cast;

    static std::optional<CastResponse> fromJson(const QJsonObject &object, QString *error = nullptr);
    QJsonObject toJson() const;
    friend bool operator==(const CastResponse &, const CastResponse &) = default;
};
