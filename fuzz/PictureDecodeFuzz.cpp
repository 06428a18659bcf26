// Feeds arbitrary bytes to the picture store's decode: only its PictureError may escape, and a
// decoded picture lies within the caps (at most 1024 by 1024, from at most 2 MiB of bytes).

#include "game/PictureStore.hpp"
#include "utils/NativeOps.hpp"

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <span>

namespace
{

void check(bool condition)
{
    if (!condition)
    {
        std::abort();
    }
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    static const bool bound = (zid::NativeOps::bindStatic(), true);
    (void)bound;
    using skyloftball::PictureStore;
    try
    {
        zid::Pixmap picture = PictureStore::decode(std::span<const uint8_t>(data, size));
        check(size <= PictureStore::MAX_BYTES);
        check(picture.getWidth() > 0 && picture.getWidth() <= PictureStore::MAX_SIDE);
        check(picture.getHeight() > 0 && picture.getHeight() <= PictureStore::MAX_SIDE);
        picture.dispose();
    }
    catch (const skyloftball::PictureError&)
    {
    }
    return 0;
}
