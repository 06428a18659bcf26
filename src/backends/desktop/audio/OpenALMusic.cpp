/*
 * Streams decoded PCM through a small ring of OpenAL buffers on a source borrowed from the audio
 * service. play() takes the source and fills the buffers from the decoder; update() must then be
 * called regularly to take back played buffers, refill and requeue them. Having a source, being
 * listed in audio.music and a sourceID other than -1 go together, and stop() undoes all three and
 * rewinds the decoder. When a decoder reads in steps, update() also advances the next read, which
 * refill() later uses in place of a fresh one.
 */
#include "backends/desktop/audio/OpenALMusic.hpp"

#include "backends/desktop/DesktopFileHandle.hpp"
#include "backends/desktop/audio/OpenALDesktopAudio.hpp"
#include "backends/desktop/audio/OpenALUtils.hpp"
#include "math/MathUtils.hpp"
#include "utils/Errors.hpp"

#include <algorithm>
#include <string>

#include <AL/al.h>

namespace zid
{

std::array<uint8_t, OpenALMusic::bufferSize> OpenALMusic::tempBytes{};

OpenALMusic::OpenALMusic(OpenALDesktopAudio& audio_, const FileHandle& file_)
    : audio(audio_), file(std::make_unique<DesktopFileHandle>(file_.path(), file_.type())),
      audioAlive(audio_.lifetimeToken())
{
}

OpenALMusic::~OpenALMusic()
{
    // The service may already be gone here, and then the audio reference must not be touched; the
    // token tells.
    if (sourceID != -1 && !audioAlive.expired())
    {
        audio.music.removeValue(this, true);
        audio.idleSources.add(sourceID);
    }
}

void OpenALMusic::setup(int32_t channels, int32_t bitDepth, int32_t sampleRate_)
{
    format = OpenALUtils::determineFormat(channels, bitDepth);
    sampleRate = sampleRate_;
}

void OpenALMusic::play()
{
    if (audio.noDevice)
    {
        return;
    }
    if (sourceID == -1)
    {
        sourceID = audio.obtainSource(true);
        if (sourceID == -1)
        {
            return;
        }
        audio.music.add(this);
        if (!hasBuffers)
        {
            // Clears any older error, so that the check below judges the buffer generation alone.
            alGetError();
            alGenBuffers(bufferCount, buffers.data());
            const ALenum errorCode = alGetError();
            if (errorCode != AL_NO_ERROR)
            {
                // The source and the list entry go back, so the music is idle again rather than
                // holding a source it cannot feed.
                audio.music.removeValue(this, true);
                audio.freeSource(sourceID);
                sourceID = -1;
                throw ZidRuntimeException("Unable to allocate audio buffers. AL Error: " +
                                          std::to_string(errorCode));
            }
            hasBuffers = true;
        }
        if (readsInSteps() && !aheadBytes)
        {
            aheadBytes = std::make_unique<std::array<uint8_t, bufferSize>>();
        }
        const auto source = static_cast<ALuint>(sourceID);
        alSourcei(source, AL_LOOPING, AL_FALSE);
        // Applies the stored values, since a setPan made while no source was owned could not reach
        // OpenAL.
        setPan(pan, volume);
        alGetError();
        int32_t queued = 0;
        for (uint32_t buffer : buffers)
        {
            // A short stream queues fewer buffers: with 50000 bytes and reads that fill the array,
            // 40960 and 9040 are queued, the third fill fails and queued is 2.
            if (!fill(buffer))
            {
                break;
            }
            alSourceQueueBuffers(source, 1, &buffer);
            queued += 1;
        }
        // A stream without any data would otherwise count as playing for ever, its empty source
        // restarted at every update.
        if (alGetError() != AL_NO_ERROR || queued == 0)
        {
            stop();
            return;
        }
    }
    if (!isPlaying_)
    {
        alSourcePlay(static_cast<ALuint>(sourceID));
        isPlaying_ = true;
    }
}

bool OpenALMusic::fill(uint32_t buffer)
{
    const int32_t length = read(tempBytes);
    if (length <= 0)
    {
        return fillAfterEnd(buffer);
    }
    upload(buffer, tempBytes.data(), length);
    return true;
}

bool OpenALMusic::fillAfterEnd(uint32_t buffer)
{
    if (!isLooping)
    {
        return false;
    }
    // The rewind is tried once per refill, so a looping stream without data ends instead of
    // spinning here.
    loop();
    const int32_t length = read(tempBytes);
    if (length <= 0)
    {
        return false;
    }
    upload(buffer, tempBytes.data(), length);
    return true;
}

void OpenALMusic::upload(uint32_t buffer, const uint8_t* bytes, int32_t length)
{
    alBufferData(buffer, format, bytes, std::min(length, bufferSize), sampleRate);
}

void OpenALMusic::stepAhead()
{
    try
    {
        if (readStep(*aheadBytes, aheadCount, aheadResult))
        {
            ahead = Ahead::Read;
        }
    }
    catch (...)
    {
        // The next refill reads afresh, as it would have without the read ahead.
        ahead = Ahead::None;
        throw;
    }
}

bool OpenALMusic::refill(uint32_t buffer)
{
    if (ahead == Ahead::None)
    {
        return fill(buffer);
    }
    // Ends with Read, or by the decoder's exception, which stepAhead passes on after setting None.
    while (ahead == Ahead::Reading)
    {
        stepAhead();
    }
    // Cleared before the result is used, so the same bytes cannot be uploaded twice.
    ahead = Ahead::None;
    if (aheadResult <= 0)
    {
        return fillAfterEnd(buffer);
    }
    upload(buffer, aheadBytes->data(), aheadResult);
    return true;
}

// May call stop(), which removes this music from audio.music, so a caller walking that list must
// allow for it.
void OpenALMusic::update()
{
    if (audio.noDevice || sourceID == -1)
    {
        return;
    }
    const auto source = static_cast<ALuint>(sourceID);
    bool end = false;
    ALint processed = 0;
    alGetSourcei(source, AL_BUFFERS_PROCESSED, &processed);
    while (processed-- > 0)
    {
        ALuint buffer = 0;
        alSourceUnqueueBuffers(source, 1, &buffer);
        if (end)
        {
            // The remaining played buffers are still unqueued, otherwise the queued count below
            // could not reach 0.
            continue;
        }
        if (refill(buffer))
        {
            alSourceQueueBuffers(source, 1, &buffer);
        }
        else
        {
            end = true;
        }
    }
    if (!end && aheadBytes && ahead != Ahead::Read)
    {
        if (ahead == Ahead::None)
        {
            ahead = Ahead::Reading;
            aheadCount = 0;
        }
        stepAhead();
    }
    ALint queued = 0;
    alGetSourcei(source, AL_BUFFERS_QUEUED, &queued);
    // If the end comes with two buffers still queued, they play on; later updates read again and
    // rely on the decoder still reporting the end.
    if (end && queued == 0)
    {
        stop();
        return;
    }
    ALint state = 0;
    alGetSourcei(source, AL_SOURCE_STATE, &state);
    // OpenAL stops a source that has played its whole queue, and requeuing alone does not restart
    // it.
    if (isPlaying_ && state != AL_PLAYING)
    {
        alSourcePlay(source);
    }
}

void OpenALMusic::stop()
{
    if (audio.noDevice || sourceID == -1)
    {
        return;
    }
    audio.music.removeValue(this, true);
    ahead = Ahead::None;
    reset();
    audio.freeSource(sourceID);
    sourceID = -1;
    isPlaying_ = false;
}

bool OpenALMusic::isPlaying() const
{
    if (audio.noDevice || sourceID == -1)
    {
        return false;
    }
    return isPlaying_;
}

void OpenALMusic::dispose()
{
    // Comes first because OpenAL refuses to delete buffers still attached to a source.
    stop();
    if (audio.noDevice || !hasBuffers)
    {
        return;
    }
    alDeleteBuffers(bufferCount, buffers.data());
    buffers.fill(0);
    hasBuffers = false;
}

void OpenALMusic::setPan(float pan_, float volume_)
{
    pan = pan_;
    volume = volume_;
    if (audio.noDevice || sourceID == -1)
    {
        return;
    }
    constexpr float quarterTurn = 1.5707964f;
    const auto source = static_cast<ALuint>(sourceID);
    // Places the source on a half circle of radius 1: pan -1 gives about (-1, 0, 0), 0 gives (0,
    // 0, 1) and 1 gives (1, 0, 0), so the distance stays the same.
    alSource3f(source, AL_POSITION, MathUtils::cos((pan - 1) * quarterTurn), 0,
               MathUtils::sin((pan + 1) * quarterTurn));
    alSourcef(source, AL_GAIN, volume);
}

} // namespace zid
