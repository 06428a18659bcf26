#pragma once

// The decoder kinds for Ogg Vorbis files (extension "ogg"): a sound decoded whole by stb_vorbis,
// and a music streamed through OggInputStream. In the silent state neither opens the file.
//
// Main thread only, like all sounds and music.

#include "backends/desktop/audio/OggInputStream.hpp"
#include "backends/desktop/audio/OpenALMusic.hpp"
#include "backends/desktop/audio/OpenALSound.hpp"

#include <cstdint>
#include <memory>
#include <span>

namespace zid
{

class FileHandle;
class OpenALDesktopAudio;

class Ogg
{
public:
    Ogg() = delete;

    class Sound : public OpenALSound
    {
    public:
        // Throws ZidRuntimeException "Error decoding OGG file: " + path when the data does not
        // decode, the file's read errors, and the format errors of the set-up.
        Sound(OpenALDesktopAudio& audio, const FileHandle& file);
    };

    class Music : public OpenALMusic
    {
    public:
        // Opens the stream (its header errors propagate) and sets up 16-bit PCM of its format.
        Music(OpenALDesktopAudio& audio, const FileHandle& file);
        // The stream in use, or none after a rewind.
        const OggInputStream* getInput() const noexcept { return input.get(); }

    protected:
        // Reopens the file after a rewind; a logical stream of another format sets the music up
        // again before its bytes are returned.
        int32_t read(std::span<uint8_t> bytes) override;
        // Closes the stream; the next start allocates new buffers.
        void reset() override;
        // Closes the stream and keeps it, so the reopened stream reuses its buffers.
        void loop() override;

    private:
        void setupFrom(const OggInputStream& stream);

        std::unique_ptr<OggInputStream> input;
        std::unique_ptr<OggInputStream> previousInput;
        int32_t setupChannels = 0;
        int32_t setupRate = 0;
    };
};

} // namespace zid
