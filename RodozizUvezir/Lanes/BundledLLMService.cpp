/*
 * Answers prompts without any model. The prompt is normalised by PromptNormalizer and matched
 * against an ordered table of keyword rules, and the chosen fixed reply is prefixed with
 * replyPrefix. respond and stream both go through replyFor, so they always give the same text,
 * with stream yielding it as its single element. ensureLoaded completes at once because there is
 * nothing to load.
 */
#include "BundledLLMService.h"

#include "PromptNormalizer.h"

#include <QStringList>

#include <array>

namespace {

// One row of the table: reply is returned when any of keywords occurs in the normalised prompt.
struct Rule
{
    QStringList keywords; // any one, as a plain substring
    QString reply;
};

// Tried in order; the first rule with a keyword in the prompt answers.
// Substrings on purpose: "hi" inside "think" counts as a greeting.
const std::array<Rule, 6> &keywordRules()
{
    // A function-local static, built once on first use and returned by reference, so callers never
    // copy the table. Order decides overlaps: a normalised prompt containing both "connect" and
    // "ollama" gets the setup reply because that rule comes earlier.
    static const std::array<Rule, 6> rules{{
        {{QStringLiteral("hi"), QStringLiteral("hello"), QStringLiteral("hey")},
         QStringLiteral("Hey. What are we making?")},
        {{QStringLiteral("who are you"), QStringLiteral("what are you")},
         QStringLiteral("I'm Companion. Designer's equal here \u2014 she makes things, I help you figure out "
                        "what you want. Tap Designer in the left rail when you're ready to ship.")},
        {{QStringLiteral("designer")},
         QStringLiteral("Designer's the all-knowing partner \u2014 she plans, designs, builds, researches, "
                        "deploys, composes documents. Trained on Zode1, runs locally. Tap her on the left and "
                        "ask for what you want.")},
        {{QStringLiteral("setup"), QStringLiteral("api key"), QStringLiteral("connect")},
         QStringLiteral("Click Setup in the top-right gear icon. You can pick LLM lanes there \u2014 Bundled "
                        "(always works), Ollama Cloud (free), your local Ollama, or paste a Claude / OpenAI key "
                        "for frontier-grade quality on hard steps.")},
        {{QStringLiteral("design plane"), QStringLiteral("preview")},
         QStringLiteral("The right pane is the design plane \u2014 that's where rendered HTML appears. The "
                        "viewport picker in its toolbar lets you preview at Desktop / Tablet / Mobile widths.")},
        {{QStringLiteral("ollama"), QStringLiteral("local model")},
         QStringLiteral("If you have Ollama running on localhost:11434, it shows up automatically in the LLM "
                        "picker under LOCAL. No config needed \u2014 I just probe it on launch.")},
    }};
    return rules;
}

const QString emptyPromptReply = QStringLiteral("I'm here. What would you like to design?");

const QString noMatchReply = QStringLiteral(
    "I can help you find features and answer questions about the app, but I can't generate designs in this "
    "mode. Open Setup (at the foot of the agent rail) and connect a lane \u2014 Ollama Cloud signin is free and takes "
    "about 30 seconds. Designer, Reviewer, and Builder will use whichever lane you pick for the real design "
    "work. In the meantime \u2014 what can I help you find?");

QString chooseReply(const QString &normalized)
{
    // Tested before the rules because no non-empty keyword is contained in an empty string, so an
    // empty prompt would otherwise fall through to noMatchReply.
    if (normalized.isEmpty())
        return emptyPromptReply;
    // Rules form the outer loop, so the first rule in table order wins, not the keyword that
    // appears first in the prompt: "preview it, hey" gets the greeting.
    for (const Rule &rule : keywordRules()) {
        for (const QString &keyword : rule.keywords) {
            if (normalized.contains(keyword))
                return rule.reply;
        }
    }
    return noMatchReply;
}

} // namespace

BundledLLMService::BundledLLMService(QObject *parent)
    : QObject(parent)
{
}

QCoro::Task<> BundledLLMService::ensureLoaded()
{
    // Completes immediately; m_state stays Ready, so stateChanged is never emitted.
    co_return;
}

QString BundledLLMService::replyFor(const QString &prompt)
{
    // Uses no member state, so the reply depends only on the prompt: an empty normalised prompt
    // gives replyPrefix followed by emptyPromptReply.
    return replyPrefix + chooseReply(PromptNormalizer::normalized(prompt));
}

// Neither coroutine touches the service, so one outliving it is harmless.
QCoro::Task<QString> BundledLLMService::respond(QString prompt, std::optional<QString>)
{
    // The prompt is taken by value so the coroutine frame owns it; the unnamed system parameter is
    // ignored.
    co_return replyFor(prompt);
}

QCoro::AsyncGenerator<QString> BundledLLMService::stream(QString prompt, std::optional<QString>)
{
    // One co_yield, after which the generator ends, so consumers see exactly one chunk.
    co_yield replyFor(prompt);
}
