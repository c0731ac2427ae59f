#pragma once

#include <QColor>
#include <QObject>
#include <QString>

// One card of a WalletStack. The stack reads `id`, `title`, `subtitle` and
// `accent` by name, so QML may pass plain objects of the same shape instead.
// Ids are unique within one stack.
struct WalletCard
{
    Q_GADGET
    Q_PROPERTY(QString id MEMBER id)
    Q_PROPERTY(QString title MEMBER title)
    Q_PROPERTY(QString subtitle MEMBER subtitle)
    Q_PROPERTY(QColor accent MEMBER accent)
public:
    QString id;
    QString title;
    QString subtitle;
    QColor accent;

    bool operator==(const WalletCard &) const = default;
};

// Which way the cards of a WalletStack fan out.
namespace WalletOrientation {
Q_NAMESPACE
enum Value { Vertical, Horizontal };
Q_ENUM_NS(Value)
} // namespace WalletOrientation
