/*
 * Draws a small text panel of live figures over the finished picture. frameTook feeds a smoothed
 * frame time that drawOnScreen later prints, together with figures it reads afresh from the
 * world's services, the scene and the renderer. Drawing goes in two passes, a translucent box and
 * then the text, which share the same vertex and index buffers.
 */
#include "app/stats_overlay.h"

#include <cstdio>
#include <string>

#include "ar/content_manager2.h"
#include "engine/core/world.h"
#include "engine/render/material.h"
#include "engine/render/texture2d.h"
#include "engine/ui/utf8.h"
#include "platform/ar_platform.h"
#include "platform/curl/curl_http_client.h"
#include "platform/gl/freetype_font.h"
#include "platform/gl/gl_text.h"
#include "platform/http_client.h"

namespace korvel {

// The box colour is black at 60% opacity, so the scene stays visible behind the text.
StatsOverlay::StatsOverlay(std::shared_ptr<FreeTypeFont> font)
    : font_(std::move(font)),
      background_(std::make_shared<Material>("UI/Default")),
      text_(std::make_shared<Material>("GUI/Text Shader")) {
    background_->setColor(Color(0, 0, 0, 0.6f));
}

// Zero means no sample yet, so the first value is taken whole instead of creeping up from 0. After
// 0.016 s, a frame of 0.026 s moves the average to 0.017 s.
void StatsOverlay::frameTook(double seconds) {
    // A short running average, so that the figure can be read.
    smoothedFrame_ = smoothedFrame_ == 0.0 ? seconds : smoothedFrame_ * 0.9 + seconds * 0.1;
}

void StatsOverlay::drawOnScreen(GlRenderer& renderer, World& world, int width, int height) {
    if (!visible)
        return;
    std::vector<std::string> lines;
    char text[128];
    std::snprintf(text, sizeof text, "frame %.1f ms (%.0f fps)", smoothedFrame_ * 1000.0,
                  smoothedFrame_ > 0 ? 1.0 / smoothedFrame_ : 0.0);
    lines.emplace_back(text);
    // Without an AR platform the tracking line is left out. The box height follows from the number
    // of lines, so it shrinks to match.
    if (const ArPlatform* ar = world.service<ArPlatform>())
        lines.push_back(std::string("tracking ") + (ar->isTracking() ? "found " : "lost ") +
                        (ar->trackedTarget().empty() ? "-" : ar->trackedTarget()));
    const auto* manager = world.sceneRoot().getComponentInChildren<ContentManager2>(true);
    lines.push_back("marker " + (manager && manager->mIsShowingMarkerData ? manager->currentMarker
                                                                          : std::string("none")));
    // Adds work still queued for the main thread to the transfers in progress. An HTTP client of
    // another kind fails the cast and adds nothing.
    std::size_t requests = world.mainThreadQueue().pending();
    if (const auto* curl = dynamic_cast<const CurlHttpClient*>(world.service<HttpClient>()))
        requests += curl->activeTransfers();
    std::snprintf(text, sizeof text, "requests %zu, textures %zu, uploads %zu", requests,
                  renderer.textures().counts().live,
                  renderer.textures().counts().uploads + renderer.textures().counts().updates);
    lines.emplace_back(text);

    constexpr int kPixels = 16;
    const float lineStep = font_->lineHeight(kPixels);
    const float boxHeight = lineStep * static_cast<float>(lines.size()) + 8.0f;
    // One unit is one pixel with y growing upwards from the bottom edge, which is why the box and
    // the first baseline are measured down from height.
    renderer.setViewProjection(
        Matrix4x4::identity(),
        Matrix4x4::Ortho(0, static_cast<float>(width), 0, static_cast<float>(height), -1, 1));
    vertices_.clear();
    indices_.clear();
    appendQuad(vertices_, indices_, Rect(0, static_cast<float>(height) - boxHeight, 360, boxHeight),
               Rect(0, 0, 1, 1), Color::white());
    renderer.drawTriangles(vertices_, indices_, *background_, Matrix4x4::identity());
    // The box has been drawn, so the buffers are emptied for the text; otherwise the box would be
    // drawn again with the text material.
    vertices_.clear();
    indices_.clear();
    // The 4 pixels are the top half of the 8 pixels of padding in boxHeight.
    float baseline = static_cast<float>(height) - 4.0f - font_->ascent(kPixels);
    for (const std::string& line : lines) {
        appendTextLine(*font_, vertices_, indices_, {6.0f, baseline}, utf8::decode(line), kPixels,
                       1.0f, Color(1.0f, 1.0f, 0.6f));
        baseline -= lineStep;
    }
    renderer.drawTriangles(vertices_, indices_, *text_, Matrix4x4::identity(), font_->atlas());
}

}  // namespace korvel
