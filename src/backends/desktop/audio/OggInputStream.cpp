/*
 * Turns an Ogg Vorbis file into PCM bytes, each stage pulling from the one before. A read first
 * empties the PCM block and, once that runs dry, starts or resumes a decode pass. The pass takes
 * pages from the sync layer, packets from the pages and samples from the packets, and feeds in
 * more of the file when no whole page is left. Two flags steer it: endOfBitStream asks for a new
 * set of headers, endOfStream ends everything. Construction runs one pass that stops after the
 * headers, so the format is known before the first read.
 */
#include "backends/desktop/audio/OggInputStream.hpp"

#include "backends/desktop/audio/OpenALUtils.hpp"
#include "utils/Errors.hpp"
#include "utils/Numbers.hpp"
#include "utils/StreamUtils.hpp"

#include <algorithm>
#include <bit>
#include <cstring>
#include <limits>
#include <string>

namespace zid
{

OggInputStream::OggInputStream(std::unique_ptr<InputStream> input_)
    : OggInputStream(std::move(input_), nullptr)
{
}

OggInputStream::OggInputStream(std::unique_ptr<InputStream> input_, OggInputStream* previous)
    : input(std::move(input_)), bigEndian(std::endian::native == std::endian::big)
{
    // Taking the buffers leaves the previous stream with a null pointer, which readSome treats as
    // nothing left. Neither buffer's size depends on the file, so they fit a stream of any format.
    if (previous != nullptr && previous->buffers)
    {
        buffers = std::move(previous->buffers);
    }
    else
    {
        buffers = std::make_unique<Buffers>();
        // convsize still has its initial 2048 here and serves as a byte count. Once the headers
        // are read it counts samples per channel, and a chunk then takes at most 2 x 512 = 1024
        // bytes, so the array is large enough for any channel count.
        buffers->convbuffer.assign(static_cast<size_t>(convsize), 0);
        buffers->pcmBuffer.assign(PCM_BUFFER_SIZE, 0);
        allocatedBuffers = true;
    }
    ogg_sync_init(&syncState);
    syncInited = true;
    try
    {
        // inited is still false, so this pass returns as soon as the headers are read and decodes
        // no sound.
        readPCM();
    }
    catch (...)
    {
        // No destructor runs for a stream whose construction fails: release the decoder here.
        clearLogicalStream();
        ogg_sync_clear(&syncState);
        syncInited = false;
        StreamUtils::closeQuietly(input.get());
        throw;
    }
}

OggInputStream::~OggInputStream()
{
    clearLogicalStream();
    if (syncInited)
    {
        ogg_sync_clear(&syncState);
    }
    StreamUtils::closeQuietly(input.get());
}

// Each part has its own flag because a failure can strike between the set-up steps. The flags also
// make a second call do nothing.
void OggInputStream::clearLogicalStream()
{
    if (streamInited)
    {
        ogg_stream_clear(&streamState);
        streamInited = false;
    }
    if (synthesisInited)
    {
        // The block and the synthesis state go before the info, since the synthesis state refers
        // to the info it was set up with.
        vorbis_block_clear(&block);
        vorbis_dsp_clear(&dspState);
        synthesisInited = false;
    }
    if (infoInited)
    {
        vorbis_comment_clear(&comment);
        vorbis_info_clear(&oggInfo);
        infoInited = false;
    }
}

int32_t OggInputStream::convertSample(float sample) noexcept
{
    // For example, 0.5 gives 16383.5 and so 16383, while 1.5 gives 49150 and is clamped to 32767.
    return std::clamp(toInt(static_cast<double>(sample) * 32767.0), -32768, 32767);
}

// Returns -1 only when the sync layer has no room to offer; the end of the input and a closed
// input both give 0.
int32_t OggInputStream::feed(const char* message)
{
    char* const area = ogg_sync_buffer(&syncState, BUFFER_SIZE);
    if (area == nullptr)
    {
        return -1;
    }
    int32_t count = 0;
    if (input)
    {
        try
        {
            count = input->read(reinterpret_cast<uint8_t*>(area), 0, BUFFER_SIZE);
        }
        catch (...)
        {
            throw ZidRuntimeException(message, std::current_exception());
        }
    }
    // A negative end-of-input result becomes 0, so that the sync layer is told a valid count.
    count = std::clamp(count, 0, BUFFER_SIZE);
    ogg_sync_wrote(&syncState, count);
    return count;
}

bool OggInputStream::getPageAndPacket()
{
    bytes = feed("Failure reading Vorbis.");
    if (bytes < 0)
    {
        return false;
    }
    // A full 512 bytes without a page is taken as foreign data, a shorter read as the end. At the
    // end of a file the feed gives 0 bytes, so this returns false once no page is left.
    if (ogg_sync_pageout(&syncState, &page) != 1)
    {
        if (bytes < BUFFER_SIZE)
        {
            return false;
        }
        throw ZidRuntimeException("Input does not appear to be an Ogg bitstream.");
    }
    ogg_stream_init(&streamState, ogg_page_serialno(&page));
    // Set right after the init, so that a throw further down still releases the stream state.
    streamInited = true;
    vorbis_info_init(&oggInfo);
    vorbis_comment_init(&comment);
    infoInited = true;
    if (ogg_stream_pagein(&streamState, &page) < 0)
    {
        throw ZidRuntimeException("Error reading first page of Ogg bitstream.");
    }
    if (ogg_stream_packetout(&streamState, &packet) != 1)
    {
        throw ZidRuntimeException("Error reading initial header packet.");
    }
    if (vorbis_synthesis_headerin(&oggInfo, &comment, &packet) < 0)
    {
        throw ZidRuntimeException("Ogg bitstream does not contain Vorbis audio data.");
    }
    // Counts the comment and setup headers. They may share a page or spread over several, so the
    // loops take packets until the page is empty, then pages until the sync layer is empty, then
    // feed in more.
    int32_t i = 0;
    while (i < 2)
    {
        while (i < 2)
        {
            const int result = ogg_sync_pageout(&syncState, &page);
            if (result == 0)
            {
                break;
            }
            // The sync layer skipped bytes to find the start of a page; asking again continues
            // from there.
            if (result != 1)
            {
                continue;
            }
            ogg_stream_pagein(&streamState, &page);
            while (i < 2)
            {
                const int packetResult = ogg_stream_packetout(&streamState, &packet);
                if (packetResult == 0)
                {
                    break;
                }
                if (packetResult == -1)
                {
                    throw ZidRuntimeException("Corrupt secondary header.");
                }
                vorbis_synthesis_headerin(&oggInfo, &comment, &packet);
                i++;
            }
        }
        bytes = feed("Failed to read Vorbis.");
        if (bytes < 0)
        {
            return false;
        }
        // The feed also runs after the second header was found. Reaching the end of the input is
        // then no error, since the sound may already sit in the sync layer.
        if (bytes == 0 && i < 2)
        {
            throw ZidRuntimeException("End of file before finding all Vorbis headers.");
        }
    }
    // A comment or setup header that did not decode leaves the info without codec set-up, which
    // the synthesis refuses: that stream cannot be decoded at all.
    if (oggInfo.channels <= 0 || vorbis_synthesis_init(&dspState, &oggInfo) != 0)
    {
        throw ZidRuntimeException("Corrupt secondary header.");
    }
    vorbis_block_init(&dspState, &block);
    synthesisInited = true;
    channels = oggInfo.channels;
    sampleRate = static_cast<int32_t>(std::min<long>(oggInfo.rate, std::numeric_limits<int32_t>::max()));
    // From here on this counts the samples per channel of one conversion chunk: 256 for stereo, 85
    // for six channels (85 x 12 = 1020 bytes).
    convsize = BUFFER_SIZE / channels;
    return true;
}

void OggInputStream::readPCM()
{
    int32_t packets = std::numeric_limits<int32_t>::max();
    readPCM(packets);
}

// Opens a logical stream if none is open, then decodes pages until one gives sound or the stream
// ends. The packet budget interrupts a pass only while a page is open, so pageOpen tells the next
// call to resume, keeping passWrote and passBytes from the earlier calls.
void OggInputStream::readPCM(int32_t& packets)
{
    if (!pageOpen)
    {
        if (endOfStream)
        {
            return;
        }
        passWrote = false;
        passBytes = 0;
        // True at the start as well as after a finished logical stream, so the first stream and a
        // chained one open the same way.
        if (endOfBitStream)
        {
            if (!getPageAndPacket())
            {
                clearLogicalStream();
                ogg_sync_clear(&syncState);
                syncInited = false;
                endOfStream = true;
                return;
            }
            endOfBitStream = false;
        }
        // Ends the pass run by the constructor. A chained stream finds inited set and goes
        // straight on to decode.
        if (!inited)
        {
            inited = true;
            return;
        }
    }
    std::vector<uint8_t>& convbuffer = buffers->convbuffer;
    std::vector<uint8_t>& pcmBuffer = buffers->pcmBuffer;
    while (!endOfBitStream)
    {
        while (!endOfBitStream)
        {
            if (!pageOpen)
            {
                const int result = ogg_sync_pageout(&syncState, &page);
                // No whole page is buffered: leave the inner loop to feed in more of the file.
                if (result == 0)
                {
                    break;
                }
                if (result == -1)
                {
                    OpenALUtils::error(u"orvel-audio",
                                       u"Error reading OGG: Corrupt or missing data in bitstream.");
                    continue;
                }
                ogg_stream_pagein(&streamState, &page);
                pageOpen = true;
                // Remembered because the logical stream ends only after the packets of this page
                // are decoded, which may be several calls from now.
                pageEnds = ogg_page_eos(&page) != 0;
            }
            while (true)
            {
                // Out of packets for this call: the page's other packets wait in the stream
                // state for the next call of the pass.
                if (packets <= 0)
                {
                    // A page that held exactly the allowed number of packets also stays open; the
                    // next call finds no packet and closes it.
                    return;
                }
                const int packetResult = ogg_stream_packetout(&streamState, &packet);
                if (packetResult == 0)
                {
                    break;
                }
                if (packetResult == -1)
                {
                    // A gap in the packets: decoding goes on with the packet after it, and the gap
                    // does not use up the budget.
                    continue;
                }
                --packets;
                if (vorbis_synthesis(&block, &packet) == 0)
                {
                    vorbis_synthesis_blockin(&dspState, &block);
                }
                float** pcm = nullptr;
                int samples = 0;
                // Each round takes one chunk, and vorbis_synthesis_read marks it as consumed;
                // without that call the same samples would come back forever. 1024 stereo samples
                // take four rounds of 256.
                while ((samples = vorbis_synthesis_pcmout(&dspState, &pcm)) > 0)
                {
                    const int32_t count = std::min(samples, convsize);
                    for (int32_t c = 0; c < channels; c++)
                    {
                        const float* const channel = pcm[c];
                        // Each channel is written in a sweep of its own, leaving room for the
                        // others. In stereo the right channel starts at bytes 2, 6, 10 and so on.
                        size_t position = static_cast<size_t>(c) * 2;
                        for (int32_t j = 0; j < count; j++)
                        {
                            const auto bits = static_cast<uint16_t>(convertSample(channel[j]));
                            convbuffer[position] = static_cast<uint8_t>(bigEndian ? bits >> 8 : bits & 0xFF);
                            convbuffer[position + 1] =
                                static_cast<uint8_t>(bigEndian ? bits & 0xFF : bits >> 8);
                            position += static_cast<size_t>(channels) * 2;
                        }
                    }
                    const int32_t bytesToWrite = 2 * channels * count;
                    // The room of the pass as a whole, though a pass spread over several calls
                    // begins an empty block at each.
                    const int32_t room = PCM_BUFFER_SIZE - passBytes;
                    if (bytesToWrite > room)
                    {
                        throw ZidRuntimeException(
                            "Ogg block too big to be buffered: " + std::to_string(bytesToWrite) +
                            " :: " + std::to_string(room));
                    }
                    // pcmLength is at most passBytes, because readSome resets it before each call
                    // while passBytes grows over the whole pass. The check above therefore covers
                    // this copy too.
                    std::memcpy(pcmBuffer.data() + pcmLength, convbuffer.data(),
                                static_cast<size_t>(bytesToWrite));
                    pcmLength += bytesToWrite;
                    passBytes += bytesToWrite;
                    passWrote = true;
                    vorbis_synthesis_read(&dspState, count);
                }
            }
            pageOpen = false;
            if (pageEnds)
            {
                endOfBitStream = true;
            }
            // A page that gave no sound lets the pass go on to the next one. A page that ends the
            // stream falls through to the clean-up below instead.
            if (!endOfBitStream && passWrote)
            {
                return;
            }
        }
        if (!endOfBitStream)
        {
            // An input that stops without an end-of-stream page ends the logical stream here. The
            // next pass then finds no page and sets endOfStream.
            bytes = std::max(feed("Error during Vorbis decoding."), 0);
            if (bytes == 0)
            {
                endOfBitStream = true;
            }
        }
    }
    // The logical stream has ended. A chained one that follows starts in the next pass, so that
    // one pass never mixes the PCM of two streams (which may differ in format).
    clearLogicalStream();
}

int32_t OggInputStream::read(uint8_t* buffer, int32_t offset, int32_t length)
{
    if (offset < 0 || length < 0)
    {
        throw IndexError("offset or length is negative");
    }
    int32_t count = 0;
    readSome(buffer + offset, length, count, std::numeric_limits<int32_t>::max());
    // A request for 0 bytes gives 0, not the -1 that marks the end.
    return count == 0 && length > 0 ? -1 : count;
}

bool OggInputStream::readSome(uint8_t* buffer, int32_t length, int32_t& count, int32_t packets)
{
    // A stream whose buffers went to a following stream has nothing left to give.
    if (!buffers)
    {
        return true;
    }
    // Alternates between copying what the block holds and decoding more once it is empty. With
    // 1000 bytes waiting and 4096 wanted, it copies 1000, decodes, and then copies up to 3096
    // more.
    while (count < length)
    {
        if (readIndex >= pcmLength)
        {
            // The next pass would begin a new logical stream: hand out what this one gave first.
            if (endOfStream || (endOfBitStream && count > 0))
            {
                return true;
            }
            // Reached only with an empty block, so all PCM decoded so far is already in the
            // caller's buffer.
            if (packets <= 0)
            {
                return false;
            }
            pcmLength = 0;
            readIndex = 0;
            readPCM(packets);
            continue;
        }
        const int32_t step = std::min(length - count, pcmLength - readIndex);
        std::memcpy(buffer + count, buffers->pcmBuffer.data() + readIndex, static_cast<size_t>(step));
        readIndex += step;
        count += step;
    }
    return true;
}

int32_t OggInputStream::read(std::span<uint8_t> bytes_)
{
    return read(bytes_.data(), 0,
                static_cast<int32_t>(std::min<size_t>(bytes_.size(), std::numeric_limits<int32_t>::max())));
}

int32_t OggInputStream::read()
{
    uint8_t byte = 0;
    return read(&byte, 0, 1) == 1 ? byte : -1;
}

// Without its input, feed gives 0 bytes, so decoding goes on with what the sync layer holds and
// then ends. Moving the pointer out first makes a second close do nothing.
void OggInputStream::close()
{
    if (input)
    {
        std::unique_ptr<InputStream> closing = std::move(input);
        StreamUtils::closeQuietly(closing.get());
    }
}

} // namespace zid
