#pragma once

// A byte stream of 16-bit PCM decoded from an Ogg Vorbis file: the page and packet loop over libogg
// and libvorbis. The file goes to the Ogg sync layer 512 bytes at a time; a decode pass stops after
// the first page that produced sound, so a read runs one pass per page it needs. Decoded PCM waits
// in a 2,048,000-byte block; output is interleaved in the machine's byte order.
//
// Chained files (several logical streams one after the other) are decoded in turn. A read never
// spans two logical streams, so that after each read getChannels and getSampleRate give the
// format of the bytes just read, and a reader can set itself up again where the format changes.
//
// Owns the file's stream and the decoder state; the two buffers can be handed to a following
// stream of the same file (a loop), which then allocates none. One thread at a time.

#include "utils/Streams.hpp"

#include <cstdint>
#include <memory>
#include <ogg/ogg.h>
#include <span>
#include <vector>
#include <vorbis/codec.h>

namespace zid
{

class OggInputStream : public InputStream
{
public:
    // Bytes of the file handed to the sync layer at a time.
    static constexpr int32_t BUFFER_SIZE = 512;
    // Bytes of the block of decoded PCM.
    static constexpr int32_t PCM_BUFFER_SIZE = 2048000;

    // Reads the headers at once. Throws ZidRuntimeException "Input does not appear to be an Ogg
    // bitstream.", "Error reading first page of Ogg bitstream.", "Error reading initial header
    // packet.", "Ogg bitstream does not contain Vorbis audio data.", "Corrupt secondary header.",
    // "End of file before finding all Vorbis headers.", or "Failure reading Vorbis." / "Failed to
    // read Vorbis." with the file's error as cause. A short input without any page gives an empty
    // stream of 0 channels.
    explicit OggInputStream(std::unique_ptr<InputStream> input);
    // The same, taking the buffers of `previous` (closed or not) instead of allocating new ones;
    // `previous` reads nothing more afterwards.
    OggInputStream(std::unique_ptr<InputStream> input, OggInputStream* previous);
    OggInputStream(const OggInputStream&) = delete;
    OggInputStream& operator=(const OggInputStream&) = delete;
    ~OggInputStream() override;

    // The format of the current logical stream (0 before any).
    int32_t getChannels() const noexcept { return channels; }
    int32_t getSampleRate() const noexcept { return sampleRate; }

    // Fills buffer[offset, offset + length) unless the data ends or the logical stream changes
    // first; -1 when nothing is left. Throws "Error during Vorbis decoding." (with the file's
    // error) and "Ogg block too big to be buffered: " + needed + " :: " + room.
    int32_t read(uint8_t* buffer, int32_t offset, int32_t length) override;
    // The same into the whole span.
    int32_t read(std::span<uint8_t> bytes);
    // One step of a read spread over several calls: goes on with the read of `length` bytes into
    // `buffer` that holds `count` bytes so far, decoding at most `packets` audio packets (a page
    // holds dozens; a pass is then split between calls); true once the read is over, with
    // `count` the bytes the one read call would have given (none: that call's -1). The steps of
    // one read stop where that call stops and give the same bytes. Throws as read.
    bool readSome(uint8_t* buffer, int32_t length, int32_t& count, int32_t packets);
    // The next byte as 0..255, -1 at the end.
    int32_t read();
    // 1 until the end of the input, then 0.
    int32_t available() const noexcept { return endOfStream ? 0 : 1; }
    // Closes the file's stream, ignoring its errors. The decoded PCM stays readable.
    void close() override;

    // A decoded sample (nominally -1..1) as 16 bits: x 32767 in double precision, truncated toward
    // zero, clamped to -32768..32767; NaN gives 0.
    static int32_t convertSample(float sample) noexcept;

    // Whether this stream allocated its own buffers (false when it took them over).
    bool ownsNewBuffers() const noexcept { return allocatedBuffers; }

private:
    struct Buffers
    {
        std::vector<uint8_t> convbuffer;
        std::vector<uint8_t> pcmBuffer;
    };

    // Reads the headers of the next logical stream; false when there is none.
    bool getPageAndPacket();
    // One decode pass: appends PCM to the block.
    void readPCM();
    // The same, or the rest of a pass begun before: stops within a page once `packets` (counted
    // down) is used up, and the next call goes on with the page.
    void readPCM(int32_t& packets);
    // Reads up to BUFFER_SIZE bytes into the sync layer; 0 at the end of the input. A read error
    // raises `message` with the cause.
    int32_t feed(const char* message);
    void clearLogicalStream();

    std::unique_ptr<InputStream> input;
    std::unique_ptr<Buffers> buffers;
    bool allocatedBuffers = false;
    int32_t convsize = 2048;
    // Bytes of PCM in the block, and the next to hand out.
    int32_t pcmLength = 0;
    int32_t readIndex = 0;

    ogg_sync_state syncState{};
    ogg_stream_state streamState{};
    ogg_page page{};
    ogg_packet packet{};
    vorbis_info oggInfo{};
    vorbis_comment comment{};
    vorbis_dsp_state dspState{};
    vorbis_block block{};
    bool syncInited = false;
    bool streamInited = false;
    bool infoInited = false;
    bool synthesisInited = false;

    int32_t channels = 0;
    int32_t sampleRate = 0;
    int32_t bytes = 0;
    bool bigEndian = false;
    bool endOfBitStream = true;
    bool inited = false;
    bool endOfStream = false;
    // A pass split between calls: its page paged in with packets left (and whether it ends the
    // logical stream), whether the pass has written PCM, and the bytes it has written.
    bool pageOpen = false;
    bool pageEnds = false;
    bool passWrote = false;
    int32_t passBytes = 0;
};

} // namespace zid
