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
        // Audio packets decoded a step. A page of the game's title music holds about 54,000
        // samples (more than two buffers) and took about 1.3 ms of one frame decoded whole.
        static constexpr int32_t READ_STEP_PACKETS = 2;

        // Reads in steps of READ_STEP_PACKETS packets.
        bool readsInSteps() const noexcept override { return true; }
        bool readStep(std::span<uint8_t> bytes, int32_t& count, int32_t& result) override;

    private:
        void setupFrom(const OggInputStream& stream);
        // The stream to read from, reopened after a rewind; the whole frames of `bytes`.
        std::span<uint8_t> prepareRead(std::span<uint8_t> bytes);
        // After a read that gave `count` bytes: a logical stream of another format sets the
        // music up again.
        void afterRead(int32_t count);

        std::unique_ptr<OggInputStream> input;
        std::unique_ptr<OggInputStream> previousInput;
        int32_t setupChannels = 0;
        int32_t setupRate = 0;
        // The length of the read that readStep goes on with; -1 between reads.
        int32_t stepLength = -1;
    };
};

} // namespace zid
