#pragma once

#include "ImageGenService.h"

#include <QString>
#include <QStringView>

#include <QCoro/QCoroTask>

#include <array>
#include <chrono>
#include <optional>

// The image studio's answers to the chat engine: a picture request in the
// user's words, an agent's "[[image: <prompt>]]" directive, and a PNG from the
// local image daemon saved among the user's downloads. install() hands them to
// ImageGenService, through which the engine calls them.
namespace ImageRequests {

// Lower case, searched in this order. A message asks for a picture when it
// holds a drawing phrase, or a noun and a verb; plain substrings, not words.
inline constexpr std::array<QStringView, 25> nouns{
    u"image",   u"picture",     u"pic",    u"photo",   u"logo",     u"poster",    u"illustration",
    u"drawing", u"painting",    u"artwork", u"wallpaper", u"icon",   u"mockup",    u"mock-up",
    u"banner",  u"portrait",    u"graphic", u"visual",  u"avatar",   u"thumbnail", u"comic",
    u"sticker", u"scene",       u"headshot", u"concept art"};

inline constexpr std::array<QStringView, 10> verbs{u"generate", u"create",  u"make",   u"design",
                                                   u"show me",  u"give me", u"imagine", u"render",
                                                   u"visualize", u"visualise"};

inline constexpr std::array<QStringView, 13> drawingPhrases{
    u"draw me ",   u"draw a ",   u"draw an ",   u"draw the ",   u"paint me ",
    u"paint a ",   u"paint an ", u"paint the ", u"sketch me ",  u"sketch a ",
    u"sketch an ", u"illustrate ", u"doodle "};

// Request wording dropped from the front of a message, one at a time, the
// scan starting over after each drop: the first entry that fits wins, so the
// longer of two overlapping entries comes first.
inline constexpr std::array<QStringView, 67> fillerPrefixes{
    u"can you ",      u"could you ",    u"would you ",   u"please ",       u"hey ",
    u"ok ",           u"okay ",         u"yo ",          u"draw me ",      u"draw a ",
    u"draw an ",      u"draw the ",     u"draw ",        u"paint me ",     u"paint a ",
    u"paint an ",     u"paint the ",    u"paint ",       u"sketch me ",    u"sketch a ",
    u"sketch an ",    u"sketch ",       u"illustrate ",  u"doodle ",       u"generate me ",
    u"generate a ",   u"generate an ",  u"generate the ", u"generate ",    u"create me ",
    u"create a ",     u"create an ",    u"create the ",  u"create ",       u"make me ",
    u"make a ",       u"make an ",      u"make the ",    u"make ",         u"design me ",
    u"design a ",     u"design an ",    u"design the ",  u"design ",       u"render me ",
    u"render a ",     u"render an ",    u"render ",      u"show me a ",    u"show me an ",
    u"show me the ",  u"show me ",      u"give me a ",   u"give me an ",   u"give me ",
    u"imagine ",      u"visualize ",    u"visualise ",   u"an image of ",  u"a image of ",
    u"image of ",     u"a picture of ", u"picture of ",  u"a photo of ",   u"photo of ",
    u"a pic of ",     u"pic of "};

// The daemon's answer may take this long: it renders the picture before it
// replies.
inline constexpr std::chrono::seconds requestTimeout{120};

// The subject of a picture request with its request wording removed, or the
// whole message (trimmed) when too little would be left; nothing when the
// message asks for no picture. Pure; any thread.
std::optional<QString> detectImageIntent(const QString &text);

// The text without its first complete directive (then trimmed) and that
// directive's prompt; the text unchanged and no prompt when there is no
// directive, and no prompt for a directive of blanks. Pure; any thread.
ImageGenService::Directive extractImageDirective(const QString &text);

// Asks the image daemon for a square picture of `prompt` and saves the PNG
// among the user's downloads: its absolute path, or nothing on any failure.
QCoro::Task<std::optional<QString>> generate(QString prompt,
                                             std::chrono::milliseconds timeout = requestTimeout);

// Makes these the functions every chat turn's image follow-up goes through.
void install();

} // namespace ImageRequests
