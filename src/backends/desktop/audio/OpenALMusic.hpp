#pragma once

// Streamed music: while it plays it owns one source of the audio service and keeps three OpenAL
// buffers of 40960 bytes queued on it, refilling each from its decoder in update() once OpenAL
// has played it. Looping happens in the stream: at the end of the data the decoder is rewound and
// the same refill goes on with the first data, without a gap.
//
// A decoder that can read in steps (readStep) has the next refill's read done ahead, one bounded
// step an update, so that decoding a whole buffer (about a millisecond of the frame for Ogg) is
// spread over the frames before the refill instead of falling into the one frame that needs it.
// The refill then uploads what the steps read, finishing the read first if the steps have not;
// the buffers get the same bytes in the same order either way. Whether to loop is decided at the
// refill, as without steps.
//
// Abstract: the decoder kinds (Ogg::Music, Mp3::Music, Wav::Music) supply PCM through read and
// reset and announce their format through setup. The music owns its three buffers (made at the
// first play, deleted by dispose) and its copy of the file handle; the source is borrowed.
//
// Main thread only: every music shares one class-wide scratch array for its refills, and refills
// allocate nothing.

#include "audio/Music.hpp"

#include <array>
#include <cstdint>
#include <memory>
#include <span>

namespace zid
{

class FileHandle;
class OpenALDesktopAudio;

class OpenALMusic : public Music
{
public:
    // Bytes of one refill.
    static constexpr int32_t bufferSize = 40960;
    // OpenAL buffers per music.
    static constexpr int32_t bufferCount = 3;

    OpenALMusic(OpenALDesktopAudio& audio, const FileHandle& file);
    OpenALMusic(const OpenALMusic&) = delete;
    OpenALMusic& operator=(const OpenALMusic&) = delete;
    // No OpenAL call; an undisposed music that still owns a source leaves the service's list and
    // hands the source back to the idle list, where it is reset at its next use.
    ~OpenALMusic() override;

    // Starts from the decoder's position, or does nothing while playing. Without a free source the
    // music stays idle. A stream that yields no data at all stops again at once. Throws
    // "Unable to allocate audio buffers. AL Error: " + code (after giving the source back), and the
    // decoder's errors.
    void play() override;
    // Gives the source back and rewinds the decoder.
    void stop() override;
    bool isPlaying() const override;
    void setLooping(bool looping) override { isLooping = looping; }
    // stop(), then deletes the three buffers.
    void dispose() override;

    // Refills the buffers OpenAL has played, stops the music once it has played out, and restarts a
    // source that ran dry. Throws the decoder's errors.
    void update();
    // Stores pan (-1 left .. 1 right) and volume and applies them to the owned source.
    void setPan(float pan, float volume);

    // The source owned, -1 for none.
    int32_t getSourceId() const noexcept { return sourceID; }
    int32_t getFormat() const noexcept { return format; }
    int32_t getRate() const noexcept { return sampleRate; }
    const FileHandle& getFile() const noexcept { return *file; }
    // The three buffer names; zero before the first play and after dispose.
    const std::array<uint32_t, bufferCount>& getBuffers() const noexcept { return buffers; }

protected:
    // Announces the stream's format: throws the format errors of OpenALUtils::determineFormat.
    void setup(int32_t channels, int32_t bitDepth, int32_t sampleRate);
    // Writes PCM in the set-up format into `bytes` from index 0; returns the count, 0 or less at
    // the end of the stream. After reset, the next read reopens the file from its start.
    virtual int32_t read(std::span<uint8_t> bytes) = 0;
    // Closes the decoder's input so that the next read starts over.
    virtual void reset() = 0;
    // Called by a refill that reached the end while looping; reset() unless a decoder rewinds
    // more cheaply.
    virtual void loop() { reset(); }
    // Whether the decoder reads in steps through readStep.
    virtual bool readsInSteps() const noexcept { return false; }
    // One bounded step of a read into `bytes` that holds `count` bytes so far; true once the read
    // is over, with `result` what read would have returned for it. Only called when readsInSteps.
    virtual bool readStep(std::span<uint8_t> bytes, int32_t& count, int32_t& result)
    {
        count = 0;
        result = read(bytes);
        return true;
    }

    OpenALDesktopAudio& audio;
    std::unique_ptr<FileHandle> file;

private:
    enum class Ahead
    {
        None,
        Reading,
        Read,
    };

    bool fill(uint32_t buffer);
    // The end of the data was read: a looping music starts again and fills `buffer` from its start;
    // false when it does not loop or gives nothing.
    bool fillAfterEnd(uint32_t buffer);
    // update()'s refill: through the read done ahead when there is one.
    bool refill(uint32_t buffer);
    void upload(uint32_t buffer, const uint8_t* bytes, int32_t length);
    // One step of the read ahead; Read once it is over.
    void stepAhead();

    // The shared scratch of every refill, uploaded from directly (OpenAL copies what it is given).
    static std::array<uint8_t, bufferSize> tempBytes;

    std::array<uint32_t, bufferCount> buffers{};
    bool hasBuffers = false;
    int32_t sourceID = -1;
    int32_t format = 0;
    int32_t sampleRate = 0;
    bool isLooping = false;
    bool isPlaying_ = false;
    float volume = 1;
    float pan = 0;
    std::weak_ptr<void> audioAlive;
    // The next refill's read done ahead: its bytes so far and, once it is over, its result
    // (the bytes made at the first play of a decoder that reads in steps). Dropped when the
    // music stops, since the decoder is rewound then.
    std::unique_ptr<std::array<uint8_t, bufferSize>> aheadBytes;
    Ahead ahead = Ahead::None;
    int32_t aheadCount = 0;
    int32_t aheadResult = 0;
};

} // namespace zid
