#pragma once

// A player's picture on the field: one texture or none, owned. Every assignment releases the
// texture it replaces, so a picture chosen, set up or shown again never leaks its GL object.
// Readers use it as the texture pointer it holds (null for none). Main thread only, with the GL
// context current for reset and assignment; drop() makes no GL call. The texture type is only
// declared here, so the game's header stays clear of the GL headers.

#include <cstddef>
#include <memory>

namespace zid
{
class Texture;
} // namespace zid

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
    void reset(std::unique_ptr<zid::Texture> next);
    // No picture: the held one is disposed.
    void reset();
    PictureTexture& operator=(std::nullptr_t)
    {
        reset();
        return *this;
    }
    // Lets go of the texture without a GL call (the game's end, where the context may be gone).
    void drop() noexcept;

    zid::Texture* get() const noexcept { return held.get(); }
    zid::Texture* operator->() const noexcept { return held.get(); }
    operator zid::Texture*() const noexcept { return held.get(); }

private:
    // Deletes the texture where its type is complete (PictureTexture.cpp).
    struct Delete
    {
        void operator()(zid::Texture* texture) const noexcept;
    };
    std::unique_ptr<zid::Texture, Delete> held;
};

} // namespace skyloftball
