#pragma once

#include <QObject>
#include <QString>

// What a connect sheet of one kind ("mobile" or "glasses") shows. The glasses
// sheet reads this machine's address and the bridge's token when its kind is
// set; a token that cannot be read or kept shows as the reason instead.
class ConnectSheetModel : public QObject
{
    Q_OBJECT
    Q_PROPERTY(QString kind READ kind WRITE setKind NOTIFY changed)
    Q_PROPERTY(QString symbol READ symbol NOTIFY changed)
    Q_PROPERTY(QString title READ title NOTIFY changed)
    Q_PROPERTY(QString helpText READ helpText NOTIFY changed)
    Q_PROPERTY(QString payload READ payload NOTIFY changed)
    Q_PROPERTY(QString explanation READ explanation NOTIFY changed)
    // "Couldn't save the token: …" or "Couldn't read the token file: …"; empty otherwise.
    Q_PROPERTY(QString tokenProblem READ tokenProblem NOTIFY changed)

public:
    using QObject::QObject;

    const QString &kind() const { return m_kind; }
    void setKind(const QString &kind);
    const QString &symbol() const { return m_symbol; }
    const QString &title() const { return m_title; }
    const QString &helpText() const { return m_helpText; }
    const QString &payload() const { return m_payload; }
    const QString &explanation() const { return m_explanation; }
    const QString &tokenProblem() const { return m_tokenProblem; }

signals:
    void changed();

private:
    QString m_kind;
    QString m_symbol;
    QString m_title;
    QString m_helpText;
    QString m_payload;
    QString m_explanation;
    QString m_tokenProblem;
};
