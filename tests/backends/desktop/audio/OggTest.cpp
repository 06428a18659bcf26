/*
 * Checks Ogg Vorbis decoding at two levels. The OggInputStream tests feed encoded bytes straight
 * to the decoder and compare byte counts, formats and error messages; the OggAudioTest ones write
 * such files to disk and load them through the loopback service as sounds and music. Decoded
 * output is 16-bit, so expected counts are frames x channels x 2. Several tests decode a file
 * twice, whole and in steps, and require the same bytes in the same reads. The derived music
 * classes open up or record the refills, so that a test can see what playback was given.
 */
#include "backends/desktop/audio/Ogg.hpp"

#include "Application.hpp"
#include "AudioFixtures.hpp"
#include "Zid.hpp"
#include "backends/desktop/audio/OggInputStream.hpp"
#include "support/FakeApplication.hpp"
#include "support/HeapWatch.hpp"
#include "utils/Errors.hpp"
#include "utils/Streams.hpp"
#include "utils/Text.hpp"

#include <algorithm>
#include <span>
#include <vector>

#include <AL/al.h>
#include <gtest/gtest.h>

namespace zid
{
namespace
{

using namespace audiotest;

// Gives the bytes the form the decoder takes: a stream it owns through the unique_ptr.
std::unique_ptr<InputStream> streamOf(const std::vector<uint8_t>& bytes)
{
    return std::make_unique<ByteArrayInputStream>(bytes);
}

// Reads the stream to its end with reads of `size` bytes; returns the byte count.
int64_t drain(OggInputStream& input, size_t size = 40960)
{
    std::vector<uint8_t> buffer(size);
    int64_t total = 0;
    int32_t count = 0;
    // Both 0 and -1 end the loop, so the total does not depend on how the end is reported.
    while ((count = input.read(buffer)) > 0)
    {
        total += count;
    }
    return total;
}

TEST(OggInputStream, decodesEveryFrameOfTheStream)
{
    struct Case
    {
        int channels;
        int rate;
        int frames;
    };
    for (const Case c : {Case{1, 22050, 30000}, Case{2, 44100, 50000}})
    {
        OggInputStream input(streamOf(oggFile(c.channels, c.rate, c.frames)));
        EXPECT_EQ(input.getChannels(), c.channels);
        EXPECT_EQ(input.getSampleRate(), c.rate);
        // The tests see 1 before the end and 0 after it: a sign that more may come, not a byte
        // count.
        EXPECT_EQ(input.available(), 1);
        // 30000 mono frames give 60000 bytes and 50000 stereo frames 200000, with nothing added or
        // lost at the ends.
        EXPECT_EQ(drain(input), int64_t{c.frames} * c.channels * 2);
        EXPECT_EQ(input.available(), 0);
        EXPECT_EQ(input.read(), -1);
    }
}

TEST(OggInputStream, fillsEachReadUnlessTheDataEnds)
{
    OggInputStream input(streamOf(oggFile(1, 22050, 30000)));
    std::vector<uint8_t> buffer(40960);
    EXPECT_EQ(input.read(buffer), 40960);
    // The file decodes to 30000 x 2 = 60000 bytes, so the second read gets the remaining 19040 and
    // the third finds the end.
    EXPECT_EQ(input.read(buffer), 60000 - 40960);
    EXPECT_EQ(input.read(buffer), -1);
}

// Counts the reads the decoder asks of the file.
class CountingStream : public InputStream
{
public:
    // The request list belongs to the test and is kept by reference. It must outlive the stream,
    // which the decoder owns and destroys.
    explicit CountingStream(std::vector<uint8_t> bytes, std::vector<int32_t>& requests_)
        : inner(std::move(bytes)), requests(requests_)
    {
    }
    int32_t read(uint8_t* buffer, int32_t offset, int32_t length) override
    {
        // Notes the length asked for, not the number of bytes the inner stream then gives.
        requests.push_back(length);
        return inner.read(buffer, offset, length);
    }

private:
    ByteArrayInputStream inner;
    std::vector<int32_t>& requests;
};

TEST(OggInputStream, readsTheFileInBlocks)
{
    const std::vector<uint8_t> file = oggFile(2, 22050, 20000);
    std::vector<int32_t> requests;
    OggInputStream input(std::make_unique<CountingStream>(file, requests));
    EXPECT_EQ(drain(input), 80000);
    for (int32_t request : requests)
    {
        // The decoder asks for the same block size even near the end of the file, where fewer
        // bytes remain.
        ASSERT_EQ(request, OggInputStream::BUFFER_SIZE);
    }
    // Every byte of the file once, plus the reads that find its end.
    EXPECT_LE(requests.size(), file.size() / OggInputStream::BUFFER_SIZE + 4);
}

TEST(OggInputStream, singleBytesMatchTheBlocks)
{
    const std::vector<uint8_t> file = oggFile(2, 22050, 3000);
    OggInputStream blocks(streamOf(file));
    std::vector<uint8_t> expected(12000);
    ASSERT_EQ(blocks.read(expected), 12000);
    OggInputStream bytes(streamOf(file));
    std::vector<uint8_t> actual;
    // A byte comes back as 0 to 255 and the end as -1. Held in an int32_t, the byte 0xFF is not
    // mistaken for the end.
    for (int32_t b = bytes.read(); b != -1; b = bytes.read())
    {
        actual.push_back(static_cast<uint8_t>(b));
    }
    EXPECT_EQ(actual, expected);
}

TEST(OggInputStream, convertsSamplesByTruncationAndClamping)
{
    struct Case
    {
        float sample;
        int32_t value;
    };
    // Samples are scaled by 32767 and cut towards zero: 0.5 gives 16383.5 and so 16383, and -0.5
    // gives -16383. Beyond full scale the result is clamped: -1.5 would be -49150 and becomes
    // -32768. Not-a-number becomes silence.
    for (const Case c : {Case{1.0f, 32767}, Case{-1.0f, -32767}, Case{1.5f, 32767}, Case{-1.5f, -32768},
                         Case{0.5f, 16383}, Case{-0.5f, -16383}, Case{0.0f, 0}, Case{std::nanf(""), 0}})
    {
        EXPECT_EQ(OggInputStream::convertSample(c.sample), c.value) << c.sample;
    }
}

// Several logical streams one after the other, of different formats.
TEST(OggInputStream, aReadNeverSpansTwoChainedStreams)
{
    std::vector<uint8_t> file;
    encodeVorbis(file, tone(1, 22050, 10000), 22050, 1);
    encodeVorbis(file, tone(2, 44100, 12000), 44100, 2);
    OggInputStream input(streamOf(file));
    std::vector<uint8_t> buffer(40960);
    int64_t first = 0;
    int64_t second = 0;
    int32_t count = 0;
    // The channel count is asked after a read and describes the bytes just given. That holds
    // because a read stops where a logical stream ends, even with room left in the buffer.
    while ((count = input.read(buffer)) > 0)
    {
        (input.getChannels() == 1 ? first : second) += count;
        if (input.getChannels() == 2)
        {
            EXPECT_EQ(input.getSampleRate(), 44100);
        }
    }
    // 10000 mono frames of 2 bytes make 20000 and 12000 stereo frames of 4 bytes make 48000; a
    // read across the border would put bytes on the wrong side.
    EXPECT_EQ(first, 10000 * 2);
    EXPECT_EQ(second, 12000 * 4);
}

// The name becomes part of the test's name, so it is limited to letters, digits and underscores.
// The message is compared as a whole.
struct StreamErrorCase
{
    const char* name;
    std::vector<uint8_t> bytes;
    const char* message;
};

// Makes a valid Ogg page around a packet that is not Vorbis, so that the Ogg layer accepts the
// input and the Vorbis header check has to refuse it.
std::vector<uint8_t> notVorbis()
{
    ogg_stream_state stream;
    ogg_stream_init(&stream, 7);
    unsigned char text[] = "not a vorbis header at all";
    // Value-initialised, so the fields not set below, such as the granule position and the end
    // mark, are zero.
    ogg_packet packet{};
    packet.packet = text;
    packet.bytes = sizeof text;
    // Marks the packet as the first of its stream, where a decoder looks for the identification
    // header.
    packet.b_o_s = 1;
    ogg_stream_packetin(&stream, &packet);
    ogg_page page;
    std::vector<uint8_t> out;
    while (ogg_stream_flush(&stream, &page) != 0)
    {
        out.insert(out.end(), page.header, page.header + page.header_len);
        out.insert(out.end(), page.body, page.body + page.body_len);
    }
    ogg_stream_clear(&stream);
    // The page takes 55 bytes (27 + 1 + 27); zeros fill the input up to 600.
    out.resize(600, 0);
    return out;
}

std::vector<uint8_t> cutInsideTheHeaders()
{
    std::vector<uint8_t> file = oggFile(1, 22050, 20000);
    // The codebook header alone is larger than this, so the cut falls before the third header is
    // complete.
    file.resize(1000);
    return file;
}

class OggStreamErrors : public ::testing::TestWithParam<StreamErrorCase>
{
};

TEST_P(OggStreamErrors, refuseTheFile)
{
    try
    {
        // The constructor already reads the headers, so the error is raised without any read of
        // audio.
        OggInputStream input(streamOf(GetParam().bytes));
        FAIL() << "no error";
    }
    catch (const ZidRuntimeException& error)
    {
        EXPECT_EQ(std::string(error.what()), GetParam().message);
    }
}

// The function at the end names the instances after their cases instead of numbering them.
INSTANTIATE_TEST_SUITE_P(
    Ogg, OggStreamErrors,
    ::testing::Values(StreamErrorCase{"notOgg", std::vector<uint8_t>(2000, 'x'),
                                      "Input does not appear to be an Ogg bitstream."},
                      StreamErrorCase{"notVorbis", notVorbis(),
                                      "Ogg bitstream does not contain Vorbis audio data."},
                      StreamErrorCase{"cutInsideTheHeaders", cutInsideTheHeaders(),
                                      "End of file before finding all Vorbis headers."}),
    [](const ::testing::TestParamInfo<StreamErrorCase>& param) { return std::string(param.param.name); });

// With 100 bytes the outcome differs from the 2000 bytes of the notOgg case: no error, but a
// stream with no channels and no data.
TEST(OggInputStream, aShortNonOggInputIsAnEmptyStream)
{
    OggInputStream input(streamOf(std::vector<uint8_t>(100, 'x')));
    EXPECT_EQ(input.getChannels(), 0);
    EXPECT_EQ(drain(input), 0);
}

TEST(OggInputStream, aFileCutInTheAudioPlaysUpToTheCut)
{
    std::vector<uint8_t> file = oggFile(1, 22050, 40000);
    // Two thirds of the file end somewhere in the audio, after the headers, so opening succeeds
    // and the decoder runs out of pages later.
    file.resize(file.size() * 2 / 3);
    OggInputStream input(streamOf(file));
    const int64_t total = drain(input);
    EXPECT_GT(total, 0);
    // The whole file would give 40000 x 2 = 80000 bytes.
    EXPECT_LT(total, 80000);
}

TEST(OggInputStream, aDamagedPageIsLoggedAndSkipped)
{
    std::vector<uint8_t> file = oggFile(1, 22050, 60000);
    // A byte in the middle of the audio spoils one page's checksum.
    file[file.size() / 2] ^= 0x55;
    // Errors and log lines the decoder writes through the application.
    testing::FakeApplication app(Application::ApplicationType::HeadlessDesktop);
    // The decoder reports through this global pointer, so it is set before the stream is opened.
    Zid::app = &app;
    int64_t total = 0;
    {
        // The inner block destroys the stream while the application is still set.
        OggInputStream input(streamOf(file));
        total = drain(input);
    }
    // Cleared before the local application goes out of scope, so that later tests do not meet a
    // dangling pointer.
    Zid::app = nullptr;
    EXPECT_GT(total, 0);
    // Less than the full 60000 x 2 bytes, as the page with the wrong checksum is lost; more than 0
    // shows that decoding was not given up.
    EXPECT_LT(total, 120000);
    const std::vector<std::u16string> errors = app.errorLines();
    // An assertion, because the next line reads the first entry.
    ASSERT_FALSE(errors.empty());
    EXPECT_EQ(toUtf8(errors[0]), "orvel-audio: Error reading OGG: Corrupt or missing data in bitstream.");
}

TEST(OggInputStream, aFollowingStreamTakesOverTheBuffers)
{
    const std::vector<uint8_t> file = oggFile(1, 22050, 1000);
    OggInputStream first(streamOf(file));
    EXPECT_TRUE(first.ownsNewBuffers());
    drain(first);
    // The first stream is finished and closed before its buffers pass to the second, as both would
    // otherwise decode into the same memory.
    first.close();
    OggInputStream second(streamOf(file), &first);
    EXPECT_FALSE(second.ownsNewBuffers());
    EXPECT_EQ(drain(second), 2000);
    // The old stream stays at its end and does not pick up data that now belongs to the second.
    EXPECT_EQ(first.read(), -1);
}

// Every read of `size` bytes of a stream until its end, as the bytes each gave.
std::vector<std::vector<uint8_t>> wholeReads(const std::vector<uint8_t>& file, int32_t size)
{
    // The reads are kept apart instead of joined, so a comparison also notices a read that ends in
    // another place.
    OggInputStream input(streamOf(file));
    std::vector<std::vector<uint8_t>> reads;
    std::vector<uint8_t> buffer(static_cast<size_t>(size));
    for (int32_t count = input.read(buffer); count > 0; count = input.read(buffer))
    {
        reads.emplace_back(buffer.begin(), buffer.begin() + count);
    }
    return reads;
}

// A chained file: a mono stream, a stereo one of another rate, a short mono one.
std::vector<uint8_t> chainedFile()
{
    std::vector<uint8_t> file;
    // These decode to 60000, 100000 and 6000 bytes. Reads of 40960 then give 40960 and 19040,
    // twice 40960 and 18080, and 6000: six reads, of which three end early at the end of a stream.
    encodeVorbis(file, tone(1, 22050, 30000), 22050, 1);
    encodeVorbis(file, tone(2, 44100, 25000), 44100, 2);
    encodeVorbis(file, tone(1, 22050, 3000), 22050, 1);
    return file;
}

TEST(OggInputStream, aReadInStepsGivesWhatTheOneReadGives)
{
    struct Case
    {
        const char* name;
        std::vector<uint8_t> file;
        int32_t size;
    };
    // The sizes differ on purpose: small reads end inside decoded blocks, the chained file ends
    // reads early, and 40956 is 3413 x 12, a whole number of frames of six 16-bit samples.
    const Case cases[] = {
        {"mono", oggFile(1, 22050, 50000), 40960},
        {"stereo, small reads", oggFile(2, 44100, 20000), 4096},
        {"chained", chainedFile(), 40960},
        {"six channels", oggFile(6, 22050, 8000), 40956},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        const std::vector<std::vector<uint8_t>> expected = wholeReads(c.file, c.size);
        // At least two reads are needed to see that a stepped read carries on where the one before
        // it ended.
        ASSERT_GT(expected.size(), 1u);
        OggInputStream input(streamOf(c.file));
        std::vector<uint8_t> buffer(static_cast<size_t>(c.size));
        size_t steps = 0;
        for (const std::vector<uint8_t>& read : expected)
        {
            int32_t count = 0;
            // False means that the read is not over yet. The count holds the progress and goes
            // back in with the same buffer; it starts at 0 for a new read.
            while (!input.readSome(buffer.data(), c.size, count, 1))
            {
                ++steps;
            }
            ASSERT_EQ(count, static_cast<int32_t>(read.size()));
            EXPECT_TRUE(std::equal(read.begin(), read.end(), buffer.begin()));
        }
        int32_t count = 0;
        // At the end of the data the read is over at once with a count of 0.
        EXPECT_TRUE(input.readSome(buffer.data(), c.size, count, 1));
        EXPECT_EQ(count, 0);
        // Some reads took more than one step.
        EXPECT_GT(steps, 0u);
    }
}

// The decoder half of the music, opened up for the tests.
class OpenOggMusic : public Ogg::Music
{
public:
    using Ogg::Music::loop;
    using Ogg::Music::Music;
    using Ogg::Music::read;
    using Ogg::Music::readStep;
    using Ogg::Music::reset;
};

// An Ogg music that keeps what each of its decoder's reads gave, whole or in steps; `steps`
// false reads every refill whole.
class RecordingOggMusic : public Ogg::Music
{
public:
    // The flag is fixed for the life of the object, so a test makes one music for each way of
    // reading.
    RecordingOggMusic(OpenALDesktopAudio& audio_, const FileHandle& file_, bool steps_)
        : Ogg::Music(audio_, file_), steps(steps_)
    {
    }

    // One entry for each finished read, in order; a read that met the end leaves an empty one.
    std::vector<std::vector<uint8_t>> given;
    int wholeReads = 0;
    int stepCalls = 0;

protected:
    // Playback asks this to choose between whole reads and steps.
    bool readsInSteps() const noexcept override { return steps; }
    // Passes the read on unchanged and records it, so playback is not affected by the recording.
    int32_t read(std::span<uint8_t> bytes) override
    {
        ++wholeReads;
        const int32_t result = Ogg::Music::read(bytes);
        keep(bytes, result);
        return result;
    }
    bool readStep(std::span<uint8_t> bytes, int32_t& count, int32_t& result) override
    {
        ++stepCalls;
        const bool over = Ogg::Music::readStep(bytes, count, result);
        // Just the step that ends a read is recorded; before that the buffer is partly filled and
        // the result is not ready.
        if (over)
        {
            keep(bytes, result);
        }
        return over;
    }

private:
    void keep(std::span<uint8_t> bytes, int32_t result)
    {
        // A result of 0 or less is taken as no bytes, since a negative length would give an
        // invalid range.
        given.emplace_back(bytes.begin(), bytes.begin() + std::max(result, 0));
    }

    bool steps;
};

class OggAudioTest : public LoopbackAudioTest
{
};

TEST_F(OggAudioTest, musicSetsUpSixteenBitPcmOfTheStream)
{
    auto mono = audio->newMusic(files.write("mono.ogg", oggFile(1, 22050, 5000)));
    // The format is known right after creation, before anything has been played.
    EXPECT_EQ(dynamic_cast<OpenALMusic&>(*mono).getFormat(), AL_FORMAT_MONO16);
    EXPECT_EQ(dynamic_cast<OpenALMusic&>(*mono).getRate(), 22050);
    auto stereo = audio->newMusic(files.write("stereo.ogg", oggFile(2, 44100, 5000)));
    EXPECT_EQ(dynamic_cast<OpenALMusic&>(*stereo).getFormat(), AL_FORMAT_STEREO16);
    EXPECT_EQ(dynamic_cast<OpenALMusic&>(*stereo).getRate(), 44100);
    mono->dispose();
    stereo->dispose();
}

TEST_F(OggAudioTest, aChainedStreamOfAnotherFormatIsSetUpAgain)
{
    std::vector<uint8_t> file;
    encodeVorbis(file, tone(1, 22050, 10000), 22050, 1);
    encodeVorbis(file, tone(2, 44100, 10000), 44100, 2);
    OpenOggMusic music(*audio, files.write("chain.ogg", file));
    std::vector<uint8_t> buffer(OpenALMusic::bufferSize);
    // The first read stops at 10000 x 2 bytes, where the mono stream ends, and the music still
    // reports mono for them.
    EXPECT_EQ(music.read(buffer), 20000);
    EXPECT_EQ(music.getFormat(), AL_FORMAT_MONO16);
    // This read begins the stereo stream, 10000 x 4 bytes, and changes format and rate before it
    // returns, so both fit the bytes given.
    EXPECT_EQ(music.read(buffer), 40000);
    EXPECT_EQ(music.getFormat(), AL_FORMAT_STEREO16);
    EXPECT_EQ(music.getRate(), 44100);
    music.dispose();
}

TEST_F(OggAudioTest, musicOfSixChannelsReadsWholeFrames)
{
    OpenOggMusic music(*audio, files.write("six.ogg", oggFile(6, 22050, 8000)));
    std::vector<uint8_t> buffer(OpenALMusic::bufferSize);
    std::vector<int32_t> counts;
    for (int32_t count = music.read(buffer); count > 0; count = music.read(buffer))
    {
        counts.push_back(count);
    }
    ASSERT_FALSE(counts.empty());
    int64_t total = 0;
    for (int32_t count : counts)
    {
        // A frame of six 16-bit samples is 12 bytes. A refill that ended inside a frame would
        // shift the channels of the next one.
        EXPECT_EQ(count % 12, 0) << count;
        total += count;
    }
    EXPECT_EQ(total, 8000 * 12);
    // 3413 x 12 = 40956 is the most whole frames that fit 40960 bytes, four short of it. The 96000
    // bytes then come as 40956, 40956 and 14088.
    EXPECT_EQ(counts.front(), 3413 * 12);
    music.dispose();
}

TEST_F(OggAudioTest, loopingReusesTheStreamBuffersAndStoppingDoesNot)
{
    OpenOggMusic music(*audio, files.write("loop.ogg", oggFile(1, 22050, 1000)));
    std::vector<uint8_t> buffer(OpenALMusic::bufferSize);
    EXPECT_EQ(music.read(buffer), 2000);
    // The file of 1000 frames is used up by one read, so this one meets the end, which loop() then
    // follows.
    EXPECT_LE(music.read(buffer), 0);
    music.loop();
    EXPECT_EQ(music.read(buffer), 2000);
    // Asked after the read that follows loop(): the stream now in use took over the buffers of the
    // finished one.
    EXPECT_FALSE(music.getInput()->ownsNewBuffers());
    music.reset();
    EXPECT_EQ(music.read(buffer), 2000);
    // After reset there is no earlier stream to take buffers from, so the new one makes its own.
    EXPECT_TRUE(music.getInput()->ownsNewBuffers());
    music.dispose();
}

TEST_F(OggAudioTest, aReadInStepsOfTheMusicGivesWhatTheOneReadGives)
{
    // The chained file: the second read starts on the mono stream's last bytes, the third begins
    // the stereo stream, and the music is set up again in the step that ends such a read.
    const FileHandle& file = files.write("chain.ogg", chainedFile());
    // Two musics on the same file keep separate positions, so they can be read in turn and
    // compared after each read.
    OpenOggMusic whole(*audio, file);
    OpenOggMusic stepped(*audio, file);
    std::vector<uint8_t> expected(OpenALMusic::bufferSize);
    std::vector<uint8_t> buffer(OpenALMusic::bufferSize);
    for (int i = 0; i < 8; ++i)
    {
        SCOPED_TRACE(i);
        const int32_t length = whole.read(expected);
        int32_t count = 0;
        int32_t result = 0;
        // The work is done in the condition: each call decodes a little more into the same buffer
        // until the read is over.
        while (!stepped.readStep(buffer, count, result))
        {
        }
        ASSERT_EQ(result, length);
        // Compared after each read, so a change of format must show up at the same read in both.
        EXPECT_EQ(stepped.getFormat(), whole.getFormat());
        EXPECT_EQ(stepped.getRate(), whole.getRate());
        if (length > 0)
        {
            EXPECT_TRUE(std::equal(expected.begin(), expected.begin() + length, buffer.begin()));
        }
    }
    whole.dispose();
    stepped.dispose();
}

TEST_F(OggAudioTest, musicReadAheadInStepsRefillsWithWhatWholeReadsGive)
{
    // A looping stream of several buffers (two chained streams of one format: a source plays one
    // format), played once reading each refill whole and once with the refills read ahead a step
    // an update; updates of 256 and 2,048 output frames (the longer ones leave a read ahead to be
    // finished by its refill). The refills of both get the same bytes, one read after another.
    std::vector<uint8_t> bytes;
    // Both streams have the same format but different lengths and loudness, so bytes taken from
    // the wrong one do not match. Together they are 51000 frames, about 2.31 seconds.
    encodeVorbis(bytes, tone(1, 22050, 30000), 22050, 1);
    encodeVorbis(bytes, tone(1, 22050, 21000, 0.3f), 22050, 1);
    // Binding the returned handle to a reference extends its life to the end of the test.
    const FileHandle& file = files.write("chain.ogg", bytes);
    for (const int frames : {256, 2048})
    {
        SCOPED_TRACE(frames);
        // Index 0 holds the run with whole reads, index 1 the run with steps.
        std::vector<std::vector<uint8_t>> given[2];
        int wholeReads[2] = {};
        for (const bool steps : {false, true})
        {
            RecordingOggMusic music(*audio, file, steps);
            music.setLooping(true);
            music.play();
            // Three passes of the stream's 2.3 s.
            int32_t loudest = 0;
            for (int rendered = 0; rendered < 7 * LoopbackOutput::RATE; rendered += frames)
            {
                // Rendering plays the queued buffers on, and the update after it is what can
                // refill the ones played out. Without rendering no time would pass.
                loudest = std::max(loudest, peak(loopback.render(frames)));
                audio->update();
            }
            EXPECT_GT(loudest, 1000);
            EXPECT_TRUE(music.isPlaying());
            // Checks both ways: the run with steps must use them and the other must not.
            EXPECT_EQ(music.stepCalls > 0, steps);
            // Taken before the music is disposed and goes out of scope at the end of this round.
            given[steps ? 1 : 0] = music.given;
            wholeReads[steps ? 1 : 0] = music.wholeReads;
            music.dispose();
        }
        // The mixer's pace differs a little between the runs: the reads both made agree.
        const size_t both = std::min(given[0].size(), given[1].size());
        // Enough reads to compare the music beyond its first pass, so that rewinds are covered
        // too.
        ASSERT_GT(both, 12u);
        for (size_t i = 0; i < both; ++i)
        {
            EXPECT_TRUE(given[0][i] == given[1][i]) << i;
        }
        // Reading ahead leaves to whole reads the three buffers of the start and the first read
        // after each rewind.
        EXPECT_LT(wholeReads[1], wholeReads[0]);
        // More than the three reads of the start shows that rewinds took place while reading
        // ahead.
        EXPECT_GT(wholeReads[1], 3);
    }
}

TEST_F(OggAudioTest, steadyMusicUpdatesReadingAheadAllocateNothing)
{
    if (!testing::HeapWatch::available())
    {
        GTEST_SKIP() << "the sanitizers keep their own allocator";
    }
    // Nine seconds of mono: the three buffers of the start and a refill every 0.93 s.
    auto music = audio->newMusic(files.write("long.ogg", oggFile(1, 22050, 200000)));
    music->play();
    // Lets the start and the first updates do their allocating before the watch is made.
    for (int i = 0; i < 20; ++i)
    {
        loopback.render(512);
        audio->update();
    }
    // Made before the watch and filled by renderInto, because render would allocate a new vector
    // in each round.
    std::vector<int16_t> mixed(2 * 512);
    const testing::HeapWatch watch;
    // 200 rounds of 512 frames are about 4.6 seconds, enough for several refills. With the 20
    // rounds before them it is 5.1 seconds, so the music of nine seconds does not reach its end.
    for (int i = 0; i < 200; ++i)
    {
        loopback.renderInto(mixed);
        audio->update();
    }
    EXPECT_EQ(watch.totalBytes(), 0u);
    EXPECT_TRUE(music->isPlaying());
    music->dispose();
}

TEST_F(OggAudioTest, loopingMusicKeepsPlaying)
{
    auto music = audio->newMusic(files.write("loop.ogg", oggFile(1, 22050, 1000)));
    music->setLooping(true);
    music->play();
    for (int i = 0; i < 10; i++)
    {
        // One pass lasts 1000 frames and a round renders 1500, so each round crosses the point
        // where the music starts over.
        EXPECT_GT(peak(loopback.render(1500)), 1000) << i;
        audio->update();
        EXPECT_TRUE(music->isPlaying());
    }
    music->dispose();
}

TEST_F(OggAudioTest, soundDecodesTheWholeFile)
{
    auto sound = audio->newSound(files.write("s.ogg", oggFile(2, 22050, 7000)));
    const int32_t buffer = dynamic_cast<OpenALSound&>(*sound).getBufferID();
    // Exactly 7000 frames of 4 bytes: Ogg Vorbis records where the audio ends, so there is no
    // padding as with MP3.
    EXPECT_EQ(bufferInt(buffer, AL_SIZE), 7000 * 4);
    EXPECT_EQ(bufferInt(buffer, AL_CHANNELS), 2);
    EXPECT_EQ(bufferInt(buffer, AL_FREQUENCY), 22050);
    sound->play();
    EXPECT_GT(peak(loopback.render(2000)), 1000);
    sound->dispose();
}

// The file with the vendor length of its comment header set to -1 (the page's checksum redone).
std::vector<uint8_t> negativeVendorLength()
{
    std::vector<uint8_t> file = oggFile(1, 22050, 4000);
    // The first page is 58 bytes long: 27 of header, one segment length and the 30 bytes of the
    // identification header. The comment header starts the second page.
    const size_t second = 58;
    // Byte 26 of a page header is the number of segment lengths that follow it, and the body
    // begins after those.
    const size_t segments = file[second + 26];
    const size_t body = second + 27 + segments;
    // Type 3 marks a Vorbis comment header, so this confirms the offsets above. It is an
    // expectation because an assertion cannot return from a function with a result.
    EXPECT_EQ(file[body], 3);
    for (size_t i = 0; i < 4; i++)
    {
        // The packet starts with its type byte and the six letters "vorbis", so the vendor length
        // is at offset 7. Four bytes of 0xFF read as -1 in a signed 32-bit number.
        file[body + 7 + i] = 0xFF;
    }
    size_t bodyLength = 0;
    for (size_t i = 0; i < segments; i++)
    {
        // The body length is not stored as such; it is the sum of the segment lengths.
        bodyLength += file[second + 27 + i];
    }
    ogg_page page;
    // The page points into the file's bytes, so the new checksum is written straight into them.
    page.header = file.data() + second;
    page.header_len = static_cast<long>(27 + segments);
    page.body = file.data() + body;
    page.body_len = static_cast<long>(bodyLength);
    // With the old checksum the page would be dropped as damaged, and the header with the bad
    // length would not be parsed at all.
    ogg_page_checksum_set(&page);
    return file;
}

TEST_F(OggAudioTest, aSoundWithADamagedHeaderLengthIsRefused)
{
    const DesktopFileHandle file = files.write("vendor.ogg", negativeVendorLength());
    try
    {
        audio->newSound(file);
        FAIL() << "no error";
    }
    catch (const ZidRuntimeException& error)
    {
        // The bad length has to end as an ordinary decoding error that names the file.
        EXPECT_EQ(causeMessage(error), "Error decoding OGG file: " + toUtf8(file.path()));
    }
}

TEST_F(OggAudioTest, undecodableFilesFailWithTheKindsMessages)
{
    const DesktopFileHandle sound = files.write("bad.ogg", std::vector<uint8_t>(3000, 'x'));
    try
    {
        audio->newSound(sound);
        FAIL() << "no error";
    }
    catch (const ZidRuntimeException& error)
    {
        EXPECT_EQ(std::string(error.what()),
                  "Error creating sound Ogg::Sound for file: " + toUtf8(sound.path()));
        // For a sound the path appears twice: in the outer message and again in the cause.
        EXPECT_EQ(causeMessage(error), "Error decoding OGG file: " + toUtf8(sound.path()));
    }
    // An input this short opens as a stream with no channels, so the music fails later, when it is
    // set up, and the cause is about the channel count.
    const DesktopFileHandle shortFile = files.write("short.ogg", std::vector<uint8_t>(100, 'x'));
    try
    {
        audio->newMusic(shortFile);
        FAIL() << "no error";
    }
    catch (const ZidRuntimeException& error)
    {
        EXPECT_EQ(std::string(error.what()),
                  "Error creating music Ogg::Music for file: " + toUtf8(shortFile.path()));
        EXPECT_EQ(causeMessage(error),
                  "Audio: Invalid number of channels. Must be mono, stereo, quad, 5.1, 6.1 or 7.1.");
    }
}

} // namespace
} // namespace zid
