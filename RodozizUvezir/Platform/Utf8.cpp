#include "Utf8.h"

#include <QStringDecoder>

namespace {

std::optional<QString> decodedWith(QStringDecoder::Flags flags, const QByteArray &bytes)
{
    QStringDecoder decoder(QStringDecoder::Utf8, flags);
    QString text = decoder.decode(bytes);
    if (decoder.hasError())
        return std::nullopt;
    return text;
}

} // namespace

std::optional<QString> Utf8::decoded(const QByteArray &bytes)
{
    return decodedWith(QStringDecoder::Flag::Default, bytes);
}

// A stateless decoder reports a character cut off at the end as an error
// instead of holding it back for more input.
std::optional<QString> Utf8::strictlyDecoded(const QByteArray &bytes)
{
    return decodedWith(QStringDecoder::Flag::Stateless, bytes);
}
