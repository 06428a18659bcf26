/*
 * Drives the streaming logic of OpenALMusic with a scripted decoder in place of a real file
 * format. Calling play takes a source from the service, fills and queues the buffers through read,
 * and puts the music on the service's list. After that, a test alternates loopback.render, which
 * uses up queued frames, with audio->update, which refills played buffers or ends the stream. The
 * counters of the decoder show how often the data was asked for and rewound.
 */
#include "backends/desktop/audio/OpenALMusic.hpp"

#include "AudioFixtures.hpp"
#include "backends/desktop/audio/OpenALDesktopAudio.hpp"
#include "utils/Errors.hpp"

#include <gtest/gtest.h>

namespace zid
{
namespace
{

using namespace audiotest;

// A decoder that hands out `totalBytes` of mono 16-bit PCM (then the end), counting its calls.
class ScriptedMusic : public OpenALMusic
{
public:
    ScriptedMusic(OpenALDesktopAudio& audio_, const FileHandle& file_, int64_t totalBytes_)
        : OpenALMusic(audio_, file_), totalBytes(totalBytes_)
    {
        setup(1, 16, LoopbackOutput::RATE);
    }

    // Returns the smaller of what is left and what fits, and 0 once the data is used up. With 4000
    // bytes in total, the first call gives 4000 and the next gives 0. Each sample is the
    // little-endian pair 00 30, which is 0x3000 or 12288, loud enough for the peak checks.
    int32_t read(std::span<uint8_t> bytes) override
    {
        reads++;
        const int64_t left = totalBytes - position;
        const auto count = static_cast<int32_t>(std::min<int64_t>(left, static_cast<int64_t>(bytes.size())));
        for (int32_t i = 0; i + 1 < count; i += 2)
        {
            bytes[static_cast<size_t>(i)] = 0x00;
            bytes[static_cast<size_t>(i) + 1] = 0x30;
        }
        position += count;
        return count;
    }
    void reset() override
    {
        resets++;
        position = 0;
    }

    int64_t totalBytes;
    int64_t position = 0;
    int reads = 0;
    int resets = 0;
};

// Frames of one full refill of mono 16-bit PCM.
constexpr int32_t FRAMES_PER_BUFFER = OpenALMusic::bufferSize / 2;

class MusicTest : public LoopbackAudioTest
{
protected:
    // The file handle only satisfies the constructor, since read and reset never touch it. Callers
    // pass int64_t{1} << 40 for a stream that won't end during a test; nothing of that size is
    // allocated.
    std::unique_ptr<ScriptedMusic> scripted(int64_t totalBytes)
    {
        return std::make_unique<ScriptedMusic>(*audio, files.handle("scripted.raw"), totalBytes);
    }
    int32_t queued(const OpenALMusic& music) { return sourceInt(music.getSourceId(), AL_BUFFERS_QUEUED); }
};

TEST_F(MusicTest, keepsThreeBuffersQueuedAndRefillsThePlayedOne)
{
    auto music = scripted(int64_t{1} << 40);
    music->play();
    ASSERT_TRUE(music->isPlaying());
    EXPECT_EQ(queued(*music), 3);
    EXPECT_EQ(music->reads, 3);
    EXPECT_EQ(sourceInt(music->getSourceId(), AL_SOURCE_STATE), AL_PLAYING);
    // Renders 100 frames more than one buffer holds, so exactly one of the three is finished when
    // the update runs, and read goes from 3 calls to 4.
    EXPECT_GT(peak(loopback.render(FRAMES_PER_BUFFER + 100)), 1000);
    audio->update();
    EXPECT_EQ(music->reads, 4);
    EXPECT_EQ(queued(*music), 3);
    // AL_BUFFERS_QUEUED also counts played buffers that have not been unqueued, so the 3 above
    // proves a refill only together with this 0.
    EXPECT_EQ(sourceInt(music->getSourceId(), AL_BUFFERS_PROCESSED), 0);
    music->dispose();
}

TEST_F(MusicTest, aShortStreamPlaysOutAndStops)
{
    auto music = scripted(4000);
    music->play();
    // 4000 bytes are 2000 frames and fit one buffer. The second read returns 0, so no empty
    // buffers are queued behind it.
    EXPECT_EQ(queued(*music), 1);
    const int32_t source = music->getSourceId();
    // 3000 frames pass the end of the 2000 queued. The source has then stopped, but only the
    // update notices that no data is left, gives the source back and rewinds the decoder once.
    loopback.render(3000);
    audio->update();
    EXPECT_FALSE(music->isPlaying());
    EXPECT_EQ(music->getSourceId(), -1);
    EXPECT_EQ(audio->music.size, 0);
    EXPECT_EQ(audio->getIdleSources().items[audio->getIdleSources().size - 1], source);
    EXPECT_EQ(music->resets, 1);
    music->dispose();
}

TEST_F(MusicTest, aLoopingStreamGoesOnWithoutAGapUntilLoopingEnds)
{
    auto music = scripted(4000);
    music->setLooping(true);
    music->play();
    // Every buffer holds one pass: the end of the data rewinds within the same refill.
    EXPECT_EQ(queued(*music), 3);
    // Three buffers of 2000 frames are queued and each pass plays 1000, so an update comes well
    // before the queue runs dry. The 20 passes play 20000 frames, ten times the length of the
    // stream.
    for (int i = 0; i < 20; i++)
    {
        const std::vector<int16_t> mixed = loopback.render(1000);
        audio->update();
        EXPECT_TRUE(music->isPlaying());
        if (i > 0)
        {
            EXPECT_GT(peak(mixed), 1000) << "gap in pass " << i;
        }
    }
    music->setLooping(false);
    // The count bounds the loop, so a stream that fails to end makes the check below fail and
    // doesn't hang the test.
    for (int i = 0; i < 10 && music->isPlaying(); i++)
    {
        loopback.render(2000);
        audio->update();
    }
    EXPECT_FALSE(music->isPlaying());
    music->dispose();
}

TEST_F(MusicTest, aSecondPlayChangesNothing)
{
    auto music = scripted(int64_t{1} << 40);
    music->play();
    const int32_t source = music->getSourceId();
    music->play();
    EXPECT_EQ(music->getSourceId(), source);
    // A repeated play must neither take a second source nor read ahead, as the skipped data would
    // be heard as a jump.
    EXPECT_EQ(music->reads, 3);
    EXPECT_EQ(audio->music.size, 1);
    music->dispose();
}

TEST_F(MusicTest, aStarvedSourceIsRestartedByTheUpdate)
{
    auto music = scripted(int64_t{1} << 40);
    music->play();
    // Four buffers' worth is rendered while three are queued, as when updates come too late.
    // OpenAL stops a source that runs out and doesn't start it again when buffers are added, so
    // the update has to call play on it.
    loopback.render(4 * FRAMES_PER_BUFFER);
    ASSERT_EQ(sourceInt(music->getSourceId(), AL_SOURCE_STATE), AL_STOPPED);
    audio->update();
    EXPECT_EQ(sourceInt(music->getSourceId(), AL_SOURCE_STATE), AL_PLAYING);
    EXPECT_EQ(queued(*music), 3);
    EXPECT_GT(peak(loopback.render(1000)), 1000);
    music->dispose();
}

TEST_F(MusicTest, aStreamWithoutDataDoesNotCountAsPlaying)
{
    auto music = scripted(0);
    music->play();
    // The source taken for the attempt goes back at once when the first fill yields nothing, which
    // leaves all 16 idle.
    EXPECT_FALSE(music->isPlaying());
    EXPECT_EQ(music->getSourceId(), -1);
    EXPECT_EQ(audio->music.size, 0);
    EXPECT_EQ(audio->getIdleSources().size, 16);
    music->dispose();
}

TEST_F(MusicTest, withEverySourceBusyPlayWaitsForAFreeOne)
{
    std::vector<std::unique_ptr<ScriptedMusic>> others;
    for (int i = 0; i < 16; i++)
    {
        others.push_back(scripted(int64_t{1} << 40));
        others.back()->play();
    }
    auto music = scripted(int64_t{1} << 40);
    music->play();
    EXPECT_FALSE(music->isPlaying());
    // No source means no read, so the stream keeps its start for a later try. The waiting music
    // isn't started by itself when a source is freed; play has to be called again.
    EXPECT_EQ(music->reads, 0);
    others[3]->stop();
    music->play();
    EXPECT_TRUE(music->isPlaying());
    for (auto& other : others)
    {
        other->dispose();
    }
    music->dispose();
}

TEST_F(MusicTest, disposeStopsAndDeletesTheBuffers)
{
    auto music = scripted(int64_t{1} << 40);
    music->play();
    const int32_t source = music->getSourceId();
    // Copied by value, so the buffer names can still be queried after dispose.
    const std::array<uint32_t, OpenALMusic::bufferCount> buffers = music->getBuffers();
    for (uint32_t buffer : buffers)
    {
        ASSERT_NE(buffer, 0u);
        ASSERT_EQ(alIsBuffer(buffer), AL_TRUE);
    }
    music->dispose();
    for (uint32_t buffer : buffers)
    {
        EXPECT_EQ(alIsBuffer(buffer), AL_FALSE);
    }
    EXPECT_EQ(music->getSourceId(), -1);
    EXPECT_EQ(audio->getIdleSources().items[audio->getIdleSources().size - 1], source);
    // The source itself survives and returns to the pool, so it must carry no queued buffers over
    // to its next user.
    EXPECT_EQ(sourceInt(source, AL_BUFFERS_QUEUED), 0);
    music->dispose();
    EXPECT_EQ(alGetError(), AL_NO_ERROR);
}

TEST_F(MusicTest, buffersThatCannotBeMadeGiveTheSourceBack)
{
    auto music = scripted(int64_t{1} << 40);
    // Without a current context OpenAL reports every call as an invalid operation.
    alcMakeContextCurrent(nullptr);
    try
    {
        music->play();
        ADD_FAILURE() << "no error";
    }
    catch (const ZidRuntimeException& error)
    {
        EXPECT_EQ(std::string(error.what()),
                  "Unable to allocate audio buffers. AL Error: " + std::to_string(AL_INVALID_OPERATION));
    }
    // The context has to be current again before any further OpenAL call, including those in the
    // fixture's teardown. The play below then succeeds, which shows that the failed attempt left
    // nothing half made.
    alcMakeContextCurrent(audio->context);
    EXPECT_EQ(music->getSourceId(), -1);
    EXPECT_EQ(audio->music.size, 0);
    EXPECT_EQ(audio->getIdleSources().size, 16);
    music->play();
    EXPECT_TRUE(music->isPlaying());
    music->dispose();
}

TEST_F(MusicTest, sitsInFrontOfTheListenerAtFullGain)
{
    auto music = scripted(int64_t{1} << 40);
    music->play();
    // Starts from 9s, so a query that writes nothing can't pass for a right position.
    ALfloat position[3] = {9, 9, 9};
    alGetSource3f(static_cast<ALuint>(music->getSourceId()), AL_POSITION, &position[0], &position[1],
                  &position[2]);
    EXPECT_NEAR(position[0], 0, 1e-6);
    EXPECT_NEAR(position[1], 0, 1e-6);
    EXPECT_NEAR(position[2], 1, 1e-6);
    // Pan is applied as a position, not as a channel balance: 0 is (0, 0, 1) and -1 is (-1, 0, 0),
    // both at distance 1 from the origin. The second argument becomes the gain.
    music->setPan(-1, 0.5f);
    alGetSource3f(static_cast<ALuint>(music->getSourceId()), AL_POSITION, &position[0], &position[1],
                  &position[2]);
    EXPECT_NEAR(position[0], -1, 1e-6);
    EXPECT_NEAR(position[2], 0, 1e-6);
    ALfloat gain = 0;
    alGetSourcef(static_cast<ALuint>(music->getSourceId()), AL_GAIN, &gain);
    EXPECT_FLOAT_EQ(gain, 0.5f);
    music->dispose();
}

TEST_F(MusicTest, aDestroyedMusicLeavesTheServiceList)
{
    auto music = scripted(int64_t{1} << 40);
    music->play();
    const int32_t source = music->getSourceId();
    // Destroyed while playing and without dispose. The destructor must take it off the service's
    // list, or the update at the end would reach a dead object.
    music.reset();
    EXPECT_EQ(audio->music.size, 0);
    EXPECT_EQ(audio->getIdleSources().items[audio->getIdleSources().size - 1], source);
    audio->update();
}

} // namespace
} // namespace zid
