/*
 * Keeps GL copies of engine textures, keyed by the texture's address, with a weak reference and
 * the last uploaded version and size beside each. A bind finds or makes the entry, sends pixels
 * when version or size differ, and otherwise only refreshes the sampling. Asking for a framebuffer
 * goes through the same bind first, so the colour texture has storage before it is attached.
 * Reading back goes the other way and then records the new version, which keeps the copy from
 * being uploaded again. The calls need a current GL context, the destructor included.
 */
#include "platform/gl/gl_texture_cache.h"

#include "engine/render/render_texture.h"
#include "engine/render/texture2d.h"
#include "platform/gl/gl_api.h"
#include "platform/gl/gl_error.h"

namespace korvel {
namespace {

// Sets the parameters of whichever texture is bound to GL_TEXTURE_2D on the active unit, so the
// caller binds first. The minifying filter has to be one without mipmaps, because only level 0 is
// ever filled.
void applySampling(const Texture& texture) {
    const GLint filter = texture.filterMode == FilterMode::Point ? GL_NEAREST : GL_LINEAR;
    const GLint wrap = texture.wrapMode == WrapMode::Repeat ? GL_REPEAT : GL_CLAMP_TO_EDGE;
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, filter);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, filter);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, wrap);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, wrap);
}

// Pixels of either kind of texture; empty when it holds none.
const std::uint8_t* pixelsOf(const Texture& texture) {
    if (const auto* t2d = dynamic_cast<const Texture2D*>(&texture))
        return t2d->rawData().empty() ? nullptr : t2d->rawData().data();
    if (const auto* rt = dynamic_cast<const RenderTexture*>(&texture))
        return rt->rawData().empty() ? nullptr : rt->rawData().data();
    return nullptr;
}

}  // namespace

GlTextureCache::GlTextureCache() {
    const std::uint8_t pixel[4] = {255, 255, 255, 255};
    glGenTextures(1, &white_);
    glBindTexture(GL_TEXTURE_2D, white_);
    glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA8, 1, 1, 0, GL_RGBA, GL_UNSIGNED_BYTE, pixel);
    // GL's default minifying filter expects mipmaps; without this the one-level texture would be
    // incomplete.
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_NEAREST);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_NEAREST);
}

GlTextureCache::~GlTextureCache() {
    for (auto& [key, entry] : entries_)
        release(entry);
    glDeleteTextures(1, &white_);
}

// Finds or makes the entry; `texture` must not be null. A new entry has only a texture name, with
// size and version 0, which bind takes as a sign that nothing was uploaded. The returned reference
// stays good while other entries are added, but not once this one is erased.
GlTextureCache::Entry& GlTextureCache::entryFor(const std::shared_ptr<Texture>& texture) {
    auto it = entries_.find(texture.get());
    // The address may belong to a texture that died since; its entry is stale.
    if (it != entries_.end() && it->second.owner.lock() != texture) {
        release(it->second);
        ++counts_.frees;
        entries_.erase(it);
        it = entries_.end();
    }
    if (it == entries_.end()) {
        Entry entry;
        entry.owner = texture;
        glGenTextures(1, &entry.texture);
        ++counts_.live;
        it = entries_.emplace(texture.get(), entry).first;
    }
    return it->second;
}

// Null, dead and zero-sized textures stop here, so entryFor gets a real pointer and upload a
// positive size.
unsigned GlTextureCache::bind(const std::shared_ptr<Texture>& texture) {
    if (!texture || !texture->alive() || texture->width() <= 0 || texture->height() <= 0) {
        glBindTexture(GL_TEXTURE_2D, white_);
        return white_;
    }
    Entry& entry = entryFor(texture);
    glBindTexture(GL_TEXTURE_2D, entry.texture);
    // The size is compared as well as the version, since storage of another size cannot take the
    // new pixels. When both match, sampling is still set again, so that a changed filter or wrap
    // mode takes effect without an upload.
    if (entry.version == 0 || entry.version != texture->version() ||
        entry.width != texture->width() || entry.height != texture->height())
        upload(entry, *texture, entry.version == 0);
    else
        applySampling(*texture);
    return entry.texture;
}

void GlTextureCache::upload(Entry& entry, const Texture& texture, bool first) {
    const std::uint8_t* pixels = pixelsOf(texture);
    glPixelStorei(GL_UNPACK_ALIGNMENT, 1);
    // Storage is overwritten in place only when its size fits and there are pixels to send. A new
    // entry has width 0 and so always takes the other branch, which allocates; with null pixels
    // that leaves the contents undefined until something is drawn.
    if (entry.width == texture.width() && entry.height == texture.height() && pixels)
        glTexSubImage2D(GL_TEXTURE_2D, 0, 0, 0, entry.width, entry.height, GL_RGBA,
                        GL_UNSIGNED_BYTE, pixels);
    else
        glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA8, texture.width(), texture.height(), 0, GL_RGBA,
                     GL_UNSIGNED_BYTE, pixels);
    entry.width = texture.width();
    entry.height = texture.height();
    entry.version = texture.version();
    applySampling(texture);
    if (first)
        ++counts_.uploads;
    else
        ++counts_.updates;
}

unsigned GlTextureCache::framebuffer(const std::shared_ptr<RenderTexture>& target) {
    const std::shared_ptr<Texture> texture = target;
    // Must be worked out before bind, whose upload writes the new size into the entry and would
    // hide the change.
    const bool sizeChanged = [&] {
        auto it = entries_.find(texture.get());
        return it != entries_.end() &&
               (it->second.width != target->width() || it->second.height != target->height());
    }();
    bind(texture);
    Entry& entry = entryFor(texture);
    // This path leaves the framebuffer binding as it was, while the one below binds the
    // framebuffer, so a caller should bind the returned name itself.
    if (entry.framebuffer != 0 && !sizeChanged)
        return entry.framebuffer;
    if (entry.framebuffer == 0)
        glGenFramebuffers(1, &entry.framebuffer);
    glBindFramebuffer(GL_FRAMEBUFFER, entry.framebuffer);
    glFramebufferTexture2D(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_TEXTURE_2D, entry.texture, 0);
    if (entry.depth == 0)
        glGenRenderbuffers(1, &entry.depth);
    glBindRenderbuffer(GL_RENDERBUFFER, entry.depth);
    // Depth storage is made anew at the target's size, also when an existing framebuffer was
    // resized. It carries stencil bits too, which the UI masks need when drawing into a texture.
    glRenderbufferStorage(GL_RENDERBUFFER, GL_DEPTH24_STENCIL8, target->width(), target->height());
    glBindRenderbuffer(GL_RENDERBUFFER, 0);
    glFramebufferRenderbuffer(GL_FRAMEBUFFER, GL_DEPTH_STENCIL_ATTACHMENT, GL_RENDERBUFFER,
                              entry.depth);
    if (glCheckFramebufferStatus(GL_FRAMEBUFFER) != GL_FRAMEBUFFER_COMPLETE)
        throw GlError("render texture framebuffer incomplete");
    return entry.framebuffer;
}

// Does nothing for a target that never got a framebuffer. The pixel buffer must hold width *
// height * 4 bytes, as glReadPixels writes that much into it. GL_READ_FRAMEBUFFER stays bound to
// the target afterwards.
void GlTextureCache::readBack(const std::shared_ptr<RenderTexture>& target) {
    auto it = entries_.find(target.get());
    if (it == entries_.end() || it->second.framebuffer == 0)
        return;
    if (!target->isCreated())
        target->create();
    glBindFramebuffer(GL_READ_FRAMEBUFFER, it->second.framebuffer);
    glPixelStorei(GL_PACK_ALIGNMENT, 1);
    glReadPixels(0, 0, target->width(), target->height(), GL_RGBA, GL_UNSIGNED_BYTE,
                 target->rawData().data());
    // The order matters: marking the change first and then storing the resulting version makes the
    // next bind see the GL copy as current.
    target->markChanged();
    it->second.version = target->version();
}

void GlTextureCache::collect() {
    for (auto it = entries_.begin(); it != entries_.end();) {
        // The lock also holds the texture while alive() is asked; an expired owner and a destroyed
        // texture that is still held are both dropped.
        const auto owner = it->second.owner.lock();
        if (owner && owner->alive()) {
            ++it;
            continue;
        }
        release(it->second);
        ++counts_.frees;
        it = entries_.erase(it);
    }
}

// Deletes the GL objects and lowers the live count. Removing the entry from the map and counting
// the free are left to the caller.
void GlTextureCache::release(Entry& entry) {
    if (entry.framebuffer)
        glDeleteFramebuffers(1, &entry.framebuffer);
    if (entry.depth)
        glDeleteRenderbuffers(1, &entry.depth);
    glDeleteTextures(1, &entry.texture);
    --counts_.live;
}

}  // namespace korvel
