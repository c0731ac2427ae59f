/*
 * Builds the JavaScript and HTML texts the native side hands to brain pages. quoted escapes
 * strings so any text becomes one valid literal, and number writes values that always read as
 * floating point. The sphere update falls back to "idle" for an unknown state and to an empty list
 * for non-JSON thoughts. documentPage and roomPage wrap fragments in fixed heads, and
 * billionsFromModelID maps a model id to the size the sphere draws.
 */
#include "BrainScript.h"

#include <QJsonDocument>
#include <QJsonParseError>
#include <QLocale>
#include <QRegularExpression>

#include <array>
#include <cmath>

namespace BrainScript {

namespace {

void appendBrainEscape(QString &out, char16_t code)
{
    out += QStringLiteral("\\u%1").arg(uint(code), 4, 16, QLatin1Char('0'));
}

} // namespace

QString quoted(const QString &text)
{
    QString out;
    out.reserve(text.size() + 2);
    out += QLatin1Char('"');
    const qsizetype size = text.size();
    for (qsizetype i = 0; i < size; ++i) {
        const QChar c = text.at(i);
        const char16_t code = c.unicode();
        // A well-formed pair is copied whole. Testing for it before the lone-surrogate case is
        // what keeps characters such as emoji intact.
        if (c.isHighSurrogate() && i + 1 < size && text.at(i + 1).isLowSurrogate()) {
            out += c;
            out += text.at(++i);
            continue;
        }
        // A high surrogate at the end, or a stray low one, cannot be encoded as UTF-8, so it
        // becomes U+FFFD.
        if (c.isSurrogate()) {
            out += QChar(QChar::ReplacementCharacter);
            continue;
        }
        switch (code) {
        case u'"': out += QLatin1String("\\\""); break;
        case u'\\': out += QLatin1String("\\\\"); break;
        // With "/" escaped, "</script>" inside a text cannot close an enclosing script element.
        case u'/': out += QLatin1String("\\/"); break;
        case u'\b': out += QLatin1String("\\b"); break;
        case u'\f': out += QLatin1String("\\f"); break;
        case u'\n': out += QLatin1String("\\n"); break;
        case u'\r': out += QLatin1String("\\r"); break;
        case u'\t': out += QLatin1String("\\t"); break;
        // These two end a line inside string literals in older JavaScript, so they are escaped
        // even though JSON allows them raw.
        case 0x2028:
        case 0x2029: appendBrainEscape(out, code); break;
        default:
            if (code < 0x20)
                appendBrainEscape(out, code);
            else
                out += c;
        }
    }
    out += QLatin1Char('"');
    return out;
}

QString jsString(const QString &text)
{
    QString visible = text;
    // Only line feeds become spaces. A carriage return stays and is escaped as \r by quoted.
    visible.replace(QLatin1Char('\n'), QLatin1Char(' '));
    return quoted(visible);
}

QString number(double value)
{
    // QString::number would print "nan" or "inf", which are not JavaScript numbers, so NaN and
    // both infinities are sent as 0.0.
    if (!std::isfinite(value))
        return QStringLiteral("0.0");
    QString text = QString::number(value, 'g', QLocale::FloatingPointShortest);
    // Integral results get ".0": 7 gives "7.0" and 1000 gives "1000.0". 1e21 prints as "1e+21" and
    // already has an exponent, so it is left alone.
    if (!text.contains(QLatin1Char('.')) && !text.contains(QLatin1Char('e')))
        text += QLatin1String(".0");
    return text;
}

bool isBrainState(const QString &state)
{
    return state == QLatin1String("idle") || state == QLatin1String("thinking")
           || state == QLatin1String("speaking");
}

QString brainSphere(const QString &state, double modelBillions, double learnProgress, const QString &thoughtsJson)
{
    QJsonParseError error;
    // Parsed only to validate. When valid, the caller's own text is inserted, not a re-serialised
    // form.
    QJsonDocument::fromJson(thoughtsJson.toUtf8(), &error);
    const QString thoughts = error.error == QJsonParseError::NoError ? thoughtsJson : QStringLiteral("[]");
    // The state goes inside single quotes without escaping, so only the three known states reach
    // the script and anything else becomes 'idle'.
    const QString safeState = isBrainState(state) ? state : QStringLiteral("idle");
    return QStringLiteral("if(window.BrainSphere){\n    BrainSphere.setState('") + safeState
           + QStringLiteral("');\n    BrainSphere.setModelSize(") + number(modelBillions)
           + QStringLiteral(");\n    BrainSphere.setLearnProgress(") + number(learnProgress)
           + QStringLiteral(");\n    BrainSphere.setThoughts(") + thoughts + QStringLiteral(");\n}");
}

QString appleThink(const QString &fragment)
{
    return QStringLiteral("window.AppleBrain && window.AppleBrain.think(") + jsString(fragment) + QStringLiteral(");");
}

QString applePulse()
{
    return QStringLiteral("window.AppleBrain && window.AppleBrain.pulse();");
}

QString documentPage(const QString &html)
{
    // A complete document is a page of its own: it shows as any browser (and
    // the chat's design plane) shows it, on a light page in dark ink unless
    // it styles itself, never under the card's dark defaults, which would
    // leave its text near-white on its own light background.
    static const QRegularExpression wholeDocument(QStringLiteral("<!doctype|<html(?=[\\s>])"),
                                                  QRegularExpression::CaseInsensitiveOption);
    // A doctype, or "<html" followed by whitespace or '>', marks a whole document; "<htmlx" does
    // not.
    if (wholeDocument.match(html).hasMatch()) {
        static const QString defaults = QStringLiteral("<style>html{background:#ffffff;color:#1a1a1a;}</style>");
        static const QRegularExpression headStart(QStringLiteral("<head(?=[\\s>/])[^>]*>"),
                                                  QRegularExpression::CaseInsensitiveOption);
        static const QRegularExpression htmlStart(QStringLiteral("<html(?=[\\s>])[^>]*>"),
                                                  QRegularExpression::CaseInsensitiveOption);
        static const QRegularExpression doctype(QStringLiteral("<!doctype[^>]*>"),
                                                QRegularExpression::CaseInsensitiveOption);
        // First in the head, so the document's own styles come after and win.
        for (const QRegularExpression *start : {&headStart, &htmlStart, &doctype}) {
            // Tried head, then html, then doctype, and the defaults go right after the first one
            // found. In "<html><head><title>" they land after "<head>".
            const QRegularExpressionMatch found = start->match(html);
            if (found.hasMatch())
                return QString(html).insert(found.capturedEnd(), defaults);
        }
        // Reached when no opening tag is closed by '>', as with a trailing bare "<!doctype". The
        // defaults then lead the text.
        return defaults + html;
    }
    static const QString head = QStringLiteral(
        "<!doctype html><html lang=\"en\"><head><meta charset=\"utf-8\">\n"
        "<meta name=\"viewport\" content=\"width=device-width,initial-scale=1\">\n"
        "<style>\n"
        "  html,body{margin:0;background:#0f0f12;color:#ededed;\n"
        "    font-family:-apple-system,BlinkMacSystemFont,system-ui,sans-serif;}\n"
        "  body{padding:14px;}\n"
        "  img,svg,canvas{max-width:100%;height:auto;}\n"
        "  ::-webkit-scrollbar{width:8px;height:8px;}\n"
        "  ::-webkit-scrollbar-thumb{background:rgba(255,255,255,0.14);border-radius:4px;}\n"
        "</style></head><body>");
    // A fragment is inserted unescaped, as HTML, under the dark card styling with 14px padding.
    return head + html + QStringLiteral("</body></html>");
}

QString roomPage(const QString &bodyFragment)
{
    static const QString head = QStringLiteral(
        "<!doctype html><html lang=\"en\"><head><meta charset=\"utf-8\">\n"
        "<meta name=\"viewport\" content=\"width=device-width,initial-scale=1\">\n"
        "<style>html,body{margin:0;height:100%;background:#0a0a0a;overflow:hidden;}</style>\n"
        "</head><body>");
    return head + bodyFragment + QStringLiteral("</body></html>");
}

} // namespace BrainScript

// Substring match on the lower-cased id: "llama3:70B-instruct" holds ":70b" and gives 70.
double billionsFromModelID(const QString &modelID)
{
    struct SizeTag
    {
        const char *tag;
        double billions;
    };
    // Tried in this order; the first tag the id holds wins.
    static constexpr std::array<SizeTag, 15> sizeTags{{
        {":1t", 1000}, {":1000b", 1000}, {":120b", 120}, {":70b", 70}, {":72b", 72},
        {":32b", 32}, {":27b", 27}, {":14b", 14}, {":13b", 13}, {":7b", 7},
        {":8b", 8}, {":3b", 3}, {":4b", 4}, {":1b", 1}, {":0.5b", 0.5},
    }};
    const QString id = modelID.toLower();
    for (const SizeTag &size : sizeTags) {
        if (id.contains(QLatin1String(size.tag)))
            return size.billions;
    }
    // Ids with no tag from the table, such as ":latest" or ":2b", fall back to 7 billion.
    return 7;
}
