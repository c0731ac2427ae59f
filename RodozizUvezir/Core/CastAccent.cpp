/*
 * Turns six-digit hex colour text into an opaque QColor and hands out fixed neutral and cast
 * accent colours. Each colour is built fresh on every call, with no shared state.
 */
#include "CastAccent.h"

namespace {

// Gives the value of one hex digit in either case. Anything else gives -1, which colorFromHex
// takes as a refusal of the whole text.
int hexDigit(QChar c)
{
    const char16_t u = c.unicode();
    if (u >= u'0' && u <= u'9')
        return u - u'0';
    if (u >= u'a' && u <= u'f')
        return u - u'a' + 10;
    if (u >= u'A' && u <= u'F')
        return u - u'A' + 10;
    return -1;
}

} // namespace

std::optional<QColor> colorFromHex(const std::optional<QString> &text)
{
    // An absent text gives no colour without any parsing.
    return text ? colorFromHex(*text) : std::nullopt;
}

std::optional<QColor> colorFromHex(const QString &text)
{
    QStringView digits = QStringView(text).trimmed();
    if (digits.startsWith(u'#'))
        digits = digits.mid(1);
    // The '#' is optional, but what remains after trimming must be exactly six digits.
    if (digits.size() != 6)
        return std::nullopt;
    quint32 value = 0;
    for (const QChar c : digits) {
        const int digit = hexDigit(c);
        if (digit < 0)
            return std::nullopt;
        // Each digit shifts the earlier ones up four bits. For example, "#FF8000" gives 0xFF8000:
        // red 1.0, green 128/255 ≈ 0.502, blue 0.
        value = value << 4 | quint32(digit);
    }
    return QColor::fromRgbF(float((value >> 16) & 0xff) / 255.0f, float((value >> 8) & 0xff) / 255.0f,
                            float(value & 0xff) / 255.0f, 1.0f);
}

QColor secondaryColor()
{
    return QColor::fromRgbF(0.557f, 0.557f, 0.576f);
}

namespace CastAccent {
QColor zoruviz() { return QColor::fromRgbF(0.59f, 0.39f, 0.93f); }
QColor obwan() { return QColor::fromRgbF(0.63f, 0.48f, 0.31f); }
QColor codex() { return QColor::fromRgbF(0.02f, 0.71f, 0.83f); }
QColor videdi() { return QColor::fromRgbF(0.18f, 0.71f, 0.55f); }
QColor lex() { return QColor::fromRgbF(0.95f, 0.66f, 0.21f); }
} // namespace CastAccent
