#include "DesignerArtifacts.h"

#include "HTMLCodeExtractor.h"
#include "Platform/Diagnostics.h"
#include "Platform/Graphemes.h"
#include "Platform/Json.h"
#include "Platform/ResourceBundle.h"

#include <QFile>
#include <QRegularExpression>

namespace DesignerArtifacts {

namespace {

const QString textsFile = QStringLiteral("DesignerArtifacts/designer-artifacts.json");
const QString fence = QStringLiteral("```");
constexpr qsizetype briefLimit = 220;
constexpr qsizetype notesLimit = 180;
constexpr qsizetype titleWordLimit = 4;

QString emptyPromptTitle()
{
    return QStringLiteral("Designed Interface");
}

QString defaultModelNotes()
{
    return QStringLiteral("A usable first screen with navigation, sample states, clear actions, and "
                          "production-minded spacing.");
}

QString leadWithoutNotes()
{
    return QStringLiteral("I made a concrete first pass on the canvas.");
}

QStringList stringList(Json::Reader &reader, const QString &key, QString *error)
{
    QStringList entries;
    for (const QJsonValue &value : reader.requireArray(key)) {
        if (!value.isString()) {
            *error = textsFile + QStringLiteral(": \"") + key + QStringLiteral("\" holds a non-text entry");
            return {};
        }
        entries << value.toString();
    }
    return entries;
}

std::optional<QString> readUtf8(const QString &path, QString *error)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) {
        *error = path + QStringLiteral(": ") + file.errorString();
        return std::nullopt;
    }
    return QString::fromUtf8(file.readAll());
}

BundleTexts loadBundleTexts()
{
    BundleTexts texts;
    const auto object = Json::readObjectFile(ResourceBundle::path(textsFile), &texts.error);
    if (!object)
        return texts;
    Json::Reader top(*object, textsFile);
    Json::Reader intent(top.requireObject(QStringLiteral("designIntent")), QStringLiteral("designIntent"));
    texts.directRequests = stringList(intent, QStringLiteral("directRequests"), &texts.error);
    texts.questionOpeners = stringList(intent, QStringLiteral("questionOpeners"), &texts.error);
    texts.makeVerbs = stringList(intent, QStringLiteral("makeVerbs"), &texts.error);
    texts.uiNouns = stringList(intent, QStringLiteral("uiNouns"), &texts.error);
    texts.refineVerbs = stringList(intent, QStringLiteral("refineVerbs"), &texts.error);
    texts.titleStopWords = stringList(top, QStringLiteral("titleStopWords"), &texts.error);
    const QString templateName = top.requireString(QStringLiteral("pageTemplate"));
    if (!top.ok() || !intent.ok() || !texts.error.isEmpty()) {
        const QString error = !top.ok() ? top.error() : !intent.ok() ? intent.error() : texts.error;
        texts = {};
        texts.error = error;
        return texts;
    }
    const auto page = readUtf8(ResourceBundle::path(QStringLiteral("DesignerArtifacts/") + templateName),
                               &texts.error);
    if (page) {
        // The file's final line break closes the file, not the page.
        texts.pageTemplate = page->endsWith(QLatin1Char('\n')) ? page->chopped(1) : *page;
    }
    return texts;
}

bool containsAny(const QString &text, const QStringList &needles)
{
    for (const QString &needle : needles) {
        if (text.contains(needle))
            return true;
    }
    return false;
}

bool startsWithAny(const QString &text, const QStringList &openers)
{
    for (const QString &opener : openers) {
        if (text.startsWith(opener))
            return true;
    }
    return false;
}

// A lone surrogate is one unit wide and counts as no character at all.
qsizetype codePointWidth(const QString &text, qsizetype at)
{
    const bool pair = text.at(at).isHighSurrogate() && at + 1 < text.size() && text.at(at + 1).isLowSurrogate();
    return pair ? 2 : 1;
}

char32_t codePointAt(const QString &text, qsizetype at, qsizetype width)
{
    if (width == 2)
        return QChar::surrogateToUcs4(text.at(at), text.at(at + 1));
    return text.at(at).isSurrogate() ? char32_t(0xFFFD) : char32_t(text.at(at).unicode());
}

bool isWordCharacter(char32_t codePoint)
{
    // Combining marks stay with their letter, so "é" written with a mark is one word.
    return QChar::isLetterOrNumber(codePoint) || QChar::isMark(codePoint);
}

QString capitalised(const QString &word)
{
    const QString first = Graphemes::left(word, 1);
    return first.toUpper() + word.mid(first.size());
}

// Splits into words and keeps only what the title can use: the first words
// that are not stop words and, in case none are, the first words of all.
struct TitleWords
{
    QStringList kept;
    QStringList any;
};

TitleWords titleWords(const QString &text, const QStringList &stopWords)
{
    TitleWords words;
    QString current;
    auto finishWord = [&] {
        if (current.isEmpty())
            return;
        if (words.any.size() < titleWordLimit)
            words.any << current;
        if (!stopWords.contains(current.toLower()))
            words.kept << current;
        current.clear();
    };
    for (qsizetype at = 0; at < text.size() && words.kept.size() < titleWordLimit;) {
        const qsizetype width = codePointWidth(text, at);
        if (isWordCharacter(codePointAt(text, at, width)))
            current += QStringView(text).mid(at, width);
        else
            finishWord();
        at += width;
    }
    if (words.kept.size() < titleWordLimit)
        finishWord();
    return words;
}

// The reply's text before a fence that nothing closes. Left in, that fence
// would pair with the page's opening fence and turn the page into prose.
QString withoutUnclosedFence(const QString &text)
{
    qsizetype fences = 0;
    qsizetype lastFence = -1;
    for (qsizetype at = text.indexOf(fence); at >= 0; at = text.indexOf(fence, at + fence.size())) {
        ++fences;
        lastFence = at;
    }
    return fences % 2 == 0 ? text : text.left(lastFence).trimmed();
}

// Text placed in the page. The page travels inside a fenced block, so a run of
// backticks from the prompt or the notes would end that block early; as a
// character reference it reads the same on the canvas.
QString pageText(const QString &text)
{
    return escapeHTML(text).replace(QLatin1Char('`'), QStringLiteral("&#96;"));
}

QString fillTemplate(const QString &page, const QHash<QString, QString> &values)
{
    // One pass, so a value that happens to look like a placeholder stays text.
    static const QRegularExpression placeholder(QStringLiteral("\\{\\{([a-z]+)\\}\\}"));
    QString filled;
    filled.reserve(page.size());
    qsizetype copied = 0;
    for (auto it = placeholder.globalMatch(page); it.hasNext();) {
        const auto match = it.next();
        const auto value = values.constFind(match.captured(1));
        if (value == values.cend())
            continue;
        filled += QStringView(page).mid(copied, match.capturedStart() - copied);
        filled += *value;
        copied = match.capturedEnd();
    }
    filled += QStringView(page).mid(copied);
    return filled;
}

} // namespace

const BundleTexts &bundleTexts()
{
    static QString loadedFrom;
    static bool loaded = false;
    static BundleTexts texts;
    const QString root = ResourceBundle::root();
    if (!loaded || root != loadedFrom) {
        texts = loadBundleTexts();
        loadedFrom = root;
        loaded = true;
        if (!texts.error.isEmpty())
            Diagnostics::log(QStringLiteral("DesignerArtifacts"), texts.error);
    }
    return texts;
}

bool shouldForceDesignerArtifact(const QString &prompt, const IntentContext &context)
{
    if (context.targetAgent != QLatin1String("designer") || !context.designMode)
        return false;
    if (context.voiceModeActive || context.voiceContinuousMode)
        return false;
    const QString p = prompt.trimmed().toLower();
    if (p.isEmpty())
        return false;
    const BundleTexts &words = bundleTexts();
    const bool direct = containsAny(p, words.directRequests);
    if (!direct && startsWithAny(p, words.questionOpeners))
        return false;
    if (context.hasLatestArtifact && containsAny(p, words.refineVerbs))
        return true;
    return direct || (containsAny(p, words.makeVerbs) && containsAny(p, words.uiNouns));
}

QString enforceDesignerArtifactIfNeeded(const QString &reply, const QString &userPrompt,
                                        const IntentContext &context)
{
    if (!shouldForceDesignerArtifact(userPrompt, context))
        return reply;
    if (HTMLCodeExtractor::firstHTMLBlock(reply))
        return reply;
    const QString notes = reply.trimmed();
    const QString page = fallbackDesignerHTML(userPrompt, notes);
    if (page.isEmpty())
        return reply; // no template shipped: an empty design would only blank the canvas
    const QString lead = withoutUnclosedFence(notes);
    return (lead.isEmpty() ? leadWithoutNotes() : lead) + QStringLiteral("\n\n") + fence + QStringLiteral("html\n")
           + page + QStringLiteral("\n") + fence;
}

QString designArtifactTitle(const QString &prompt)
{
    QString text = prompt;
    text.replace(QLatin1Char('\n'), QLatin1Char(' '));
    text = text.trimmed();
    if (text.isEmpty())
        return emptyPromptTitle();
    const TitleWords words = titleWords(text, bundleTexts().titleStopWords);
    QStringList chosen = words.kept.isEmpty() ? words.any : words.kept;
    for (QString &word : chosen)
        word = capitalised(word);
    return chosen.join(QLatin1Char(' '));
}

QString fallbackDesignerHTML(const QString &prompt, const QString &modelNotes)
{
    const QString page = bundleTexts().pageTemplate;
    if (page.isEmpty())
        return {};
    const QString notes = Graphemes::left(modelNotes, notesLimit);
    return fillTemplate(page, {
                                  {QStringLiteral("title"), pageText(designArtifactTitle(prompt))},
                                  {QStringLiteral("brief"), pageText(Graphemes::left(prompt, briefLimit))},
                                  {QStringLiteral("notes"), notes.isEmpty() ? defaultModelNotes() : pageText(notes)},
                              });
}

QString escapeHTML(const QString &text)
{
    QString escaped = text;
    escaped.replace(QLatin1Char('&'), QStringLiteral("&amp;"));
    escaped.replace(QLatin1Char('<'), QStringLiteral("&lt;"));
    escaped.replace(QLatin1Char('>'), QStringLiteral("&gt;"));
    escaped.replace(QLatin1Char('"'), QStringLiteral("&quot;"));
    escaped.replace(QLatin1Char('\''), QStringLiteral("&#39;"));
    return escaped;
}

QString documentWithSnippet(const std::optional<QString> &currentDocument, const QString &snippet)
{
    if (!currentDocument || currentDocument->isEmpty()) {
        return QStringLiteral("<!doctype html><html><head><meta charset=\"utf-8\"></head><body>\n") + snippet
               + QStringLiteral("\n</body></html>");
    }
    const QString &document = *currentDocument;
    // Only the last end tag is the document's own; an earlier one may sit in a
    // script string, and inserting there too would add the block twice.
    const qsizetype bodyEnd = document.lastIndexOf(QLatin1String("</body>"));
    if (bodyEnd < 0)
        return document + QLatin1Char('\n') + snippet;
    return document.left(bodyEnd) + QLatin1Char('\n') + snippet + QLatin1Char('\n') + document.mid(bodyEnd);
}

QString snippetMessageBody(const QString &sourceLabel, const QString &document)
{
    return QStringLiteral("↑ ") + sourceLabel + QStringLiteral(" inserted into design.\n\n") + fence
           + QStringLiteral("html\n") + document + QStringLiteral("\n") + fence;
}

QString spliceHTMLArtifact(const QString &text, const QString &newHTML)
{
    const auto block = HTMLCodeExtractor::firstHTMLBlockRange(text);
    if (!block)
        return text;
    return text.left(block->contentStart) + QLatin1Char('\n') + newHTML + QLatin1Char('\n')
           + text.mid(block->closingFence);
}

} // namespace DesignerArtifacts
