/*
 * Exercises the OpenAL audio service, its sounds and its device watch without depending on real
 * hardware timing. In the loopback tests, playback moves on only when the test calls
 * loopback.render, so a source reaches AL_STOPPED after a known number of rendered frames. The
 * tests then compare three views of the same start: the id that play returned, the id-to-source
 * maps of the service, and what OpenAL reports for the source. Later tests swap the output for one
 * that opens no device, and the watch tests replace the device queries with callbacks on fixture
 * fields.
 */
#include "backends/desktop/audio/OpenALDesktopAudio.hpp"

#include "AudioFixtures.hpp"
#include "backends/desktop/audio/OpenALDeviceWatch.hpp"
#include "backends/desktop/audio/OpenALMusic.hpp"
#include "backends/desktop/audio/OpenALSound.hpp"
#include "backends/desktop/audio/OpenALUtils.hpp"
#include "utils/Errors.hpp"
#include "utils/Text.hpp"

#include <gtest/gtest.h>

namespace zid
{
namespace
{

using namespace audiotest;

// A mono 16-bit sound of `frames` frames of a constant non-zero level.
std::unique_ptr<OpenALSound> loudSound(OpenALDesktopAudio& audio, int32_t frames)
{
    // The sound runs at the output's own rate, so one rendered frame uses up one frame of the
    // sound. That lets a test pick a length that ends inside a render (64 frames against 1024) or
    // outlasts it (100000). The level of 12000 is far above the 1000 that the peak checks ask for.
    auto sound = std::make_unique<OpenALSound>(audio);
    std::vector<int16_t> samples(static_cast<size_t>(frames), 12000);
    sound->setup(std::span<const int16_t>(samples), 1, 16, LoopbackOutput::RATE);
    return sound;
}

// Cuts the pool to four sources, so that a test can use them all up with a handful of sounds or
// music streams.
class SmallPool : public LoopbackAudioTest
{
protected:
    int32_t sources() const override { return 4; }
};

TEST_F(LoopbackAudioTest, createsThePoolAndListensAlongMinusZ)
{
    EXPECT_EQ(audio->getAllSources().size, 16);
    EXPECT_EQ(audio->getIdleSources().size, 16);
    // AL_ORIENTATION returns six floats: the direction the listener faces, here (0, 0, -1),
    // followed by the up vector, here (0, 1, 0).
    ALfloat orientation[6] = {};
    alGetListenerfv(AL_ORIENTATION, orientation);
    EXPECT_EQ(std::vector<float>(orientation, orientation + 6), (std::vector<float>{0, 0, -1, 0, 1, 0}));
}

TEST_F(LoopbackAudioTest, soundStartsAreNumberedOnTheirOwnSources)
{
    auto sound = loudSound(*audio, 100000);
    std::vector<int64_t> ids;
    for (int i = 0; i < 3; i++)
    {
        ids.push_back(sound->play());
    }
    // Ids count starts across the service and are not OpenAL source names, so one sound played
    // three times has three ids, each with its own source.
    EXPECT_EQ(ids, (std::vector<int64_t>{0, 1, 2}));
    std::vector<int32_t> sources;
    for (int64_t id : ids)
    {
        // The lookup falls back to -1 for an id with no source, which keeps a missing entry apart
        // from id 0, a valid first start.
        sources.push_back(audio->soundIdToSource.get(id, -1));
        EXPECT_EQ(sourceState(sources.back()), AL_PLAYING);
        EXPECT_EQ(audio->getSoundId(sources.back()), id);
    }
    EXPECT_NE(sources[0], sources[1]);
    EXPECT_NE(sources[1], sources[2]);
    EXPECT_GT(peak(loopback.render(512)), 1000);

    // Stopping the sound ends all three of its starts and also removes their ids, so an old id
    // can't reach a source that has since passed to another sound.
    sound->stop();
    for (int32_t source : sources)
    {
        EXPECT_EQ(sourceState(source), AL_STOPPED);
        EXPECT_EQ(audio->getSoundId(source), -1);
    }
    // These 256 frames are thrown away, so a tail mixed right after the stop is not measured as
    // part of the silence below.
    loopback.render(256);
    // Silence, up to the mixer's dither.
    EXPECT_LE(peak(loopback.render(512)), 2);
    sound->dispose();
}

TEST_F(LoopbackAudioTest, aReusedSourceLosesItsOldId)
{
    auto shortSound = loudSound(*audio, 64);
    ASSERT_EQ(shortSound->play(), 0);
    const int32_t source = audio->soundIdToSource.get(0, -1);
    // 1024 frames run well past the 64 of the sound, so the source stops by itself. No update call
    // follows: the next play has to notice from the source state that it is free.
    loopback.render(1024);
    ASSERT_EQ(sourceState(source), AL_STOPPED);
    // The ended source is the first idle one again.
    EXPECT_EQ(shortSound->play(), 1);
    EXPECT_EQ(audio->soundIdToSource.get(1, -1), source);
    // Both directions of the mapping must change together. If id 0 still led to this source, a
    // call meant for the ended start would act on start 1.
    EXPECT_EQ(audio->soundIdToSource.get(0, -1), -1);
    EXPECT_EQ(audio->getSoundId(source), 1);
    shortSound->dispose();
}

TEST_F(SmallPool, aStartBeyondThePoolEvictsTheOldestSound)
{
    std::vector<std::unique_ptr<OpenALSound>> sounds;
    std::vector<int32_t> sources;
    for (int i = 0; i < 5; i++)
    {
        sounds.push_back(loudSound(*audio, 100000));
    }
    for (int i = 0; i < 4; i++)
    {
        ASSERT_EQ(sounds[static_cast<size_t>(i)]->play(), i);
        sources.push_back(audio->soundIdToSource.get(i, -1));
    }
    // Four sources are playing and the fifth start needs one. The oldest start, id 0, gives way,
    // so id 4 lands on sources[0] while ids 1 to 3 keep theirs.
    EXPECT_EQ(sounds[4]->play(), 4);
    // The first sound was stopped and its source now plays the fifth.
    EXPECT_EQ(audio->soundIdToSource.get(4, -1), sources[0]);
    EXPECT_EQ(sourceInt(sources[0], AL_BUFFER), sounds[4]->getBufferID());
    EXPECT_EQ(sourceState(sources[0]), AL_PLAYING);
    EXPECT_EQ(audio->soundIdToSource.get(0, -1), -1);
    for (size_t i = 1; i < 4; i++)
    {
        EXPECT_EQ(sourceInt(sources[i], AL_BUFFER), sounds[i]->getBufferID());
        EXPECT_EQ(sourceState(sources[i]), AL_PLAYING);
    }
    for (auto& sound : sounds)
    {
        sound->dispose();
    }
}

TEST_F(SmallPool, aStartFindingNothingToEvictPlaysNothing)
{
    // Three sources go to music, one to a sound: the ring's next slot is empty.
    TempFiles wavs;
    // Declared after the files and therefore destroyed before them, also when a failed assertion
    // leaves the test early, so no music outlives the file it streams from.
    std::vector<std::unique_ptr<Music>> music;
    for (int i = 0; i < 3; i++)
    {
        music.push_back(audio->newMusic(wavs.write(
            "m" + std::to_string(i) + ".wav", wavFile(1, LoopbackOutput::RATE, 16, rampSamples(60000)))));
        music.back()->play();
        ASSERT_TRUE(music.back()->isPlaying());
    }
    auto first = loudSound(*audio, 100000);
    auto second = loudSound(*audio, 100000);
    auto third = loudSound(*audio, 100000);
    EXPECT_EQ(first->play(), 0);
    // Each failed start still takes a ring slot; the slots after the first sound's are empty.
    for (int i = 0; i < 3; i++)
    {
        EXPECT_EQ(second->play(), -1);
    }
    // The ring has come round to the first sound: it is stopped and its source reused.
    EXPECT_EQ(third->play(), 1);
    EXPECT_EQ(sourceInt(audio->soundIdToSource.get(1, -1), AL_BUFFER), third->getBufferID());
    for (auto& m : music)
    {
        m->dispose();
    }
    first->dispose();
    second->dispose();
    third->dispose();
}

TEST_F(SmallPool, musicTakesTheFirstIdleSourceAndGivesItBackAtTheEnd)
{
    // A copy of the idle list, to compare with after the list has changed.
    const IntArray before = audio->getIdleSources();
    auto music =
        audio->newMusic(files.write("m.wav", wavFile(1, LoopbackOutput::RATE, 16, rampSamples(60000))));
    music->play();
    const int32_t owned = dynamic_cast<OpenALMusic&>(*music).getSourceId();
    EXPECT_EQ(owned, before.items[0]);
    ASSERT_EQ(audio->getIdleSources().size, 3);
    // Taking a source moves the last idle entry into the gap: with idle sources a, b, c, d, music
    // takes a and d becomes the first entry. On stop, a is appended at the end. Code that relies
    // on the order of the idle list has to allow for this.
    EXPECT_EQ(audio->getIdleSources().items[0], before.items[3]);
    EXPECT_EQ(audio->music.size, 1);
    music->stop();
    ASSERT_EQ(audio->getIdleSources().size, 4);
    EXPECT_EQ(audio->getIdleSources().items[3], owned);
    EXPECT_EQ(audio->music.size, 0);
    music->dispose();
}

TEST_F(LoopbackAudioTest, sizesUploadWholeFrames)
{
    struct Case
    {
        int32_t channels;
        int32_t bits;
        size_t bytes;
        int32_t uploaded;
    };
    // Bytes that don't fill a frame are cut off. Stereo 16-bit has 4-byte frames, so 10001 becomes
    // 10000; stereo 32-bit has 8-byte frames, so 4003 becomes 500 * 8 = 4000. Mono 8-bit has
    // nothing to cut, and empty data gives an empty buffer and not an error.
    for (const Case c :
         {Case{2, 16, 10001, 10000}, Case{1, 8, 10001, 10001}, Case{2, 32, 4003, 4000}, Case{1, 16, 0, 0}})
    {
        OpenALSound sound(*audio);
        const std::vector<uint8_t> bytes(c.bytes, 0x80);
        sound.setup(std::span<const uint8_t>(bytes), c.channels, c.bits, 8000);
        EXPECT_EQ(bufferInt(sound.getBufferID(), AL_SIZE), c.uploaded) << c.channels << "x" << c.bits;
        sound.dispose();
    }
}

TEST_F(LoopbackAudioTest, anEmptySoundEndsAtOnce)
{
    OpenALSound sound(*audio);
    sound.setup(std::span<const uint8_t>(), 1, 16, 8000);
    const int64_t id = sound.play();
    ASSERT_EQ(id, 0);
    // Even a start with no frames gets an id and a source; it takes a mixer pass to bring the
    // source to AL_STOPPED. The id keeps its source after this natural end.
    loopback.render(64);
    EXPECT_EQ(sourceState(audio->soundIdToSource.get(id, -1)), AL_STOPPED);
    sound.dispose();
}

TEST_F(LoopbackAudioTest, disposeDetachesTheBufferOnceAndForgetsTheSound)
{
    auto sound = loudSound(*audio, 100000);
    sound->play();
    const int32_t source = audio->soundIdToSource.get(0, -1);
    const int32_t buffer = sound->getBufferID();
    sound->dispose();
    EXPECT_EQ(sound->getBufferID(), -1);
    // OpenAL refuses to delete a buffer that is still attached to a source, so dispose has to
    // clear AL_BUFFER on the source before it deletes the buffer.
    EXPECT_EQ(sourceInt(source, AL_BUFFER), 0);
    EXPECT_EQ(alIsBuffer(static_cast<ALuint>(buffer)), AL_FALSE);
    EXPECT_EQ(std::count(audio->recentSounds.begin(), audio->recentSounds.end(), sound.get()), 0);
    // A second dispose must make no OpenAL call that fails, which the error check after it would
    // show.
    sound->dispose();
    EXPECT_EQ(alGetError(), AL_NO_ERROR);
}

TEST_F(LoopbackAudioTest, aDestroyedSoundLeavesTheRing)
{
    {
        auto sound = loudSound(*audio, 100);
        sound->play();
        ASSERT_EQ(audio->recentSounds[0], sound.get());
        sound->dispose();
    }
    auto undisposed = std::make_unique<OpenALSound>(*audio);
    // Puts the sound in the ring directly, without a play. It is then destroyed without dispose,
    // so only its destructor can clear the slot; the ring holds plain pointers and would otherwise
    // keep a dangling one.
    audio->retain(undisposed.get(), false);
    undisposed.reset();
    for (OpenALSound* slot : audio->recentSounds)
    {
        EXPECT_EQ(slot, nullptr);
    }
}

TEST_F(LoopbackAudioTest, extensionsChooseTheDecoder)
{
    // Upper-case extensions are found in lower case.
    auto sound = audio->newSound(files.write("Sound.OGG", oggFile(1, 22050, 4000)));
    EXPECT_NE(dynamic_cast<OpenALSound&>(*sound).getBufferID(), -1);
    sound->dispose();

    struct Case
    {
        const char* name;
        bool music;
        const char* message;
    };
    // The error comes from the extension alone, and a name without one is refused in the same way.
    // The message ends with the path, so a caller can tell which file was meant.
    for (const Case c : {Case{"noise.flac", false, "Unknown file extension for sound: "},
                         Case{"noextension", false, "Unknown file extension for sound: "},
                         Case{"noise.flac", true, "Unknown file extension for music: "}})
    {
        const DesktopFileHandle file = files.write(c.name, {1, 2, 3});
        try
        {
            if (c.music)
            {
                audio->newMusic(file);
            }
            else
            {
                audio->newSound(file);
            }
            ADD_FAILURE() << c.name << ": no error";
        }
        catch (const ZidRuntimeException& error)
        {
            EXPECT_EQ(std::string(error.what()), c.message + toUtf8(file.path()));
        }
    }
}

TEST_F(LoopbackAudioTest, disposeReleasesEverySourceAndTheDevice)
{
    auto sound = loudSound(*audio, 100000);
    sound->play();
    const IntArray sources = audio->getAllSources();
    sound->dispose();
    audio->dispose();
    EXPECT_TRUE(audio->noDevice);
    EXPECT_EQ(audio->getAllSources().size, 0);
    EXPECT_EQ(audio->device, nullptr);
    // Everything after dispose finds the silent state.
    EXPECT_EQ(audio->obtainSource(false), -1);
    audio->dispose();
}

TEST(OpenALDesktopAudioSilent, withoutADeviceEverythingIsQuiet)
{
    TempFiles files;
    // The opener returns null, as when no output device can be opened. The service then has to
    // construct normally and go silent, not throw.
    OpenALDesktopAudio::Output none{[] { return static_cast<ALCdevice*>(nullptr); }, {}};
    OpenALDesktopAudio audio(16, 9, 512, none);
    EXPECT_TRUE(audio.noDevice);
    // Three bytes are no Ogg file, yet loading succeeds, so the silent service doesn't decode what
    // it is given. Its play returns 0, not the -1 of a start that found no source.
    auto sound = audio.newSound(files.write("a.ogg", {1, 2, 3}));
    EXPECT_EQ(sound->play(), 0);
    auto music = audio.newMusic(files.write("b.ogg", {1, 2, 3}));
    music->play();
    EXPECT_FALSE(music->isPlaying());
    audio.update();
    sound->dispose();
    music->dispose();
    audio.dispose();
}

TEST(OpenALDesktopAudioSilent, refusesAnEmptyPool)
{
    OpenALDesktopAudio::Output none{[] { return static_cast<ALCdevice*>(nullptr); }, {}};
    // The source count is checked even when there is no device, so a wrong setting fails on every
    // machine and not just on those with sound.
    EXPECT_THROW(OpenALDesktopAudio(0, 9, 512, none), ArgumentError);
}

TEST(OpenALDesktopAudioDefault, opensTheDefaultOutputOrStaysSilent)
{
    useNullAudioBackend();
    OpenALDesktopAudio audio(16, 9, 512);
    // Whether a device opens depends on the machine, so the pool is checked only if one did.
    // Construction and dispose must work either way.
    if (!audio.noDevice)
    {
        EXPECT_EQ(audio.getAllSources().size, 16);
        EXPECT_FALSE(OpenALDesktopAudio::getAvailableOutputDevices().empty());
    }
    audio.dispose();
}

// The device watch on fake devices.
class DeviceWatchTest : public ::testing::Test
{
protected:
    // Builds the callbacks that the watch polls through. Without withReopen the reopen callback
    // stays empty, which is how the watch learns that it can only log. The callbacks capture the
    // fixture, so a watch must not outlive it.
    OpenALDeviceWatch::Operations operations(bool withReopen)
    {
        OpenALDeviceWatch::Operations ops;
        ops.isConnected = [this] { return connected.load(); };
        ops.availableDevices = [this]
        {
            std::lock_guard<std::mutex> guard(lock);
            return devices;
        };
        if (withReopen)
        {
            ops.reopen = [this] { reopens++; };
        }
        ops.log = [this](std::u16string_view message)
        {
            std::lock_guard<std::mutex> guard(lock);
            logged.push_back(toUtf8(message));
        };
        return ops;
    }

    std::atomic<bool> connected{true};
    std::atomic<int> reopens{0};
    // Guards devices and logged, which the callbacks may use from the watch's own thread once
    // start was called. Tests that only call poll stay on one thread and change the list without
    // it.
    std::mutex lock;
    std::vector<std::string> devices{"Speakers"};
    std::vector<std::string> logged;
};

TEST_F(DeviceWatchTest, reopensWhenTheListChangesOrTheDeviceIsLost)
{
    OpenALDeviceWatch watch(operations(true));
    // The first poll sees a list where there was none.
    EXPECT_EQ(watch.poll(), OpenALDeviceWatch::PERIOD);
    EXPECT_EQ(reopens, 1);
    watch.poll();
    EXPECT_EQ(reopens, 1);
    devices.push_back("Headset");
    watch.poll();
    EXPECT_EQ(reopens, 2);
    EXPECT_EQ(watch.getLastAvailableDevices(), devices);
    connected = false;
    // A lost device is retried once per period, never in a tight loop.
    EXPECT_EQ(watch.poll(), OpenALDeviceWatch::PERIOD);
    EXPECT_EQ(watch.poll(), OpenALDeviceWatch::PERIOD);
    EXPECT_EQ(reopens, 4);
}

TEST_F(DeviceWatchTest, withoutReopenItLogsOnceAndKeepsPolling)
{
    OpenALDeviceWatch watch(operations(false));
    // The first list is where the watch starts from, not a change.
    watch.poll();
    EXPECT_TRUE(logged.empty());
    devices.push_back("Headset");
    watch.poll();
    connected = false;
    watch.poll();
    watch.poll();
    EXPECT_EQ(logged,
              (std::vector<std::string>{
                  "Audio devices changed; the device cannot be reopened, so audio stays on the same device",
                  "Audio device disconnected"}));
    // Coming back logs nothing but arms the message again: the second loss brings the count from 2
    // to 3, while the repeated poll during the first loss added none.
    connected = true;
    watch.poll();
    connected = false;
    watch.poll();
    EXPECT_EQ(logged.size(), 3u);
    EXPECT_EQ(logged.back(), "Audio device disconnected");
}

TEST_F(DeviceWatchTest, stopCutsTheWaitShort)
{
    connected = false;
    OpenALDeviceWatch watch(operations(true));
    watch.start();
    // Waits until the thread has done its first poll, so that stop meets a running thread. That
    // poll sees both a new list and a lost device but reopens once.
    while (reopens.load() == 0)
    {
        std::this_thread::yield();
    }
    const auto started = std::chrono::steady_clock::now();
    watch.stop();
    // The thread waits a whole period between polls; stop must not wait for it to pass.
    EXPECT_LT(std::chrono::steady_clock::now() - started, OpenALDeviceWatch::PERIOD);
    // One poll and then the wait: no retry without pause.
    EXPECT_EQ(reopens.load(), 1);
    watch.stop();
}

} // namespace
} // namespace zid
