/*
 * Computes fixed positions for the hardware diagram from the canvas size. The cloud node is
 * centred near the top, and four machine nodes are spread evenly between the left and right
 * margins along the bottom. The studio node's centre and rectangle sit just below mid-height.
 * Lookups fold every cloud host onto the single cloud node.
 */
#include "DiagramLayout.h"

#include "Fleet/HardwareProfiler.h"
#include "Fleet/MemoryBudgetService.h"

#include <algorithm>

namespace {

QString cutCaption(const QString &caption)
{
    // For example, a 30-character caption becomes its first 27 characters plus "…", 28 in all.
    if (caption.size() <= DiagramLayout::subLabelLimit)
        return caption;
    return caption.left(DiagramLayout::subLabelLimit - 1) + QStringLiteral("…");
}

} // namespace

DiagramLayout::DiagramLayout(QSizeF canvas, const QString &machineCaption) : size(canvas)
{
    // Negative sizes are clamped to zero before any position is derived.
    const double w = std::max(canvas.width(), 0.0);
    const double h = std::max(canvas.height(), 0.0);
    // The margins are 18% of the width but at least 76. For example, at width 400: left = max(72,
    // 76) = 76, right = min(328, 324) = 324, third ≈ 82.7, so the bottom nodes sit at 76, 158.7,
    // 241.3 and 324.
    const double left = std::max(0.18 * w, 76.0);
    const double right = std::min(0.82 * w, w - 76);
    // A bottom node's name, memory bar, captions and chips reach 78 below its
    // centre, and the legend's line sits on h - 10: leaving 100 keeps the
    // chips clear of the legend at the view's 320 and at every taller height.
    const double bottom = std::min(0.84 * h, h - 100);
    const double third = (right - left) / 3;
    hosts = {
        {LLMHost::anthropic, QStringLiteral("Cloud"), QStringLiteral("Anthropic · OpenAI · Google · Ollama Turbo"),
         QStringLiteral("☁"), QColor::fromRgbF(0.59f, 0.39f, 0.93f), {0.5 * w, std::max(0.14 * h, 36.0)}},
        {LLMHost::mac, HardwareProfiler::thisMachineName, cutCaption(machineCaption), QStringLiteral("M"),
         QColor::fromRgbF(0.18f, 0.71f, 0.55f), {left, bottom}},
        {LLMHost::ollamaDera2, QStringLiteral("Dera2"), HardwareProfiler::dera2Caption, QStringLiteral("2"),
         QColor::fromRgbF(0.20f, 0.80f, 0.50f), {left + third, bottom}},
        {LLMHost::ollamaLocal, QStringLiteral("Zode1"), HardwareProfiler::zode1Caption, QStringLiteral("1"),
         QColor::fromRgbF(0.024f, 0.714f, 0.831f), {left + 2 * third, bottom}},
        {LLMHost::ollamaPeer3, QStringLiteral("Peer3"), HardwareProfiler::peer3Caption, QStringLiteral("3"),
         QColor::fromRgbF(0.95f, 0.66f, 0.21f), {right, bottom}},
    };
    dazerorCenter = {0.5 * w, 0.52 * h};
    dazerorRect = {0.5 * w - centreWidth / 2, 0.52 * h - centreHeight / 2, centreWidth, centreHeight};
}

std::optional<HostNode> DiagramLayout::hostFor(LLMHost host) const
{
    const LLMHost wanted = MemoryBudgetService::isCloudHost(host) ? LLMHost::anthropic : host;
    const auto node = std::find_if(hosts.cbegin(), hosts.cend(), [&](const HostNode &n) { return n.host == wanted; });
    if (node == hosts.cend())
        return std::nullopt;
    return *node;
}
