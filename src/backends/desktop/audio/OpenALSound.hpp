#pragma once

// A short sound decoded whole into one OpenAL buffer when it is loaded and started on any free
// source of the audio service each time it plays, so that several instances can play at once. The
// decoder kinds (Ogg::Sound, Mp3::Sound, Wav::Sound) derive from it, decode in their constructor
// and hand the PCM to a setup.
//
// The sound owns its buffer (-1 while it has none: before setup, in the silent state, after
// dispose); the service owns the sources. Main thread only.

#include "audio/Sound.hpp"

#include <cstdint>
#include <memory>
#include <optional>
#include <span>
#include <string>

namespace zid
{

class OpenALDesktopAudio;

class OpenALSound : public Sound
{
public:
    explicit OpenALSound(OpenALDesktopAudio& audio);
    OpenALSound(const OpenALSound&) = delete;
    OpenALSound& operator=(const OpenALSound&) = delete;
    // No OpenAL call; an undisposed sound only leaves the service's ring of recent sounds.
    ~OpenALSound() override;

    // Uploads interleaved PCM bytes (8-bit unsigned, 16-bit signed, 32-bit float or 64-bit double,
    // the machine's byte order); a partial last frame is dropped. Throws the format errors of
    // OpenALUtils::determineFormat, also for a frame size of 0 or less. Does nothing when the
    // sound already has a buffer.
    void setup(std::span<const uint8_t> bytes, int32_t channels, int32_t bitDepth, int32_t sampleRate);
    // Uploads interleaved 16-bit samples, all of them.
    void setup(std::span<const int16_t> samples, int32_t channels, int32_t bitDepth, int32_t sampleRate);

    // play(1).
    int64_t play() override;
    // Starts an instance at `volume`. Returns its sound id, -1 when no source could be had even
    // after evicting the oldest sound of the ring, 0 in the silent state.
    int64_t play(float volume);
    // Stops every playing instance of this sound.
    void stop();
    // Stops and detaches every instance and deletes the buffer. A second call does nothing.
    void dispose() override;

    // A registry type name set by a decoder that found data of another type, or none.
    void setType(std::u16string type) { type_ = std::move(type); }
    const std::optional<std::u16string>& getType() const noexcept { return type_; }

    // The OpenAL buffer, -1 for none.
    int32_t getBufferID() const noexcept { return bufferID; }

protected:
    OpenALDesktopAudio& audio;

private:
    void upload(const void* data, int32_t size, int32_t channels, int32_t bitDepth, int32_t sampleRate);

    int32_t bufferID = -1;
    std::optional<std::u16string> type_;
    std::weak_ptr<void> audioAlive;
};

} // namespace zid
