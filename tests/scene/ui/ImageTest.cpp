// Images without a GL context: the picture rectangle under each scaling and alignment, what a
// drawable swap invalidates, and the plain and transform draw paths.

#include "scene/ui/Image.hpp"

#include "scene/ui/Container.hpp"
#include "scene/ui/WidgetTestSupport.hpp"
#include "support/QuadRecordingBatch.hpp"
#include "utils/Align.hpp"
#include "utils/Errors.hpp"
#include "utils/Scaling.hpp"

#include <string>

#include <gtest/gtest.h>

namespace zid
{
namespace
{

using widgettest::NotingDrawable;
using widgettest::TurningDrawable;

class ImageTest : public widgettest::WidgetFixture
{
};

// The minimum size of the drawable serves as the image's first size and as its preferred size. The
// image's own minimum is 0, so a parent may make it smaller than its picture.
TEST_F(ImageTest, takesTheDrawablesMinimumSize)
{
    NotingDrawable picture(30.0f, 20.0f);
    Image image(&picture);
    EXPECT_FLOAT_EQ(image.getWidth(), 30.0f);
    EXPECT_FLOAT_EQ(image.getHeight(), 20.0f);
    EXPECT_FLOAT_EQ(image.getPrefWidth(), 30.0f);
    EXPECT_FLOAT_EQ(image.getPrefHeight(), 20.0f);
    EXPECT_FLOAT_EQ(image.getMinWidth(), 0.0f);
    EXPECT_FLOAT_EQ(image.getMinHeight(), 0.0f);

    Image empty;
    EXPECT_FLOAT_EQ(empty.getWidth(), 0.0f);
    testing::QuadRecordingBatch quads;
    // Even with a size of its own, an image without a drawable puts nothing into the batch.
    empty.setSize(10.0f, 10.0f);
    empty.draw(quads, 1.0f);
    EXPECT_TRUE(quads.quads.empty());
}

// The size of the image goes in, and the expected rectangle of the picture inside it comes out,
// measured from the image's own corner.
struct PlaceCase
{
    const char* name;
    const Scaling* scaling;
    int32_t align;
    float width, height;
    float imageX, imageY, imageWidth, imageHeight;
};

class ImagePlaceTest : public ImageTest, public ::testing::WithParamInterface<PlaceCase>
{
};

// Offsets are cut to whole numbers but sizes are not, which is why the sizes are compared with a
// tolerance.
TEST_P(ImagePlaceTest, placesThePictureOnWholeOffsets)
{
    const PlaceCase& c = GetParam();
    NotingDrawable picture(30.0f, 20.0f);
    Image image(&picture, *c.scaling, c.align);
    image.setSize(c.width, c.height);
    testing::QuadRecordingBatch quads;
    // Drawing lays the image out first, so no validate() is needed. The image stands at 0, 0, so
    // the x that the drawable notes equals the offset inside the image.
    image.draw(quads, 1.0f);
    EXPECT_FLOAT_EQ(image.getImageX(), c.imageX);
    EXPECT_FLOAT_EQ(image.getImageY(), c.imageY);
    EXPECT_NEAR(image.getImageWidth(), c.imageWidth, 0.01f);
    EXPECT_NEAR(image.getImageHeight(), c.imageHeight, 0.01f);
    ASSERT_EQ(picture.notes.size(), 1u);
    EXPECT_FLOAT_EQ(picture.notes[0].x, c.imageX);
    EXPECT_NEAR(picture.notes[0].width, c.imageWidth, 0.01f);
}

// Fitting 30 x 20 into 100 x 100 scales by 100 / 30, giving 100 x 66.67. The offset (100 - 66.67)
// / 2 = 16.67 is cut to 16. Unscaled in 25 x 25, the x offset is (25 - 30) / 2 = -2.5 and becomes
// -2, where flooring would give -3. Left wins over right, and top over bottom.
INSTANTIATE_TEST_SUITE_P(
    Image, ImagePlaceTest,
    ::testing::Values(
        PlaceCase{"fitCentred", &Scaling::fit, Align::center, 100, 100, 0, 16, 100, 66.67f},
        PlaceCase{"stretch", &Scaling::stretch, Align::center, 100, 100, 0, 0, 100, 100},
        PlaceCase{"noneCutTowardZero", &Scaling::none, Align::center, 25, 25, -2, 2, 30, 20},
        PlaceCase{"leftAndRightIsLeft", &Scaling::none, Align::left | Align::right, 50, 50, 0, 15, 30, 20},
        PlaceCase{"topAndBottomIsTop", &Scaling::none, Align::top | Align::bottom, 50, 50, 10, 30, 30, 20},
        PlaceCase{"bottomRight", &Scaling::none, Align::bottomRight, 50, 50, 20, 0, 30, 20}),
    [](const ::testing::TestParamInfo<PlaceCase>& param) { return param.param.name; });

// What counts is the preferred size, not which drawable it is: another 30 x 20 picture leaves
// image and parent unmarked. A wider one marks the parent, and so does removing the drawable,
// which drops the preferred size to 0.
TEST_F(ImageTest, aSwapOfEqualSizeInvalidatesNothing)
{
    NotingDrawable first(30.0f, 20.0f);
    NotingDrawable same(30.0f, 20.0f);
    NotingDrawable larger(40.0f, 20.0f);
    Image image(&first);
    Container parent;
    parent.setActor(&image);
    // Both start with a finished layout. New nodes are marked already, and the checks below could
    // not tell such a mark from a fresh one.
    parent.validate();
    image.validate();

    image.setDrawable(&same);
    EXPECT_FALSE(image.needsLayout());
    EXPECT_FALSE(parent.needsLayout());
    image.setDrawable(&same);
    EXPECT_FALSE(image.needsLayout());

    image.setDrawable(&larger);
    EXPECT_TRUE(parent.needsLayout());
    parent.validate();
    image.validate();
    image.setDrawable(nullptr);
    EXPECT_TRUE(parent.needsLayout());
}

// Alignment and scaling move the picture inside the image and leave its preferred size alone, so
// the parent has nothing to lay out again.
TEST_F(ImageTest, scalingAndAlignInvalidateOnlyTheImage)
{
    NotingDrawable picture(30.0f, 20.0f);
    Image image(&picture);
    Container parent;
    parent.setActor(&image);
    parent.validate();
    image.validate();
    image.setAlign(Align::left);
    image.setScaling(&Scaling::fit);
    EXPECT_TRUE(image.needsLayout());
    EXPECT_FALSE(parent.needsLayout());
    try
    {
        image.setScaling(nullptr);
        // Reached only if nothing was thrown; it ends the test as failed.
        FAIL();
    }
    catch (const ArgumentError& e)
    {
        EXPECT_STREQ(e.what(), "scaling cannot be null.");
    }
}

// The picture, 30 x 20 centred in 50 x 40, lies at 10, 10 in the image. The drawable gets the
// origin measured from the picture's corner: 25 - 10 = 15 and 20 - 10 = 10. Its width stays 30,
// because the scale is handed over separately.
TEST_F(ImageTest, aScaledTransformDrawableTurnsAboutTheOrigin)
{
    TurningDrawable picture(30.0f, 20.0f);
    Image image(&picture, Scaling::none, Align::center);
    image.setBounds(5.0f, 6.0f, 50.0f, 40.0f);
    image.setOrigin(25.0f, 20.0f);
    image.setScale(2.0f);
    testing::QuadRecordingBatch quads;
    image.draw(quads, 1.0f);
    ASSERT_EQ(picture.notes.size(), 1u);
    const widgettest::DrawNote& n = picture.notes[0];
    EXPECT_TRUE(n.transformed);
    EXPECT_FLOAT_EQ(n.x, 5.0f + 10.0f);
    EXPECT_FLOAT_EQ(n.y, 6.0f + 10.0f);
    EXPECT_FLOAT_EQ(n.originX, 15.0f);
    EXPECT_FLOAT_EQ(n.originY, 10.0f);
    EXPECT_FLOAT_EQ(n.width, 30.0f);
    EXPECT_FLOAT_EQ(n.scaleX, 2.0f);

    // With scale 1 and rotation 0 the same drawable is drawn the plain way.
    image.setScale(1.0f);
    image.setRotation(0.0f);
    image.draw(quads, 1.0f);
    ASSERT_EQ(picture.notes.size(), 2u);
    EXPECT_FALSE(picture.notes[1].transformed);

    // A rotation alone, at scale 1, is enough to choose the transform path again.
    image.setRotation(90.0f);
    image.draw(quads, 1.0f);
    EXPECT_TRUE(picture.notes[2].transformed);
}

// A drawable that cannot transform gets the scale multiplied into its size, 30 * 2 = 60 by 20 * 2
// = 40, while its corner stays at 5. The image's alpha is multiplied by that of the parent, 0.5 *
// 0.5 = 0.25.
TEST_F(ImageTest, aPlainDrawableScalesFromThePicturesCorner)
{
    NotingDrawable picture(30.0f, 20.0f);
    Image image(&picture, Scaling::none, Align::bottomLeft);
    image.setBounds(5.0f, 6.0f, 30.0f, 20.0f);
    image.setScale(2.0f);
    image.setColor(1.0f, 0.5f, 0.5f, 0.5f);
    testing::QuadRecordingBatch quads;
    image.draw(quads, 0.5f);
    ASSERT_EQ(picture.notes.size(), 1u);
    EXPECT_FALSE(picture.notes[0].transformed);
    EXPECT_FLOAT_EQ(picture.notes[0].x, 5.0f);
    EXPECT_FLOAT_EQ(picture.notes[0].width, 60.0f);
    EXPECT_FLOAT_EQ(picture.notes[0].height, 40.0f);
    EXPECT_EQ(picture.notes[0].color, Color(1.0f, 0.5f, 0.5f, 0.25f));
}

// The text names the drawable, not the image, and is still defined when there is none.
TEST_F(ImageTest, textForm)
{
    NotingDrawable picture(1.0f, 1.0f);
    picture.setName(std::u16string(u"star"));
    Image image(&picture);
    EXPECT_EQ(image.toString(), u"Image: star");
    image.setDrawable(nullptr);
    EXPECT_EQ(image.toString(), u"Image: null");
}

} // namespace
} // namespace zid
