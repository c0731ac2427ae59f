#pragma once

#include <QMetaType>
#include <QObject>
#include <QString>
#include <QUrl>

// What one probe learnt of a tool: present with what was found, maybe present
// but not confirmable without a permission, a failure, or not found.
class ToolStatus
{
    Q_GADGET
    Q_PROPERTY(Case state READ state CONSTANT)
    Q_PROPERTY(QString text READ text CONSTANT)
public:
    enum class Case { detected, needsAuth, error, notFound };
    Q_ENUM(Case)

    ToolStatus() = default; // not found

    static ToolStatus detected(const QString &detail) { return {Case::detected, detail}; }
    static ToolStatus needsAuth(const QString &reason) { return {Case::needsAuth, reason}; }
    static ToolStatus error(const QString &message) { return {Case::error, message}; }
    static ToolStatus notFound() { return {}; }

    Case state() const { return m_case; }
    // The detail, reason or message; empty for notFound.
    QString text() const { return m_text; }
    bool isDetected() const { return m_case == Case::detected; }

    // "detected(1 model)", "notFound": for diagnostics and test output.
    QString toString() const;

    friend bool operator==(const ToolStatus &, const ToolStatus &) = default;

private:
    ToolStatus(Case state, const QString &text) : m_case(state), m_text(text) {}

    Case m_case = Case::notFound;
    QString m_text;
};

// One tool the detector looked for, as one probe found it.
class DetectedTool
{
    Q_GADGET
    Q_PROPERTY(QString id MEMBER id CONSTANT)
    Q_PROPERTY(QString name MEMBER name CONSTANT)
    Q_PROPERTY(ToolKind kind MEMBER kind CONSTANT)
    Q_PROPERTY(ToolStatus status MEMBER status CONSTANT)
    Q_PROPERTY(QString connectActionTitle MEMBER connectActionTitle CONSTANT)
    Q_PROPERTY(QUrl connectActionURL MEMBER connectActionURL CONSTANT)
public:
    enum class ToolKind { runtime, agent, messaging, voice };
    Q_ENUM(ToolKind)
    using Status = ToolStatus;

    QString id;
    QString name;
    ToolKind kind = ToolKind::runtime;
    Status status;
    // The follow-up action's label and address (empty for most tools); no
    // screen shows them.
    QString connectActionTitle;
    QUrl connectActionURL;

    friend bool operator==(const DetectedTool &, const DetectedTool &) = default;
};

Q_DECLARE_METATYPE(ToolStatus)
Q_DECLARE_METATYPE(DetectedTool)
