#pragma once

#include <QtCore/QtCore>
#include <QtTest/QtTest>
#include <QtNetwork/QNetworkAccessManager>
#include <QtNetwork/QNetworkReply>

#include <QCoro/QCoroTask>

#include <functional>
#include <memory>
#include <optional>
