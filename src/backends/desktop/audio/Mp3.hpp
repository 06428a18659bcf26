#pragma once

// The decoder kinds for MPEG audio files (extension "mp3", and WAV files that carry MPEG data):
// a sound decoded whole and a music decoded frame by frame, both through libmpg123 behind the
// small frame interface below. Output is interleaved 16-bit little-endian PCM; a single-channel
// stream decodes as mono, every other mode as stereo, and later frames of another channel count
// are mixed or doubled into the first frame's layout.
//
// Main thread only, like all sounds and music.

#include "backends/desktop/audio/OpenALMusic.hpp"
#include "backends/desktop/audio/OpenALSound.hpp"

#include <cstdint>
#include <memory>
#include <optional>
#include <span>
#include <vector>

namespace zid
{

class FileHandle;
class InputStream;
class OpenALDesktopAudio;

namespace detail
{

// The header of an MPEG audio frame.
struct MpegHeader
{
    // 3 for a single channel (the other modes are the stereo kinds).
    int32_t mode_ = 0;
    int32_t sampleRate = 0;

    int32_t mode() const noexcept { return mode_; }
    int32_t getSampleRate() const noexcept { return sampleRate; }
};

// The decoded PCM of one frame, in the channel layout it was made for.
class MpegOutputBuffer
{
public:
    // The most one frame yields: 1152 samples x 2 channels x 2 bytes.
    static constexpr int32_t MAX_FRAME_BYTES = 4608;

    explicit MpegOutputBuffer(int32_t channels);
    int32_t getChannels() const noexcept { return channels; }
    const uint8_t* getBuffer() const noexcept { return bytes.data(); }
    // The bytes written since the last reset; empties the buffer.
    int32_t reset() noexcept;
    // Appends interleaved 16-bit samples of `sourceChannels` channels, converted to this buffer's
    // channel count; what does not fit is dropped.
    void append(const uint8_t* samples, size_t byteCount, int32_t sourceChannels);

private:
    int32_t channels;
    std::vector<uint8_t> bytes;
    int32_t count = 0;
};

// An MPEG audio bit stream over a byte stream, read one frame at a time. The current frame stays
// current until closeFrame. Owns the byte stream.
class MpegBitstream
{
public:
    // Throws IoError when the decoder cannot be set up.
    explicit MpegBitstream(std::unique_ptr<InputStream> input);
    MpegBitstream(const MpegBitstream&) = delete;
    MpegBitstream& operator=(const MpegBitstream&) = delete;
    ~MpegBitstream();

    // The current frame's header, or none at the end. Throws IoError when the byte stream
    // fails (with its error as cause).
    std::optional<MpegHeader> readFrame();
    // Decodes the current frame into the output buffer.
    void decodeFrame(MpegOutputBuffer& output);
    void closeFrame() noexcept;
    // Closes the byte stream; the bit stream ends.
    void close();

private:
    struct State;
    std::unique_ptr<State> state;
};

} // namespace detail

class Mp3
{
public:
    Mp3() = delete;

    class Sound : public OpenALSound
    {
    public:
        // Throws ZidRuntimeException "Error reading audio data." with the cause, also for a file
        // without frames.
        Sound(OpenALDesktopAudio& audio, const FileHandle& file);
    };

    class Music : public OpenALMusic
    {
    public:
        // Reads the first frame's header to set up. Throws "Empty MP3" for a file without frames,
        // "Error while preloading MP3" with the cause when the stream fails.
        Music(OpenALDesktopAudio& audio, const FileHandle& file);

    protected:
        // Whole frames until fewer than 4608 bytes of room would remain. Throws "Error reading
        // audio data." with the cause (after a rewind).
        int32_t read(std::span<uint8_t> bytes) override;
        void reset() override;

    private:
        void setupFrom(const detail::MpegHeader& header);

        std::unique_ptr<detail::MpegBitstream> bitstream;
        std::unique_ptr<detail::MpegOutputBuffer> outputBuffer;
    };
};

} // namespace zid
