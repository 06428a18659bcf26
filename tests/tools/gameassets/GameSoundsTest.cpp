// The game's sounds and music as the game loads them: through internal file handles from the
// program's store, into the real audio service on OpenAL Soft's null output, and through the
// engine's own WAV and Ogg decoders. Every file must decode to the rate, channel count and length
// that its generator declares.

#include "backends/desktop/DesktopFileHandle.hpp"
#include "backends/desktop/audio/OggInputStream.hpp"
#include "backends/desktop/audio/OpenALDesktopAudio.hpp"
#include "backends/desktop/audio/OpenALMusic.hpp"
#include "backends/desktop/audio/OpenALSound.hpp"
#include "backends/desktop/audio/Wav.hpp"
#include "gameassets/AssetFigures.hpp"
#include "utils/Text.hpp"

#include <cctype>
#include <cstdint>
#include <cstdlib>
#include <memory>
#include <ostream>
#include <string>
#include <vector>

#include <AL/al.h>
#include <gtest/gtest.h>

namespace gameassets
{
// Failures name the file rather than dumping the figures' bytes.
void PrintTo(const SoundFigures& f, std::ostream* out)
{
    *out << f.file;
}
} // namespace gameassets

namespace zid
{
namespace
{

using gameassets::SoundFigures;
using gameassets::SoundKind;

DesktopFileHandle stored(const char* file)
{
    return DesktopFileHandle(fromUtf8(file), Files::FileType::Internal);
}

// Frames of 16-bit PCM that the streaming decoder gives for the whole file, checking that every
// logical stream has the declared format.
int64_t streamedFrames(const SoundFigures& f)
{
    OggInputStream stream(stored(f.file).read());
    std::vector<uint8_t> buffer(4096);
    int64_t bytes = 0;
    for (int32_t n = stream.read(buffer); n > 0; n = stream.read(buffer))
    {
        EXPECT_EQ(stream.getChannels(), f.channels);
        EXPECT_EQ(stream.getSampleRate(), f.sampleRate);
        bytes += n;
    }
    stream.close();
    return bytes / (2 * f.channels);
}

class GameSounds : public ::testing::TestWithParam<SoundFigures>
{
protected:
    static void SetUpTestSuite()
    {
        setenv("ALSOFT_DRIVERS", "null", 0);
        setenv("ALSOFT_LOGLEVEL", "0", 0);
        audio = std::make_unique<OpenALDesktopAudio>(16, 9, 512);
    }
    static void TearDownTestSuite()
    {
        audio->dispose();
        audio.reset();
    }

    static std::unique_ptr<OpenALDesktopAudio> audio;
};

std::unique_ptr<OpenALDesktopAudio> GameSounds::audio;

TEST_P(GameSounds, decodesToTheDeclaredFormatAndLength)
{
    const SoundFigures& f = GetParam();
    if (f.kind == SoundKind::Wave)
    {
        Wav::WavInputStream wav(stored(f.file));
        EXPECT_EQ(wav.type, 1); // integer PCM
        EXPECT_EQ(wav.bitDepth, 16);
        EXPECT_EQ(wav.channels, f.channels);
        EXPECT_EQ(wav.sampleRate, f.sampleRate);
        EXPECT_EQ(wav.dataRemaining, f.frames * f.channels * 2);
        wav.close();
    }
    else
    {
        EXPECT_EQ(streamedFrames(f), f.frames);
    }
}

TEST_P(GameSounds, loadsIntoTheAudioServiceAsTheGameLoadsIt)
{
    const SoundFigures& f = GetParam();
    if (audio->noDevice)
    {
        GTEST_SKIP() << "OpenAL Soft opened no output";
    }
    if (f.kind == SoundKind::Music)
    {
        std::unique_ptr<Music> music = audio->newMusic(stored(f.file));
        auto& streamed = dynamic_cast<OpenALMusic&>(*music);
        EXPECT_EQ(streamed.getRate(), f.sampleRate);
        EXPECT_EQ(streamed.getFormat(), f.channels == 1 ? AL_FORMAT_MONO16 : AL_FORMAT_STEREO16);
        music->dispose();
        return;
    }
    std::unique_ptr<Sound> sound = audio->newSound(stored(f.file));
    const int32_t buffer = dynamic_cast<OpenALSound&>(*sound).getBufferID();
    ASSERT_NE(buffer, -1);
    ALint rate = 0;
    ALint channels = 0;
    ALint bits = 0;
    ALint size = 0;
    alGetBufferi(static_cast<ALuint>(buffer), AL_FREQUENCY, &rate);
    alGetBufferi(static_cast<ALuint>(buffer), AL_CHANNELS, &channels);
    alGetBufferi(static_cast<ALuint>(buffer), AL_BITS, &bits);
    alGetBufferi(static_cast<ALuint>(buffer), AL_SIZE, &size);
    EXPECT_EQ(rate, f.sampleRate);
    EXPECT_EQ(channels, f.channels);
    EXPECT_EQ(bits, 16);
    EXPECT_EQ(size, f.frames * f.channels * 2);
    sound->dispose();
}

TEST_P(GameSounds, lastsAsLongAsItsUseAllows)
{
    const SoundFigures& f = GetParam();
    const double seconds = static_cast<double>(f.frames) / f.sampleRate;
    if (f.kind == SoundKind::Music)
    {
        EXPECT_GE(seconds, 15.0);
        EXPECT_LE(seconds, 30.0);
    }
    else
    {
        // Effects answer a single event; none holds the game up.
        EXPECT_GT(seconds, 0.05);
        EXPECT_LE(seconds, 2.5);
    }
}

std::string caseName(const ::testing::TestParamInfo<SoundFigures>& param)
{
    std::string name;
    for (const char* c = param.param.file; *c != '\0'; ++c)
    {
        if (std::isalnum(static_cast<unsigned char>(*c)) != 0)
        {
            name += *c;
        }
    }
    return name;
}

INSTANTIATE_TEST_SUITE_P(Stored, GameSounds, ::testing::ValuesIn(gameassets::SOUNDS), caseName);

} // namespace
} // namespace zid
