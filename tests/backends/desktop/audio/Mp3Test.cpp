/*
 * Checks MP3 decoding by encoding tones, writing them to a temporary directory and loading them as
 * sounds and music on the loopback service. The first tests look at what reaches the OpenAL
 * buffers and the mix and at the size of single refills; the next ones use files that are without
 * frames, wrongly tagged or missing. The last two leave the service out and hand samples straight
 * to the buffer that converts decoded frames to the output's channel count.
 */
#include "backends/desktop/audio/Mp3.hpp"

#include "AudioFixtures.hpp"
#include "support/HeapWatch.hpp"
#include "utils/Errors.hpp"
#include "utils/Text.hpp"

#include <AL/al.h>
#include <gtest/gtest.h>

namespace zid
{
namespace
{

using namespace audiotest;

// Makes the decoder's read and reset callable, so that a test can pull refills itself without
// playing anything.
class OpenMp3Music : public Mp3::Music
{
public:
    using Mp3::Music::Music;
    using Mp3::Music::read;
    using Mp3::Music::reset;
};

class Mp3AudioTest : public LoopbackAudioTest
{
};

TEST_F(Mp3AudioTest, aSingleChannelStreamIsMonoAndEveryOtherStereo)
{
    struct Case
    {
        int channels;
        int rate;
        ALenum format;
    };
    for (const Case c : {Case{1, 22050, AL_FORMAT_MONO16}, Case{2, 44100, AL_FORMAT_STEREO16}})
    {
        // Passing the rate as the frame count makes each tone one second long.
        const DesktopFileHandle file =
            files.write("tone" + std::to_string(c.channels) + ".mp3", mp3File(c.channels, c.rate, c.rate));
        auto sound = audio->newSound(file);
        const int32_t buffer = dynamic_cast<OpenALSound&>(*sound).getBufferID();
        EXPECT_EQ(bufferInt(buffer, AL_CHANNELS), c.channels);
        EXPECT_EQ(bufferInt(buffer, AL_FREQUENCY), c.rate);
        // One second, plus the encoder's delay and padding of a few frames.
        EXPECT_GE(bufferInt(buffer, AL_SIZE), c.rate * c.channels * 2);
        // For mono the size lies between 44100 and (22050 + 4608) x 2 = 53316 bytes, for stereo
        // between 176400 and 194832.
        EXPECT_LE(bufferInt(buffer, AL_SIZE), (c.rate + 4 * 1152) * c.channels * 2);
        sound->play();
        EXPECT_GT(peak(loopback.render(4000)), 1000);
        sound->dispose();

        auto music = audio->newMusic(file);
        EXPECT_EQ(dynamic_cast<OpenALMusic&>(*music).getFormat(), c.format);
        EXPECT_EQ(dynamic_cast<OpenALMusic&>(*music).getRate(), c.rate);
        music->dispose();
    }
}

TEST_F(Mp3AudioTest, musicRefillsWithWholeFramesAndRestartsAfterAReset)
{
    const DesktopFileHandle file = files.write("tone.mp3", mp3File(2, 44100, 3 * 44100));
    OpenMp3Music music(*audio, file);
    std::vector<uint8_t> buffer(OpenALMusic::bufferSize);
    std::vector<int32_t> counts;
    int32_t count = 0;
    std::vector<uint8_t> first;
    // Reads to the end and keeps the first refill, which is compared with the one after the reset.
    while ((count = music.read(buffer)) > 0)
    {
        if (counts.empty())
        {
            first.assign(buffer.begin(), buffer.begin() + count);
        }
        counts.push_back(count);
    }
    ASSERT_GT(counts.size(), 2u);
    // The last refill is left out, since the stream may end before the buffer is full. A whole
    // frame is 1152 x 2 channels x 2 bytes = 4608 bytes: a buffer of 40960 would take 8 of them,
    // 36864 bytes, as a ninth would need 41472.
    for (size_t i = 0; i + 1 < counts.size(); i++)
    {
        // Frames of 1152 stereo samples: a refill stops once another frame might not fit.
        EXPECT_EQ(counts[i] % 4608, 0);
        EXPECT_GT(counts[i], OpenALMusic::bufferSize - 4608);
        EXPECT_LE(counts[i], OpenALMusic::bufferSize);
    }
    // The end is lasting: another read still gives 0 until reset starts the stream over.
    EXPECT_EQ(music.read(buffer), 0);
    music.reset();
    ASSERT_EQ(music.read(buffer), counts[0]);
    EXPECT_TRUE(std::equal(first.begin(), first.end(), buffer.begin()));
    music.dispose();
}

TEST_F(Mp3AudioTest, aFileWithoutFramesFailsAsSoundAndAsMusic)
{
    // An MPEG frame begins with eleven set bits, and a run of 'x' (0x78) holds no such pattern.
    const DesktopFileHandle file = files.write("empty.mp3", std::vector<uint8_t>(3000, 'x'));
    try
    {
        audio->newMusic(file);
        // ADD_FAILURE does not leave the test, so the sound is still tried when the music raised
        // no error.
        ADD_FAILURE() << "no error";
    }
    catch (const ZidRuntimeException& error)
    {
        EXPECT_EQ(std::string(error.what()),
                  "Error creating music Mp3::Music for file: " + toUtf8(file.path()));
        // The outer message names the kind and the file; the reason is in the cause and differs
        // between music and sound.
        EXPECT_EQ(causeMessage(error), "Empty MP3");
    }
    try
    {
        audio->newSound(file);
        ADD_FAILURE() << "no error";
    }
    catch (const ZidRuntimeException& error)
    {
        EXPECT_EQ(std::string(error.what()),
                  "Error creating sound Mp3::Sound for file: " + toUtf8(file.path()));
        EXPECT_EQ(causeMessage(error), "Error reading audio data.");
    }
}

// The tag's size is four bytes of seven bits each: 0x7F7F7F7F claims 256 MiB less one byte.
std::vector<uint8_t> withTagClaiming256MiB(const std::vector<uint8_t>& mp3)
{
    // An ID3 header of ten bytes: the mark, version 4.0, no flags and the size. Just 100 zeros and
    // a short MP3 follow, far less than the size claims.
    std::vector<uint8_t> file{'I', 'D', '3', 4, 0, 0, 0x7F, 0x7F, 0x7F, 0x7F};
    file.insert(file.end(), 100, 0);
    file.insert(file.end(), mp3.begin(), mp3.end());
    return file;
}

TEST_F(Mp3AudioTest, aTagClaimingMoreThanTheFileIsNotAllocated)
{
    if (!testing::HeapWatch::available())
    {
        GTEST_SKIP() << "the sanitizers keep their own allocator";
    }
    const DesktopFileHandle file = files.write("tagged.mp3", withTagClaiming256MiB(mp3File(1, 22050, 2205)));
    // Made after the file has been encoded and written, so the fixtures' own allocations are not
    // counted.
    const testing::HeapWatch watch;
    try
    {
        audio->newSound(file)->dispose();
    }
    catch (const ZidRuntimeException&)
    {
        // Whether the frames after the tag are found does not matter here, only what was asked for.
    }
    // 16 MiB leaves room for ordinary decoding buffers and is still a sixteenth of what the tag
    // claims.
    EXPECT_LT(watch.largestRequest(), size_t{16} << 20);
}

TEST_F(Mp3AudioTest, aMissingFileFailsThePreload)
{
    try
    {
        audio->newMusic(files.handle("missing.mp3"));
        ADD_FAILURE() << "no error";
    }
    catch (const ZidRuntimeException& error)
    {
        EXPECT_EQ(causeMessage(error), "Error while preloading MP3");
    }
}

TEST(MpegOutputBuffer, convertsFramesToItsChannelCount)
{
    // Two stereo frames. Mixed to mono they become (100 + 300) / 2 = 200 and (-100 - 301) / 2 =
    // -200.5, which is cut towards zero to -200.
    const std::vector<int16_t> stereo = {100, 300, -100, -301};
    detail::MpegOutputBuffer mono(1);
    mono.append(reinterpret_cast<const uint8_t*>(stereo.data()), 8, 2);
    // reset returns the number of bytes gathered and starts the count anew; the bytes can still be
    // read through getBuffer afterwards.
    ASSERT_EQ(mono.reset(), 4);
    std::vector<int16_t> mixed(2);
    std::memcpy(mixed.data(), mono.getBuffer(), 4);
    EXPECT_EQ(mixed, (std::vector<int16_t>{200, -200}));

    const std::vector<int16_t> single = {7, -8};
    detail::MpegOutputBuffer twice(2);
    // The other way round, a mono sample is written to both channels, so 4 bytes become 8.
    twice.append(reinterpret_cast<const uint8_t*>(single.data()), 4, 1);
    ASSERT_EQ(twice.reset(), 8);
    std::vector<int16_t> doubled(4);
    std::memcpy(doubled.data(), twice.getBuffer(), 8);
    EXPECT_EQ(doubled, (std::vector<int16_t>{7, 7, -8, -8}));
    EXPECT_EQ(twice.reset(), 0);
}

TEST(MpegOutputBuffer, dropsWhatExceedsOneFrame)
{
    const std::vector<int16_t> many(5000, 1);
    detail::MpegOutputBuffer buffer(2);
    // 10000 bytes go in at once, and the count must stop at the limit instead of running past the
    // buffer.
    buffer.append(reinterpret_cast<const uint8_t*>(many.data()), many.size() * 2, 2);
    EXPECT_EQ(buffer.reset(), detail::MpegOutputBuffer::MAX_FRAME_BYTES);
}

} // namespace
} // namespace zid
