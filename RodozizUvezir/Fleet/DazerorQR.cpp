/*
 * Produces the connect sheets' QR images, picks the address a phone uses for this machine, and
 * keeps the glasses bridge's token in a file under the home folder. The argument-free host() and
 * mobileToken() read the live interfaces, host name and home folder and forward to the overloads
 * that take them.
 */
#include "DazerorQR.h"

#include "Platform/FileModes.h"
#include "Platform/Json.h"
#include "Platform/QrCode.h"
#include "Platform/Utf8.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRandomGenerator>
#include <QSysInfo>

namespace DazerorQR {

QImage image(const QString &text, int scale)
{
    const QImage modules = QrCode::render(text);
    // A zero or negative scale yields a null image, as unencodable text does. Nearest-neighbour
    // scaling keeps each module a sharp square block.
    if (modules.isNull() || scale <= 0)
        return {};
    return modules.scaled(modules.size() * scale, Qt::IgnoreAspectRatio, Qt::FastTransformation);
}

QString host(const QList<NetworkInterfaces::Interface> &interfaces, const QString &hostName)
{
    QString sharedSpace;
    QString lan;
    for (const NetworkInterfaces::Interface &interface : interfaces) {
        for (const QString &address : interface.ipv4) {
            if (address.startsWith(QLatin1String("127.")))
                continue;
            QList<int> numbers;
            for (const QString &part : address.split(QLatin1Char('.'), Qt::SkipEmptyParts)) {
                bool isNumber = false;
                const int number = part.toInt(&isNumber);
                if (isNumber)
                    numbers.append(number);
            }
            if (numbers.size() == 4 && numbers[0] == 100 && numbers[1] >= 64 && numbers[1] <= 127) {
                // Each shared-space match overwrites the previous one, so the last wins. The
                // continue keeps it out of the LAN check.
                sharedSpace = address;
                continue;
            }
            // Only the first LAN address is kept. Other private ranges, such as 172.16.x, fall
            // through to the host name.
            if (lan.isEmpty() && (address.startsWith(QLatin1String("192.168.")) || address.startsWith(QLatin1String("10."))))
                lan = address;
        }
    }
    if (!sharedSpace.isEmpty())
        return sharedSpace;
    if (!lan.isEmpty())
        return lan;
    // For example, "box.local." becomes "box.local".
    return hostName.endsWith(QLatin1Char('.')) ? hostName.chopped(1) : hostName;
}

QString host()
{
    return host(NetworkInterfaces::list(), QSysInfo::machineHostName());
}

QString newToken()
{
    QByteArray random(24, Qt::Uninitialized);
    QRandomGenerator::system()->generate(random.begin(), random.end());
    return QString::fromLatin1(random.toBase64(QByteArray::Base64UrlEncoding | QByteArray::OmitTrailingEquals));
}

QString tokenFilePath(const QString &home)
{
    return home + QStringLiteral("/.claude/data/dazeror-mobile-token");
}

Token mobileToken(const QString &home)
{
    const QString path = tokenFilePath(home);
    const QFileInfo info(path);
    // isSymLink catches a dangling link, which exists() reports as absent. It is then reported as
    // unreadable instead of being overwritten.
    if (info.exists() || info.isSymLink()) {
        QFile file(path);
        if (!info.isFile() || !file.open(QIODevice::ReadOnly)) {
            const QString reason = info.isDir() ? QStringLiteral("it is a folder") : file.errorString();
            return {{}, QStringLiteral("Couldn't read the token file: ") + reason};
        }
        const std::optional<QString> text = Utf8::strictlyDecoded(file.readAll());
        if (!text)
            return {{}, QStringLiteral("Couldn't read the token file: it is not UTF-8 text")};
        // An empty or whitespace-only file falls through to the write below, which replaces it
        // with a new token.
        if (const QString trimmed = text->trimmed(); !trimmed.isEmpty())
            return {trimmed, {}};
    }

    const QString token = newToken();
    if (const std::optional<QString> problem = FileModes::makeFolders(info.path()))
        return {{}, QStringLiteral("Couldn't save the token: ") + *problem};
    QString error;
    if (!Json::writeBytesAtomically(path, token.toLatin1(), &error))
        return {{}, QStringLiteral("Couldn't save the token: ") + error};
    return {token, {}};
}

Token mobileToken()
{
    return mobileToken(QDir::homePath());
}

} // namespace DazerorQR
