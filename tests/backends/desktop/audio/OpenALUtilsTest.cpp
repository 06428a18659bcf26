/*
 * Checks how a channel count and a bit depth together select an OpenAL buffer format, and which
 * pairs are refused. One parameterised test serves both outcomes: a row without a message expects
 * the format, and a row with one expects an exception carrying exactly that text. The table at the
 * end feeds the rows in, so a new combination needs only a new row.
 */
#include "backends/desktop/audio/OpenALUtils.hpp"

#include "utils/Errors.hpp"

#include <AL/al.h>
#include <AL/alext.h>
#include <gtest/gtest.h>

namespace zid
{
namespace
{

struct FormatCase
{
    // Becomes the last part of the test's name, so it must be unique within the table and use only
    // letters, digits and underscores.
    const char* name;
    int32_t channels;
    int32_t bits;
    // Compared only when message is null; the refusal rows put 0 here.
    int32_t format;
    const char* message;
};

class DetermineFormat : public ::testing::TestWithParam<FormatCase>
{
};

TEST_P(DetermineFormat, mapsOrRefuses)
{
    const FormatCase& c = GetParam();
    if (c.message == nullptr)
    {
        EXPECT_EQ(OpenALUtils::determineFormat(c.channels, c.bits), c.format);
        return;
    }
    try
    {
        OpenALUtils::determineFormat(c.channels, c.bits);
        // FAIL records the failure and returns from the test; it does not throw, so the catch
        // below never sees it.
        FAIL() << "no error";
    }
    catch (const ZidRuntimeException& error)
    {
        EXPECT_EQ(std::string(error.what()), c.message);
    }
}

constexpr const char* CHANNELS =
    "Audio: Invalid number of channels. Must be mono, stereo, quad, 5.1, 6.1 or 7.1.";
constexpr const char* DEPTH = "Audio: Bit depth must be 8, 16, 32 or 64.";
// Four or more channels have their own text because 64 bits is accepted for mono and stereo only:
// 2 with 64 maps to a format, 6 with 64 is refused.
constexpr const char* DEPTH_MULTI = "Audio: Bit depth must be 8, 16 or 32 when 4+ channels are present.";

// The row "five" is wrong in both values, 5 channels and 99 bits, and expects the channel message,
// which fixes the order of the two checks.
INSTANTIATE_TEST_SUITE_P(
    OpenALUtils, DetermineFormat,
    ::testing::Values(FormatCase{"mono8", 1, 8, AL_FORMAT_MONO8, nullptr},
                      FormatCase{"mono16", 1, 16, AL_FORMAT_MONO16, nullptr},
                      FormatCase{"mono32", 1, 32, AL_FORMAT_MONO_FLOAT32, nullptr},
                      FormatCase{"mono64", 1, 64, AL_FORMAT_MONO_DOUBLE_EXT, nullptr},
                      FormatCase{"stereo8", 2, 8, AL_FORMAT_STEREO8, nullptr},
                      FormatCase{"stereo16", 2, 16, AL_FORMAT_STEREO16, nullptr},
                      FormatCase{"stereo32", 2, 32, AL_FORMAT_STEREO_FLOAT32, nullptr},
                      FormatCase{"stereo64", 2, 64, AL_FORMAT_STEREO_DOUBLE_EXT, nullptr},
                      FormatCase{"quad8", 4, 8, AL_FORMAT_QUAD8, nullptr},
                      FormatCase{"quad32", 4, 32, AL_FORMAT_QUAD32, nullptr},
                      FormatCase{"surround51_16", 6, 16, AL_FORMAT_51CHN16, nullptr},
                      FormatCase{"surround61_8", 7, 8, AL_FORMAT_61CHN8, nullptr},
                      FormatCase{"surround71_32", 8, 32, AL_FORMAT_71CHN32, nullptr},
                      FormatCase{"three", 3, 16, 0, CHANNELS}, FormatCase{"none", 0, 16, 0, CHANNELS},
                      FormatCase{"negative", -1, 16, 0, CHANNELS}, FormatCase{"five", 5, 99, 0, CHANNELS},
                      FormatCase{"nine", 9, 16, 0, CHANNELS}, FormatCase{"mono24", 1, 24, 0, DEPTH},
                      FormatCase{"stereo0", 2, 0, 0, DEPTH},
                      FormatCase{"surround51_64", 6, 64, 0, DEPTH_MULTI},
                      FormatCase{"quad24", 4, 24, 0, DEPTH_MULTI}),
    [](const ::testing::TestParamInfo<FormatCase>& param) { return std::string(param.param.name); });

} // namespace
} // namespace zid
