#pragma once

// WAV files (RIFF/WAVE): a header parser that stands at the data chunk and then delivers its
// bytes, and the sound and music kinds built on it for the extension "wav".
//
// Accepted: integer PCM (tag 1) of 8 or 16 bits and IEEE floats (tag 3) of 32 or 64 bits; the
// data bytes go out unchanged (8-bit unsigned, wider samples little-endian, frames interleaved).
// Tag 0x55 (MPEG Layer 3 inside a WAV file) passes the parser with no further field read, so that
// the sound kind can hand the file to the MP3 decoder. Chunks are skipped by their size plus the
// pad byte that follows an odd size.
//
// Main thread only, like all sounds and music.

#include "backends/desktop/audio/OpenALMusic.hpp"
#include "backends/desktop/audio/OpenALSound.hpp"
#include "utils/Streams.hpp"

#include <cstdint>
#include <memory>
#include <span>
#include <string>

namespace zid
{

class FileHandle;
class OpenALDesktopAudio;

class Wav
{
public:
    Wav() = delete;

    // A byte stream of the data chunk of a WAV file. Owns the file's stream and closes it when it
    // is closed or destroyed.
    class WavInputStream : public InputStream
    {
    public:
        // Opens the file and parses the header up to the first byte of the data chunk. A missing
        // file throws FileHandle::read's error unchanged; every other failure closes the stream
        // and throws ZidRuntimeException "Error reading WAV file: " + path, whose cause says what
        // was wrong.
        explicit WavInputStream(const FileHandle& file);
        WavInputStream(const WavInputStream&) = delete;
        WavInputStream& operator=(const WavInputStream&) = delete;
        ~WavInputStream() override;

        // Data-chunk bytes into buffer[offset, offset + length): fills it unless the chunk or the
        // file ends first; -1 when nothing is left. Nothing after the data chunk is delivered.
        // Throws IoError when the file cannot be read.
        int32_t read(uint8_t* buffer, int32_t offset, int32_t length) override;
        // The same into the whole span.
        int32_t read(std::span<uint8_t> buffer);
        // Closes the file's stream; a second call does nothing.
        void close() override;

        // The name of a format tag in refusals ("Microsoft ADPCM", ..., "Unknown").
        static std::string getCodecName(int32_t type);

        int32_t channels = 0;
        int32_t bitDepth = 0;
        int32_t sampleRate = 0;
        // Bytes of the data chunk not yet delivered.
        int32_t dataRemaining = 0;
        // The format tag.
        int32_t type = 0;

    private:
        void parseHeader(const std::string& path);
        // Walks to the chunk with the 4-letter id and returns its size; IoError "Chunk not
        // found: " + id at the end of the file.
        int64_t seekToChunk(const char* id);
        // IoError "Unable to skip." when the file ends first.
        void skipFully(int64_t count);
        // The next byte as 0..255, -1 at the end of the file.
        int32_t readByte();
        // The next little-endian 16- or 32-bit value, each missing byte counted as 255.
        uint32_t readLittleEndian(int32_t byteCount);

        std::unique_ptr<InputStream> input;
    };

    // A WAV file decoded whole. In the silent state the file is not even opened.
    class Sound : public OpenALSound
    {
    public:
        // Throws the parser's errors, "Error reading WAV file: " + path when the data cannot be
        // read, and the format errors of the set-up. MPEG data sets the type "mp3" and loads
        // nothing.
        Sound(OpenALDesktopAudio& audio, const FileHandle& file);
    };

    // A WAV file streamed from its data chunk; a rewind reopens the file.
    class Music : public OpenALMusic
    {
    public:
        // Parses the header even in the silent state, so a damaged file fails there too. Throws
        // the parser's errors and the format errors of the set-up (MPEG data has 0 channels).
        Music(OpenALDesktopAudio& audio, const FileHandle& file);

    protected:
        int32_t read(std::span<uint8_t> bytes) override;
        void reset() override;

    private:
        // The open stream, or none after a rewind.
        std::unique_ptr<WavInputStream> input;
    };
};

} // namespace zid
