/*
 * Swaps the one owned texture: both resets call dispose on the outgoing texture before deleting
 * it, while drop deletes it without that call.
 */
#include "game/PictureTexture.hpp"

#include "graphics/Texture.hpp"

namespace skyloftball
{

void PictureTexture::Delete::operator()(zid::Texture* texture) const noexcept
{
    delete texture;
}

void PictureTexture::reset(std::unique_ptr<zid::Texture> next)
{
    if (held != nullptr && held.get() != next.get())
    {
        held->dispose();
    }
    held.reset(next.release());
}

void PictureTexture::reset()
{
    reset(nullptr);
}

void PictureTexture::drop() noexcept
{
    held.reset();
}

} // namespace skyloftball
