/*
 * Checks the WAV reader on its own and then the sounds and music built on it. The stream tests
 * assemble files chunk by chunk, open them and compare the parsed header fields and the bytes that
 * read delivers. The refusal table covers files whose constructor must throw, checking both the
 * outer error and its cause. The last group plays files through a loopback device and looks at
 * buffer sizes, queued buffers and the mixed samples.
 */
#include "backends/desktop/audio/Wav.hpp"

#include "AudioFixtures.hpp"
#include "utils/Errors.hpp"
#include "utils/Text.hpp"

#include <array>
#include <limits>

#include <gtest/gtest.h>

namespace zid
{
namespace
{

using namespace audiotest;

// Reads until read returns a negative count and joins what came. A count of zero adds nothing and
// does not end the loop.
std::vector<uint8_t> readAll(Wav::WavInputStream& input, size_t bufferSize,
                             std::vector<int32_t>* counts = nullptr)
{
    std::vector<uint8_t> result;
    std::vector<uint8_t> buffer(bufferSize);
    while (true)
    {
        const int32_t count = input.read(buffer);
        if (counts != nullptr)
        {
            // The closing negative count is recorded too, so a caller sees the end marker as the
            // last entry.
            counts->push_back(count);
        }
        if (count < 0)
        {
            return result;
        }
        // Only the first count bytes belong to this read; the rest of the buffer may still hold
        // bytes of an earlier one.
        result.insert(result.end(), buffer.begin(), buffer.begin() + count);
    }
}

class WavInputStreamTest : public ::testing::Test
{
protected:
    TempFiles files;
};

// Unrelated chunks stand before and after the data: the first must be skipped to find the samples,
// the last must not be delivered as sound.
TEST_F(WavInputStreamTest, readsTheFormatAndSkipsChunksAroundTheData)
{
    const std::vector<uint8_t> data = rampSamples(100);
    std::vector<uint8_t> chunks;
    appendChunk(chunks, "fmt ", fmtChunk(1, 2, 16000, 16));
    appendChunk(chunks, "LIST", std::vector<uint8_t>(26, 'x'));
    appendChunk(chunks, "data", data);
    appendChunk(chunks, "junk", std::vector<uint8_t>(40, 0x7F));
    Wav::WavInputStream input(files.write("a.wav", riff(chunks)));
    EXPECT_EQ(input.type, 1);
    EXPECT_EQ(input.channels, 2);
    EXPECT_EQ(input.sampleRate, 16000);
    EXPECT_EQ(input.bitDepth, 16);
    // 100 samples of 2 bytes each.
    EXPECT_EQ(input.dataRemaining, 200);
    // With 64-byte reads the 200 bytes end in a partial read of 8, so neither LIST nor junk bytes
    // may fill up the buffer.
    EXPECT_EQ(readAll(input, 64), data);
}

TEST_F(WavInputStreamTest, skipsTheExtensionOfALongFormatChunk)
{
    std::vector<uint8_t> chunks;
    // The extra argument makes the format chunk longer than its basic fields; unless the surplus
    // is skipped, the search for the data chunk starts inside it.
    appendChunk(chunks, "fmt ", fmtChunk(3, 1, 44100, 32, 2));
    appendChunk(chunks, "data", {1, 2, 3, 4});
    Wav::WavInputStream input(files.write("a.wav", riff(chunks)));
    EXPECT_EQ(input.type, 3);
    EXPECT_EQ(input.bitDepth, 32);
    EXPECT_EQ(readAll(input, 16), (std::vector<uint8_t>{1, 2, 3, 4}));
}

TEST_F(WavInputStreamTest, skipsThePadByteOfAnOddSizedChunk)
{
    std::vector<uint8_t> chunks;
    appendChunk(chunks, "fmt ", fmtChunk(1, 1, 8000, 8));
    // RIFF chunks start at even offsets, so 3 bytes are followed by one pad byte that the declared
    // size does not count. Without skipping it, the next chunk's name would be read one byte off.
    appendChunk(chunks, "odd ", {9, 9, 9}, true);
    appendChunk(chunks, "data", {10, 20, 30});
    Wav::WavInputStream input(files.write("a.wav", riff(chunks)));
    EXPECT_EQ(readAll(input, 16), (std::vector<uint8_t>{10, 20, 30}));
}

TEST_F(WavInputStreamTest, deliversFullBuffersThenTheRestThenTheEnd)
{
    Wav::WavInputStream input(files.write("a.wav", wavFile(1, 16000, 16, rampSamples(5000))));
    std::vector<int32_t> counts;
    readAll(input, 4096, &counts);
    // 5000 samples are 10000 bytes: 4096 + 4096 + 1808, and then -1 for the end.
    EXPECT_EQ(counts, (std::vector<int32_t>{4096, 4096, 1808, -1}));
}

TEST_F(WavInputStreamTest, aDataChunkLongerThanTheFileEndsWithTheFile)
{
    std::vector<uint8_t> bytes = wavFile(1, 16000, 16, rampSamples(50));
    // Declare 1 GB of data.
    const size_t sizeAt = bytes.size() - 100 - 4;
    // The 50 samples take the last 100 bytes and the 4-byte size stands just before them. It is
    // little-endian, so 0x40 in its last byte makes 0x40000000.
    bytes[sizeAt] = 0;
    bytes[sizeAt + 1] = 0;
    bytes[sizeAt + 2] = 0;
    bytes[sizeAt + 3] = 0x40;
    Wav::WavInputStream input(files.write("a.wav", bytes));
    // The declared size is kept as it stands; it is the end of the file that stops the reading.
    EXPECT_EQ(input.dataRemaining, 0x40000000);
    EXPECT_EQ(readAll(input, 4096), rampSamples(50));
}

TEST_F(WavInputStreamTest, mpegDataStopsAfterTheFormatTag)
{
    std::vector<uint8_t> chunks;
    // The chunk does state 2 channels and 44100 Hz, yet the stream leaves these fields at 0: for
    // this tag the header is not read any further.
    appendChunk(chunks, "fmt ", fmtChunk(0x55, 2, 44100, 0, 14));
    appendChunk(chunks, "data", {0xFF, 0xFB});
    Wav::WavInputStream input(files.write("a.wav", riff(chunks)));
    EXPECT_EQ(input.type, 0x55);
    EXPECT_EQ(input.channels, 0);
    EXPECT_EQ(input.sampleRate, 0);
    EXPECT_EQ(input.bitDepth, 0);
    EXPECT_EQ(input.dataRemaining, 0);
}

struct RefusalCase
{
    const char* name;
    std::vector<uint8_t> bytes;
    // The cause's message; "$" stands for the file's path.
    std::string cause;
};

// Builds a file with one format chunk and two data bytes; only the tag, the channels and the bit
// depth vary, so a refusal comes from one of these.
std::vector<uint8_t> withFormat(int tag, int channels, int bits)
{
    std::vector<uint8_t> chunks;
    appendChunk(chunks, "fmt ", fmtChunk(tag, channels, 8000, bits));
    appendChunk(chunks, "data", {0, 0});
    return riff(chunks);
}

// The search for the format chunk passes over the data chunk, and the search for data then goes on
// from there to the end. The error therefore names data, not the format.
std::vector<uint8_t> dataBeforeFormat()
{
    std::vector<uint8_t> chunks;
    appendChunk(chunks, "data", {0, 0});
    appendChunk(chunks, "fmt ", fmtChunk(1, 1, 8000, 16));
    return riff(chunks);
}

std::vector<uint8_t> skipPastTheEnd()
{
    std::vector<uint8_t> chunks;
    appendChunk(chunks, "fmt ", fmtChunk(1, 1, 8000, 16));
    // The chunk declares 100 bytes but only 2 follow, so skipping it runs out of file.
    chunks.insert(chunks.end(), {'L', 'I', 'S', 'T', 100, 0, 0, 0, 1, 2});
    return riff(chunks);
}

std::vector<uint8_t> shortFormat()
{
    std::vector<uint8_t> chunks;
    // Eight bytes only: tag 1, one channel and the rate 0x1F40, which is 8000. The chunk ends
    // before the bit depth.
    appendChunk(chunks, "fmt ", {1, 0, 1, 0, 0x40, 0x1F, 0, 0});
    appendChunk(chunks, "data", {0, 0});
    return riff(chunks);
}

// Takes the fixture for its temporary files and adds only the parameter interface; TestWithParam
// would bring in a second Test base.
class WavRefusals : public WavInputStreamTest, public ::testing::WithParamInterface<RefusalCase>
{
};

TEST_P(WavRefusals, wrapTheCauseInTheReadError)
{
    const DesktopFileHandle file = files.write("bad.wav", GetParam().bytes);
    const std::string path = toUtf8(file.path());
    std::string expectedCause = GetParam().cause;
    // Only the first "$" is replaced, and causes without one are compared as they stand.
    if (const size_t at = expectedCause.find('$'); at != std::string::npos)
    {
        expectedCause.replace(at, 1, path);
    }
    try
    {
        Wav::WavInputStream input(file);
        FAIL() << "no error";
    }
    catch (const ZidRuntimeException& error)
    {
        // The outer message is the same for each refusal; what went wrong is told by the cause
        // alone.
        EXPECT_EQ(std::string(error.what()), "Error reading WAV file: " + path);
        EXPECT_EQ(causeMessage(error), expectedCause);
    }
}

// The tag is judged before the bit depth: the row "adpcm" has 4 bits, which PCM would not allow
// either, and still gets the message about its format. "Unknown" with the number is the answer for
// a tag that has no name.
INSTANTIATE_TEST_SUITE_P(
    Wav, WavRefusals,
    ::testing::Values(
        RefusalCase{
            "notRiff", {'R', 'I', 'F', 'X', 0, 0, 0, 0, 'W', 'A', 'V', 'E'}, "RIFF header not found: $"},
        RefusalCase{
            "notWave", {'R', 'I', 'F', 'F', 0, 0, 0, 0, 'A', 'V', 'I', ' '}, "Invalid wave file header: $"},
        RefusalCase{"extensible", withFormat(65534, 2, 16),
                    "WAV files must be PCM, unsupported format: Extensible (65534)"},
        RefusalCase{"adpcm", withFormat(2, 2, 4),
                    "WAV files must be PCM, unsupported format: Microsoft ADPCM (2)"},
        RefusalCase{"unknownTag", withFormat(80, 2, 16),
                    "WAV files must be PCM, unsupported format: Unknown (80)"},
        RefusalCase{"pcm24", withFormat(1, 2, 24), "PCM WAV files must be 8 or 16-bit: 24"},
        RefusalCase{"float16", withFormat(3, 2, 16), "Floating-point WAV files must be 32 or 64-bit: 16"},
        RefusalCase{"dataBeforeFormat", dataBeforeFormat(), "Chunk not found: data"},
        RefusalCase{"noFormat", riff({}), "Chunk not found: fmt "},
        RefusalCase{"skipPastTheEnd", skipPastTheEnd(), "Unable to skip."},
        RefusalCase{"formatShorterThan16", shortFormat(), "Invalid wave file header: $"}),
    [](const ::testing::TestParamInfo<RefusalCase>& param) { return std::string(param.param.name); });

TEST_F(WavInputStreamTest, aMissingFileFailsWithTheFileError)
{
    try
    {
        Wav::WavInputStream input(files.handle("missing.wav"));
        FAIL() << "no error";
    }
    catch (const ZidRuntimeException& error)
    {
        // rfind with position 0 matches only at the start, so npos means that the message does not
        // begin with the reader's wrapper text.
        EXPECT_EQ(std::string(error.what()).rfind("Error reading WAV file", 0), std::string::npos)
            << error.what();
    }
}

TEST(WavCodecNames, nameTheKnownTags)
{
    EXPECT_EQ(Wav::WavInputStream::getCodecName(7), "ITU-T G.711 u-law");
    EXPECT_EQ(Wav::WavInputStream::getCodecName(112), "Lernout & Hauspie CELP 4.8kbps");
    // Tag 1 has no name here although the stream accepts it, as the first stream test shows.
    EXPECT_EQ(Wav::WavInputStream::getCodecName(1), "Unknown");
}

// The largest difference between the mix and the expected frames, at the delay (0 to 64 frames)
// where they match best.
int32_t worstDifferenceAtBestDelay(const std::vector<int16_t>& mixed, const std::vector<int16_t>& expected)
{
    // Starts at the largest value so that the first delay tried replaces it.
    int32_t best = std::numeric_limits<int32_t>::max();
    for (size_t delay = 0; delay <= 64; delay++)
    {
        int32_t worst = 0;
        // Two values make a frame, hence the factor 2. The first 64 frames after the delay are
        // left out: for delay 10 the comparison starts at mixed[148] against expected[128].
        // expected must be at least as long as mixed less the delay.
        for (size_t i = 2 * (delay + 64); i < mixed.size(); i++)
        {
            worst = std::max(worst, std::abs(mixed[i] - expected[i - 2 * delay]));
        }
        best = std::min(best, worst);
    }
    return best;
}

// Sounds and music on a loopback device.
class WavAudioTest : public LoopbackAudioTest
{
};

TEST_F(WavAudioTest, aSoundUploadsTheDataChunk)
{
    auto sound = audio->newSound(files.write("s.wav", wavFile(1, 16000, 16, rampSamples(1000))));
    auto* loaded = dynamic_cast<OpenALSound*>(sound.get());
    // An assertion stops the test here, before the null pointer would be used below.
    ASSERT_NE(loaded, nullptr);
    // 1000 mono samples of 2 bytes.
    EXPECT_EQ(bufferInt(loaded->getBufferID(), AL_SIZE), 2000);
    EXPECT_EQ(bufferInt(loaded->getBufferID(), AL_FREQUENCY), 16000);
    EXPECT_EQ(bufferInt(loaded->getBufferID(), AL_CHANNELS), 1);
    sound->dispose();
}

TEST_F(WavAudioTest, aSoundOfAnOverlongDataChunkGetsTheBytesThatAreThere)
{
    std::vector<uint8_t> bytes = wavFile(1, 16000, 16, rampSamples(300));
    // The 600 data bytes end the file, so this is the highest byte of the little-endian size
    // field.
    bytes[bytes.size() - 600 - 1] = 0x7F; // declared size ~2 GB
    auto sound = audio->newSound(files.write("s.wav", bytes));
    // The cast to a reference throws if the sound is of another type, so no null check is needed.
    EXPECT_EQ(bufferInt(dynamic_cast<OpenALSound&>(*sound).getBufferID(), AL_SIZE), 600);
    sound->dispose();
}

// The errors nest: the creation error has the reader's error as its cause, and each of them names
// the file.
TEST_F(WavAudioTest, aDamagedSoundFailsWithTheCreationError)
{
    const DesktopFileHandle file = files.write("bad.wav", withFormat(1, 1, 24));
    try
    {
        audio->newSound(file);
        FAIL() << "no error";
    }
    catch (const ZidRuntimeException& error)
    {
        EXPECT_EQ(std::string(error.what()),
                  "Error creating sound Wav::Sound for file: " + toUtf8(file.path()));
        EXPECT_EQ(causeMessage(error), "Error reading WAV file: " + toUtf8(file.path()));
    }
}

// The stream opens such a file without an error but reports 0 channels, so the failure comes
// later, when a format is chosen for them.
TEST_F(WavAudioTest, mpegDataAsMusicFailsInTheSetUp)
{
    std::vector<uint8_t> chunks;
    appendChunk(chunks, "fmt ", fmtChunk(0x55, 2, 44100, 0, 14));
    appendChunk(chunks, "data", {0xFF, 0xFB});
    try
    {
        audio->newMusic(files.write("m.wav", riff(chunks)));
        FAIL() << "no error";
    }
    catch (const ZidRuntimeException& error)
    {
        EXPECT_EQ(causeMessage(error),
                  "Audio: Invalid number of channels. Must be mono, stereo, quad, 5.1, 6.1 or 7.1.");
    }
}

TEST_F(WavAudioTest, mpegDataAsSoundIsDecodedByTheMp3Kind)
{
    // 22050 samples at 22050 Hz are one second, or 44100 bytes once decoded to 16 bits.
    const std::vector<uint8_t> mp3 = mp3File(1, 22050, 22050);
    std::vector<uint8_t> chunks;
    appendChunk(chunks, "fmt ", fmtChunk(0x55, 1, 22050, 0, 14));
    appendChunk(chunks, "data", mp3);
    auto sound = audio->newSound(files.write("mp3inside.wav", riff(chunks)));
    auto& loaded = dynamic_cast<OpenALSound&>(*sound);
    EXPECT_EQ(bufferInt(loaded.getBufferID(), AL_CHANNELS), 1);
    EXPECT_EQ(bufferInt(loaded.getBufferID(), AL_FREQUENCY), 22050);
    // About a second of mono 16-bit audio (the decoder adds its delay and padding).
    EXPECT_GE(bufferInt(loaded.getBufferID(), AL_SIZE), 44100);
    // Allows 18432 bytes on top, 62532 in all.
    EXPECT_LE(bufferInt(loaded.getBufferID(), AL_SIZE), 44100 + 8 * 2304);
    sound->dispose();
}

TEST_F(WavAudioTest, musicPlaysTheDataAndStartsOverAfterAStop)
{
    const std::vector<uint8_t> data = rampSamples(30000, 3, 100);
    // The file has the output's own rate, so no resampling changes the samples before they are
    // compared.
    auto music = audio->newMusic(files.write("m.wav", wavFile(2, LoopbackOutput::RATE, 16, data)));
    music->play();
    // Stereo 16-bit at the output's rate, played on direct channels: the mix reads back the data.
    const std::vector<int16_t> mixed = loopback.render(2000);
    std::vector<int16_t> expected(2000 * 2);
    // Copies the first 8000 bytes, 2000 stereo frames; the data is longer than that, so the music
    // cannot end during the rendering.
    std::memcpy(expected.data(), data.data(), expected.size() * 2);
    // The mixer delays its output by a few frames and dithers the last bit.
    EXPECT_LE(worstDifferenceAtBestDelay(mixed, expected), 2);
    music->stop();
    music->play();
    // From the first frame again, not from where the stop left it.
    const std::vector<int16_t> again = loopback.render(2000);
    // Had the music resumed, the mix would be about 2000 frames further on, far outside the 64
    // frames of delay that the comparison tries.
    EXPECT_LE(worstDifferenceAtBestDelay(again, expected), 2);
    music->dispose();
}

TEST_F(WavAudioTest, musicOfSixChannelsQueuesWholeFrames)
{
    // 12 bytes a frame: the 40960-byte scratch holds 3413 frames and 4 bytes.
    const std::vector<uint8_t> data = rampSamples(6 * 10000);
    auto music = audio->newMusic(files.write("m51.wav", wavFile(6, 22050, 16, data)));
    auto& streamed = dynamic_cast<OpenALMusic&>(*music);
    // Clears any error left from the set-up, so that the check after play reports only what play
    // caused.
    alGetError();
    music->play();
    EXPECT_EQ(alGetError(), AL_NO_ERROR);
    ASSERT_TRUE(music->isPlaying());
    EXPECT_EQ(sourceInt(streamed.getSourceId(), AL_BUFFERS_QUEUED), 3);
    const std::array<uint32_t, OpenALMusic::bufferCount> buffers = streamed.getBuffers();
    // 40960 / 12 gives 3413 whole frames, so 40956 bytes are queued. Queuing all 40960 would split
    // a frame and shift the channels from there on.
    EXPECT_EQ(bufferInt(static_cast<int32_t>(buffers[0]), AL_SIZE), 3413 * 12);
    EXPECT_EQ(bufferInt(static_cast<int32_t>(buffers[1]), AL_SIZE), 3413 * 12);
    // 10000 frames are 120000 bytes; two full buffers leave 38088, which is 3174 frames, so the
    // last buffer is short but still whole.
    EXPECT_EQ(bufferInt(static_cast<int32_t>(buffers[2]), AL_SIZE), 120000 - 2 * 3413 * 12);
    music->dispose();
}

TEST_F(WavAudioTest, aDamagedMusicFailsEvenWhenSilent)
{
    // The opener returns no device, which puts the audio into its silent state.
    OpenALDesktopAudio::Output none{[] { return static_cast<ALCdevice*>(nullptr); }, {}};
    OpenALDesktopAudio silent(4, 9, 512, none);
    ASSERT_TRUE(silent.noDevice);
    // Music reads its file's header even without a device, so the 24-bit depth is still refused.
    EXPECT_THROW(silent.newMusic(files.write("bad.wav", withFormat(1, 1, 24))), ZidRuntimeException);
    // A sound is not even opened in that state.
    auto sound = silent.newSound(files.write("bad2.wav", withFormat(1, 1, 24)));
    // The same damage goes unnoticed for a sound, and play answers 0.
    EXPECT_EQ(sound->play(), 0);
}

} // namespace
} // namespace zid
