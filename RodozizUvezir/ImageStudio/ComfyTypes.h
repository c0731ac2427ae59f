#pragma once

#include <QImage>
#include <QMetaType>
#include <QString>
#include <QUrl>
#include <QUuid>

#include <optional>
#include <utility>
#include <variant>

// Where the image studio stands with its ComfyUI server: the five cases after
// `probing` carry the line the studio shows for them.
class ComfyConnectionState
{
    Q_GADGET
    Q_PROPERTY(Kind kind READ kind CONSTANT)
    Q_PROPERTY(QString message READ message CONSTANT)
public:
    enum class Kind { Idle, Probing, Online, Offline, Running, Complete, Failed };
    Q_ENUM(Kind)

    ComfyConnectionState() = default;

    static ComfyConnectionState idle() { return {}; }
    static ComfyConnectionState probing() { return ComfyConnectionState(Kind::Probing, {}); }
    static ComfyConnectionState online(QString text) { return {Kind::Online, std::move(text)}; }
    static ComfyConnectionState offline(QString text) { return {Kind::Offline, std::move(text)}; }
    static ComfyConnectionState running(QString text) { return {Kind::Running, std::move(text)}; }
    static ComfyConnectionState complete(QString text) { return {Kind::Complete, std::move(text)}; }
    static ComfyConnectionState failed(QString text) { return {Kind::Failed, std::move(text)}; }

    Kind kind() const { return m_kind; }
    // Empty for `idle` and `probing`.
    QString message() const { return m_message; }
    // A probe or a run is under way.
    bool isBusy() const { return m_kind == Kind::Running || m_kind == Kind::Probing; }

    friend bool operator==(const ComfyConnectionState &, const ComfyConnectionState &) = default;

private:
    ComfyConnectionState(Kind kind, QString message) : m_kind(kind), m_message(std::move(message)) {}

    Kind m_kind = Kind::Idle;
    QString m_message;
};

// One picture a run produced, as the server's history names it.
struct ComfyImageResult
{
    QUuid id = QUuid::createUuid();
    QString filename;
    QString subfolder;
    // "output" when the server gives none.
    QString type = QStringLiteral("output");
    // The "view" address the picture was fetched from.
    QUrl url;
    // The picture scaled to a card's size, while the studio holds it: absent
    // when fetching or decoding failed, and while it is let go to keep the
    // number of pictures held bounded.
    std::optional<QImage> image;
    // The server's picture could be fetched and decoded; one let go is
    // fetched again when its card comes back into view.
    bool hasPicture = false;

    friend bool operator==(const ComfyImageResult &, const ComfyImageResult &) = default;
};

// A failed client operation: "ComfyUI" with the HTTP status, 422 or 500 for
// the server's answers; the transport's and the JSON reader's own failures
// keep their text under their own domain.
struct ComfyError
{
    QString domain;
    int code = 0;
    QString description;

    static ComfyError comfy(int code, QString description)
    {
        return {QStringLiteral("ComfyUI"), code, std::move(description)};
    }

    friend bool operator==(const ComfyError &, const ComfyError &) = default;
};

// A value or the error that stood in its way.
template<typename T>
class ComfyResult
{
public:
    // An error without a description: what a result holds before it is set.
    ComfyResult() : m_content(ComfyError{}) {}
    ComfyResult(T value) : m_content(std::move(value)) {}
    ComfyResult(ComfyError error) : m_content(std::move(error)) {}

    bool ok() const { return std::holds_alternative<T>(m_content); }
    const T &value() const { return std::get<T>(m_content); }
    const ComfyError &error() const { return std::get<ComfyError>(m_content); }

private:
    std::variant<T, ComfyError> m_content;
};

// For operations that return nothing.
struct ComfyDone
{
};

Q_DECLARE_METATYPE(ComfyConnectionState)
Q_DECLARE_METATYPE(ComfyImageResult)
