#pragma once

#include <QString>
#include <QStringList>

#include <optional>

// The text work around design artifacts that the chat engine and the design
// views share: when a turn to the designer must yield a design, the substitute
// page added when a reply carries none, snippets merged into the current
// design, and a revised design spliced into a reply. Pure functions; the chat
// engine supplies what it knows of the conversation.
namespace DesignerArtifacts {

// What the design-intent rule needs to know of the engine when it is asked.
struct IntentContext
{
    QString targetAgent;
    bool designMode = true;
    bool voiceModeActive = false;      // voice mode linked and in any state but idle and ended
    bool voiceContinuousMode = false;  // voice mode linked and its continuous mode on
    bool hasLatestArtifact = false;    // some message of the conversation holds an artifact
};

bool shouldForceDesignerArtifact(const QString &prompt, const IntentContext &context);

// The reply, followed by the substitute page when the prompt asked for a
// design and the reply brought none.
QString enforceDesignerArtifactIfNeeded(const QString &reply, const QString &userPrompt,
                                        const IntentContext &context);

QString designArtifactTitle(const QString &prompt);
// A whole page for the prompt; empty only when the page template is missing
// from the resource bundle.
QString fallbackDesignerHTML(const QString &prompt, const QString &modelNotes);
QString escapeHTML(const QString &text);

// The current design with the snippet merged in, or a minimal page holding
// only the snippet when there is no design (or an empty one).
QString documentWithSnippet(const std::optional<QString> &currentDocument, const QString &snippet);
// The body of the message that announces an inserted snippet.
QString snippetMessageBody(const QString &sourceLabel, const QString &document);

// The text with its artifact's content replaced; unchanged without one.
QString spliceHTMLArtifact(const QString &text, const QString &newHTML);

// The word tables and page template shipped in the resource bundle
// ("DesignerArtifacts/"), read again whenever the bundle folder changes.
struct BundleTexts
{
    QStringList directRequests;
    QStringList questionOpeners;
    QStringList makeVerbs;
    QStringList uiNouns;
    QStringList refineVerbs;
    QStringList titleStopWords;
    QString pageTemplate;
    QString error; // why the texts could not be read; empty when they were
};
const BundleTexts &bundleTexts();

inline constexpr char designPlaneAuthor[] = "Design Plane";

} // namespace DesignerArtifacts
