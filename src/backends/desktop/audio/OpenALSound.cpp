/*
 * Uploads decoded PCM into a single OpenAL buffer and plays it by attaching that buffer to sources
 * borrowed from the audio service. Both setup overloads reduce their input to a pointer and a byte
 * count and meet in upload, which fills bufferID; play, stop and dispose then work from that one
 * field, where -1 means no buffer. Without a device these three return before touching OpenAL or
 * the service's sources.
 */
#include "backends/desktop/audio/OpenALSound.hpp"

#include "backends/desktop/audio/OpenALDesktopAudio.hpp"
#include "backends/desktop/audio/OpenALUtils.hpp"

#include <AL/al.h>

namespace zid
{

OpenALSound::OpenALSound(OpenALDesktopAudio& audio_) : audio(audio_), audioAlive(audio_.lifetimeToken())
{
}

// The service may be destroyed first, which leaves the audio reference dangling; the weak token
// tells whether it may still be used.
OpenALSound::~OpenALSound()
{
    if (!audioAlive.expired())
    {
        audio.forget(this);
    }
}

void OpenALSound::setup(std::span<const uint8_t> bytes, int32_t channels, int32_t bitDepth,
                        int32_t sampleRate)
{
    const int64_t frameSize = int64_t{channels} * (bitDepth / 8);
    if (frameSize <= 0)
    {
        // A channel count of 0 (a damaged header) or -1 (an MP3 without frames), or a depth below
        // 8 bits: the format check refuses each of these with its message.
        OpenALUtils::determineFormat(channels, bitDepth);
    }
    const auto size = static_cast<int64_t>(bytes.size());
    // Cuts the size down to whole frames: 103 bytes of 16-bit stereo have a frame size of 4, so
    // 103 % 4 = 3 bytes are dropped and 100 uploaded.
    const int64_t length = frameSize > 0 ? size - size % frameSize : 0;
    upload(bytes.data(), static_cast<int32_t>(length), channels, bitDepth, sampleRate);
}

void OpenALSound::setup(std::span<const int16_t> samples, int32_t channels, int32_t bitDepth,
                        int32_t sampleRate)
{
    // upload counts bytes and a sample takes two, so 1000 samples are passed as 2000.
    upload(samples.data(), static_cast<int32_t>(samples.size() * 2), channels, bitDepth, sampleRate);
}

void OpenALSound::upload(const void* data, int32_t size, int32_t channels, int32_t bitDepth,
                         int32_t sampleRate)
{
    if (bufferID != -1)
    {
        return;
    }
    // The format is checked before the buffer is made, so a refused format leaves nothing behind.
    const int32_t format = OpenALUtils::determineFormat(channels, bitDepth);
    ALuint buffer = 0;
    alGenBuffers(1, &buffer);
    bufferID = static_cast<int32_t>(buffer);
    alBufferData(buffer, format, data, size, sampleRate);
}

int64_t OpenALSound::play()
{
    return play(1);
}

int64_t OpenALSound::play(float volume)
{
    if (audio.noDevice)
    {
        return 0;
    }
    int32_t source = audio.obtainSource(false);
    // retain gets true only when no source was free; it has to run before the second obtainSource,
    // which can succeed only if that call released one.
    if (source == -1)
    {
        audio.retain(this, true);
        source = audio.obtainSource(false);
    }
    else
    {
        audio.retain(this, false);
    }
    if (source == -1)
    {
        return -1;
    }
    const int64_t id = audio.getSoundId(source);
    const auto name = static_cast<ALuint>(source);
    // Buffer name 0 detaches whatever the source held, so a sound without a buffer plays nothing.
    // Looping and gain are set each time because an OpenAL source keeps its settings from earlier
    // use.
    alSourcei(name, AL_BUFFER, bufferID == -1 ? 0 : bufferID);
    alSourcei(name, AL_LOOPING, AL_FALSE);
    alSourcef(name, AL_GAIN, volume);
    alSourcePlay(name);
    return id;
}

void OpenALSound::stop()
{
    if (audio.noDevice)
    {
        return;
    }
    audio.stopSourcesWithBuffer(bufferID);
}

void OpenALSound::dispose()
{
    if (audio.noDevice || bufferID == -1)
    {
        return;
    }
    // Sources must let go of the buffer first, since OpenAL refuses to delete one that is still
    // attached.
    audio.freeBuffer(bufferID);
    const auto buffer = static_cast<ALuint>(bufferID);
    alDeleteBuffers(1, &buffer);
    // From here on a repeated dispose returns at the guard above, and upload would accept new
    // data.
    bufferID = -1;
    audio.forget(this);
}

} // namespace zid
