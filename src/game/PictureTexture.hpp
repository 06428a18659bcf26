#pragma once

// A player's picture on the field: one texture or none, owned. Every assignment releases the
// texture it replaces, so a picture chosen, set up or shown again never leaks its GL object.
// Readers use it as the texture pointer it holds (null for none). Main thread only, with the GL
// context current for reset and assignment; drop() makes no GL call.

#include "graphics/Texture.hpp"

#include <cstddef>
#include <memory>
#include <utility>

namespace skyloftball
{

class PictureTexture
{
public:
    PictureTexture() = default;
    ~PictureTexture() = default;
    PictureTexture(const PictureTexture&) = delete;
    PictureTexture& operator=(const PictureTexture&) = delete;

    // Holds `next` (none for null); the replaced texture is disposed first.
    void reset(std::unique_ptr<zid::Texture> next = nullptr)
    {
        if (held != nullptr && held != next)
        {
            held->dispose();
        }
        held = std::move(next);
    }
    // No picture: the held one is disposed.
    PictureTexture& operator=(std::nullptr_t)
    {
        reset();
        return *this;
    }
    // Lets go of the texture without a GL call (the game's end, where the context may be gone).
    void drop() noexcept { held.reset(); }

    zid::Texture* get() const noexcept { return held.get(); }
    zid::Texture* operator->() const noexcept { return held.get(); }
    operator zid::Texture*() const noexcept { return held.get(); }

private:
    std::unique_ptr<zid::Texture> held;
};

} // namespace skyloftball
