#pragma once

#include <QObject>
#include <QPointer>
#include <QString>
#include <QStringList>

#include "Radar/CompetitorRadarService.h"

// The add competitor sheet's form: what the user typed, the id made from the
// name, and the add (then a sweep) through the page's radar service.
class AddCompetitorForm : public QObject
{
    Q_OBJECT
    Q_PROPERTY(CompetitorRadarService *radar READ radar WRITE setRadar NOTIFY radarChanged)
    Q_PROPERTY(QString name READ name WRITE setName NOTIFY nameChanged)
    Q_PROPERTY(QString vendor MEMBER m_vendor NOTIFY fieldsChanged)
    Q_PROPERTY(QString category MEMBER m_category NOTIFY fieldsChanged)
    Q_PROPERTY(QString threatLevel MEMBER m_threatLevel NOTIFY fieldsChanged)
    Q_PROPERTY(QString productURL MEMBER m_productURL NOTIFY fieldsChanged)
    Q_PROPERTY(QString newsQuery MEMBER m_newsQuery NOTIFY fieldsChanged)
    Q_PROPERTY(QString differentiator MEMBER m_differentiator NOTIFY fieldsChanged)
    // Empty while there is nothing to say.
    Q_PROPERTY(QString errorMsg READ errorMsg NOTIFY errorMsgChanged)
    Q_PROPERTY(bool canSubmit READ canSubmit NOTIFY nameChanged)
    Q_PROPERTY(QStringList categories READ categories CONSTANT)
    Q_PROPERTY(QStringList threats READ threats CONSTANT)

public:
    explicit AddCompetitorForm(QObject *parent = nullptr);

    CompetitorRadarService *radar() const { return m_radar; }
    void setRadar(CompetitorRadarService *radar);
    QString name() const { return m_name; }
    void setName(const QString &name);
    QString errorMsg() const { return m_errorMsg; }
    bool canSubmit() const;
    static QStringList categories();
    static QStringList threats();

    // Adds the competitor and starts its sweep; true when the sheet may close.
    // Does nothing while the name is blank.
    Q_INVOKABLE bool submit();

    // Lower case; spaces and underscores become hyphens; then only lowercase
    // letters, decimal digits and hyphens stay.
    static QString slugify(const QString &name);
    // Spaces and tabs off both ends, nothing else.
    static QString trimBlanks(const QString &text);

signals:
    void radarChanged();
    void nameChanged();
    void fieldsChanged();
    void errorMsgChanged();
    // The add went through: the sheet closes while the sweep runs on.
    void dismissRequested();

private:
    void setErrorMsg(const QString &message);

    QPointer<CompetitorRadarService> m_radar;
    QString m_name;
    QString m_vendor;
    QString m_category = QStringLiteral("custom");
    QString m_threatLevel = QStringLiteral("medium");
    QString m_productURL;
    QString m_newsQuery;
    QString m_differentiator;
    QString m_errorMsg;
};
