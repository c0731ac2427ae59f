// Qt headers every part of the studio uses; compiled once.
#pragma once

#include <QtCore/QtCore>
#include <QtGui/QColor>
#include <QtNetwork/QNetworkAccessManager>
#include <QtNetwork/QNetworkReply>
#include <QtQml/QQmlEngine>

#include <QCoro/QCoroTask>

#include <functional>
#include <memory>
#include <optional>
