/*
 * Turns a run-time format number into a pointer to the matching readPixel or writePixel
 * instantiation, and flattens a descriptor into four 64-bit values.
 */
#include "native/pixel/PixelFormats.hpp"

namespace zid::pixel
{

ReadPixel pixelReader(uint32_t format) noexcept
{
    return withFormat(format, [](auto f) -> ReadPixel { return &readPixel<decltype(f)::value>; });
}

WritePixel pixelWriter(uint32_t format) noexcept
{
    return withFormat(format, [](auto f) -> WritePixel { return &writePixel<decltype(f)::value>; });
}

void fillOutRecord(int64_t* out, const Descriptor* d) noexcept
{
    // Going through intptr_t lets descriptorAt reverse the conversion whatever the pointer width.
    out[0] = static_cast<int64_t>(reinterpret_cast<intptr_t>(d));
    // Widened from unsigned, so even 0x80000000 stays positive.
    out[1] = static_cast<int64_t>(d->width);
    out[2] = static_cast<int64_t>(d->height);
    out[3] = static_cast<int64_t>(d->format);
}

} // namespace zid::pixel
