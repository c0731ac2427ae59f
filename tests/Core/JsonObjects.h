#pragma once

#include "Platform/Json.h"

#include <QByteArray>
#include <QJsonObject>

// The object a JSON text spells; empty for anything else.
inline QJsonObject parse(const QByteArray &json)
{
    return Json::parseObject(json).value();
}
