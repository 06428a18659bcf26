/*
 * Checks how a list of pixmaps becomes the raw RGBA images of a window's icons: which are passed
 * on in place and which through converted copies, what bytes the copies hold, and that a null
 * entry throws.
 */
#include "backends/desktop/DesktopWindowIcons.hpp"

#include "utils/NativeOps.hpp"

#include <cstring>
#include <vector>

#include <gtest/gtest.h>

namespace zid
{
namespace
{

using Bytes = std::vector<uint8_t>;

Bytes imageBytes(const DesktopWindowIcons::Image& image)
{
    // Four bytes a pixel, so a 1×1 image gives 4 bytes. The pixels are copied out, so the result
    // no longer depends on the image's memory.
    return Bytes(image.pixels,
                 image.pixels + static_cast<size_t>(image.width) * static_cast<size_t>(image.height) * 4);
}

TEST(DesktopWindowIcons, imagesKeepTheOrderAndConvertOtherFormatsToRgba8888)
{
    NativeOps::bindStatic();
    Pixmap large(4, 2, Pixmap::Format::RGBA8888);
    large.setColor(1, 0, 0, 0.5f);
    large.fill();
    Pixmap medium(2, 2, Pixmap::Format::RGB888);
    medium.setColor(0, 1, 0, 1);
    medium.fill();
    Pixmap small(1, 1, Pixmap::Format::Alpha);
    // 0.25 × 255 is 63.75, expected below as 63. The black is not kept: this format holds alpha
    // alone, and its copy comes out white.
    small.setColor(0, 0, 0, 0.25f);
    small.fill();
    const std::vector<const Pixmap*> pixmaps{&large, &medium, &small};

    const DesktopWindowIcons::Images prepared = DesktopWindowIcons::prepareImages(pixmaps);

    ASSERT_EQ(prepared.images.size(), 3u);
    EXPECT_EQ(prepared.copies.size(), 2u);
    EXPECT_EQ(prepared.images[0].width, 4);
    EXPECT_EQ(prepared.images[0].height, 2);
    EXPECT_EQ(prepared.images[1].width, 2);
    EXPECT_EQ(prepared.images[2].width, 1);
    // An RGBA8888 icon is handed over as it is; the others through converted copies.
    EXPECT_EQ(static_cast<void*>(prepared.images[0].pixels), large.getPixels()->address());
    EXPECT_NE(static_cast<void*>(prepared.images[1].pixels), medium.getPixels()->address());
    for (size_t i = 0; i < 4; ++i)
    {
        EXPECT_EQ(imageBytes(prepared.images[1]).at(i * 4 + 1), 255);
        EXPECT_EQ(imageBytes(prepared.images[1]).at(i * 4 + 3), 255);
    }
    // Copies are made with blending off: the alpha is the source's, not blended onto transparency.
    EXPECT_EQ(imageBytes(prepared.images[2]), (Bytes{255, 255, 255, 63}));
    // The sources stay the caller's. The first image points into `large`, so disposing it here
    // would leave that pointer dangling.
    EXPECT_FALSE(large.isDisposed());
    EXPECT_FALSE(medium.isDisposed());
    EXPECT_FALSE(small.isDisposed());
}

TEST(DesktopWindowIcons, missingPixmapIsRefused)
{
    // One null element, not an empty list.
    const std::vector<const Pixmap*> pixmaps{nullptr};
    EXPECT_THROW(DesktopWindowIcons::prepareImages(pixmaps), ArgumentError);
}

} // namespace
} // namespace zid
