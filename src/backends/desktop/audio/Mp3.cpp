/*
 * Decodes MPEG audio through mpg123 into 16-bit little-endian PCM for OpenAL playback. mpg123
 * pulls compressed bytes from the owned InputStream by callback. Each frame passes through
 * readFrame, decodeFrame and closeFrame, after which the output buffer's reset tells how many
 * bytes to copy. A sound decodes its whole file at construction, while music keeps its bitstream
 * open, decodes as much as each read has room for, and starts the file again after a reset.
 */
#include "backends/desktop/audio/Mp3.hpp"

#include "backends/desktop/audio/OpenALDesktopAudio.hpp"
#include "files/FileHandle.hpp"
#include "utils/Errors.hpp"
#include "utils/StreamUtils.hpp"
#include "utils/Streams.hpp"

#include <algorithm>
#include <cstring>
#include <limits>
#include <mpg123.h>
#include <mutex>

namespace zid
{
namespace detail
{

MpegOutputBuffer::MpegOutputBuffer(int32_t channels_) : channels(channels_), bytes(MAX_FRAME_BYTES, 0)
{
}

// Rewinds without clearing: the samples stay in the buffer until the next append, and callers copy
// them out after this call using the returned byte count.
int32_t MpegOutputBuffer::reset() noexcept
{
    const int32_t written = count;
    count = 0;
    return written;
}

// Converts interleaved 16-bit samples in the machine's byte order from the source's channel count
// to this buffer's, adding after what is already there.
void MpegOutputBuffer::append(const uint8_t* samples, size_t byteCount, int32_t sourceChannels)
{
    if (sourceChannels <= 0)
    {
        return;
    }
    // Two bytes per sample and channel: 4608 bytes of stereo make 1152 sample frames. An
    // incomplete frame at the end is dropped.
    const size_t frames = byteCount / (2 * static_cast<size_t>(sourceChannels));
    // Stops before a sample frame that would not fit whole, so the fixed buffer is never overrun;
    // the rest of the input is dropped.
    for (size_t f = 0; f < frames && count + 2 * channels <= MAX_FRAME_BYTES; f++)
    {
        const uint8_t* frame = samples + f * 2 * static_cast<size_t>(sourceChannels);
        for (int32_t c = 0; c < channels; c++)
        {
            int16_t value = 0;
            if (sourceChannels == channels)
            {
                std::memcpy(&value, frame + 2 * c, 2);
            }
            else if (channels == 1)
            {
                // Several channels into one: their mean.
                int32_t sum = 0;
                for (int32_t s = 0; s < sourceChannels; s++)
                {
                    int16_t sample = 0;
                    std::memcpy(&sample, frame + 2 * s, 2);
                    sum += sample;
                }
                // The 32-bit sum cannot wrap as a 16-bit one would: 30000 and 20000 add up to
                // 50000, and their mean 25000 fits again.
                value = static_cast<int16_t>(sum / sourceChannels);
            }
            else
            {
                // Output channels beyond the source's repeat its last one, so a mono sample goes
                // to both sides of a stereo pair.
                std::memcpy(&value, frame + 2 * std::min(c, sourceChannels - 1), 2);
            }
            // Little-endian output whatever the machine.
            const auto bits = static_cast<uint16_t>(value);
            // Low byte first: -2 is 0xFFFE and is stored as FE, FF.
            bytes[static_cast<size_t>(count)] = static_cast<uint8_t>(bits & 0xFF);
            bytes[static_cast<size_t>(count) + 1] = static_cast<uint8_t>(bits >> 8);
            count += 2;
        }
    }
}

// Lives on the heap behind a unique_ptr because mpg123 keeps its address as the reader handle,
// which must not change while the stream is open.
struct MpegBitstream::State
{
    std::unique_ptr<InputStream> input;
    mpg123_handle* handle = nullptr;
    // Set by the read callback when the byte stream fails; rethrown once mpg123 has returned.
    std::exception_ptr readFailure;
    bool opened = false;
    // Set at the end of the data, after a failure and by close(); from then on readFrame decodes
    // nothing more.
    bool ended = false;
    std::optional<MpegHeader> current;
    // The current frame's PCM, valid until the next decode call.
    unsigned char* audio = nullptr;
    size_t audioBytes = 0;
    // Learned when mpg123 announces a format and kept across frames, since later frames do not
    // repeat it.
    int32_t audioChannels = 0;

    // Called from inside mpg123's C code, which an exception must not cross; failures are
    // therefore stored and signalled by -1.
    static mpg123_ssize_t readCallback(void* handle, void* buffer, size_t count) noexcept
    {
        auto* self = static_cast<State*>(handle);
        // close() has taken the input away; mpg123 sees this as the end of the data.
        if (!self->input)
        {
            return 0;
        }
        try
        {
            const auto length =
                static_cast<int32_t>(std::min<size_t>(count, std::numeric_limits<int32_t>::max()));
            const int32_t read = self->input->read(static_cast<uint8_t*>(buffer), 0, length);
            // A negative count from the stream means its end, which mpg123 expects as 0.
            return read < 0 ? 0 : read;
        }
        catch (...)
        {
            self->readFailure = std::current_exception();
            return -1;
        }
    }

    // The stream cannot seek: mpg123 then reads straight through.
    static off_t seekCallback(void*, off_t, int) noexcept { return -1; }
};

namespace
{

void initializeLibrary()
{
    // Streams may be opened on several threads at once; call_once lets one of them initialise the
    // library while the others wait.
    static std::once_flag once;
    std::call_once(once, [] { mpg123_init(); });
}

} // namespace

MpegBitstream::MpegBitstream(std::unique_ptr<InputStream> input) : state(std::make_unique<State>())
{
    state->input = std::move(input);
    initializeLibrary();
    int error = MPG123_OK;
    state->handle = mpg123_new(nullptr, &error);
    if (state->handle == nullptr)
    {
        // A constructor that throws gets no destructor call, so each failure path here releases by
        // hand what it has acquired.
        StreamUtils::closeQuietly(state->input.get());
        throw IoError(std::string("Cannot start the MPEG decoder: ") + mpg123_plain_strerror(error));
    }
    // Tags are never used; parsed, an ID3v2 tag is first allocated at the size its header claims
    // (up to 256 MiB), whatever the file holds. Skipped, it is read past and nothing is kept.
    mpg123_param(state->handle, MPG123_ADD_FLAGS, MPG123_QUIET | MPG123_SKIP_ID3V2, 0);
    // 16-bit signed output at every rate, in the stream's own channel count.
    mpg123_format_none(state->handle);
    const long* rates = nullptr;
    size_t rateCount = 0;
    mpg123_rates(&rates, &rateCount);
    for (size_t i = 0; i < rateCount; i++)
    {
        mpg123_format(state->handle, rates[i], MPG123_MONO | MPG123_STEREO, MPG123_ENC_SIGNED_16);
    }
    // The callbacks must be in place before the handle is opened, because opening hands them
    // `state` as their first argument and may already read.
    if (mpg123_replace_reader_handle(state->handle, &State::readCallback, &State::seekCallback, nullptr) !=
            MPG123_OK ||
        mpg123_open_handle(state->handle, state.get()) != MPG123_OK)
    {
        // Copied while the handle still exists, since the error text is looked up through it.
        const std::string message = mpg123_strerror(state->handle);
        mpg123_delete(state->handle);
        StreamUtils::closeQuietly(state->input.get());
        throw IoError("Cannot open the MPEG stream: " + message);
    }
    state->opened = true;
}

MpegBitstream::~MpegBitstream()
{
    if (state->opened)
    {
        mpg123_close(state->handle);
    }
    mpg123_delete(state->handle);
    StreamUtils::closeQuietly(state->input.get());
}

// Fetches and decodes the next frame, keeping its PCM in the state. Until closeFrame is called,
// further calls return the same header without advancing; this lets the music constructor look at
// the first frame without losing it for the first read.
std::optional<MpegHeader> MpegBitstream::readFrame()
{
    if (state->current)
    {
        return state->current;
    }
    while (!state->ended)
    {
        off_t frameNumber = 0;
        unsigned char* audio = nullptr;
        size_t audioBytes = 0;
        const int result = mpg123_decode_frame(state->handle, &frameNumber, &audio, &audioBytes);
        // Checked before the result, or a failed read would pass for an ordinary end of the
        // stream.
        if (state->readFailure)
        {
            state->ended = true;
            const std::exception_ptr failure = std::exchange(state->readFailure, nullptr);
            throw IoError("Error reading the MPEG stream", failure);
        }
        // A format notice carries no samples: note the channel count and ask again for the frame
        // itself.
        if (result == MPG123_NEW_FORMAT)
        {
            long rate = 0;
            int channels = 0;
            int encoding = 0;
            mpg123_getformat(state->handle, &rate, &channels, &encoding);
            state->audioChannels = channels;
            continue;
        }
        if (result != MPG123_OK)
        {
            // The end, or data mpg123 cannot get past.
            state->ended = true;
            break;
        }
        mpg123_frameinfo info{};
        mpg123_info(state->handle, &info);
        MpegHeader header;
        header.mode_ = static_cast<int32_t>(info.mode);
        header.sampleRate =
            static_cast<int32_t>(std::min<long>(info.rate, std::numeric_limits<int32_t>::max()));
        state->current = header;
        state->audio = audio;
        state->audioBytes = audioBytes;
        return state->current;
    }
    return std::nullopt;
}

// Only copies and converts: mpg123 already did the decoding in readFrame. Without a current frame,
// or when it has no audio, the output is left unchanged.
void MpegBitstream::decodeFrame(MpegOutputBuffer& output)
{
    if (state->current && state->audio != nullptr)
    {
        output.append(state->audio, state->audioBytes, state->audioChannels);
    }
}

// Lets readFrame move on. The audio pointer is only borrowed from mpg123, so it is forgotten here
// and not freed.
void MpegBitstream::closeFrame() noexcept
{
    state->current.reset();
    state->audio = nullptr;
    state->audioBytes = 0;
}

void MpegBitstream::close()
{
    state->ended = true;
    closeFrame();
    if (state->input)
    {
        // Moved out first, so the state no longer holds the input even if closing throws. The
        // mpg123 handle stays until the destructor.
        std::unique_ptr<InputStream> closing = std::move(state->input);
        closing->close();
    }
}

} // namespace detail

namespace
{

int32_t channelsOf(const detail::MpegHeader& header)
{
    // Joint stereo and dual channel also carry two channels; only the mono mode has one.
    return header.mode() == MPG123_M_MONO ? 1 : 2;
}

} // namespace

Mp3::Sound::Sound(OpenALDesktopAudio& audio_, const FileHandle& file) : OpenALSound(audio_)
{
    // Without a device the file is not even opened, and setup is skipped.
    if (audio.noDevice)
    {
        return;
    }
    try
    {
        detail::MpegBitstream bitstream(file.read());
        int32_t channels = -1;
        int32_t sampleRate = -1;
        std::vector<uint8_t> bytes;
        bytes.reserve(4096);
        std::unique_ptr<detail::MpegOutputBuffer> output;
        while (const std::optional<detail::MpegHeader> header = bitstream.readFrame())
        {
            // The first frame fixes the channel count for the whole sound; append converts later
            // frames that differ.
            if (!output)
            {
                channels = channelsOf(*header);
                output = std::make_unique<detail::MpegOutputBuffer>(channels);
                sampleRate = header->getSampleRate();
            }
            bitstream.decodeFrame(*output);
            bitstream.closeFrame();
            const int32_t count = output->reset();
            bytes.insert(bytes.end(), output->getBuffer(), output->getBuffer() + count);
        }
        bitstream.close();
        setup(std::span<const uint8_t>(bytes), channels, 16, sampleRate);
    }
    catch (...)
    {
        throw ZidRuntimeException("Error reading audio data.", std::current_exception());
    }
}

Mp3::Music::Music(OpenALDesktopAudio& audio_, const FileHandle& file_) : OpenALMusic(audio_, file_)
{
    if (audio.noDevice)
    {
        return;
    }
    std::optional<detail::MpegHeader> header;
    try
    {
        bitstream = std::make_unique<detail::MpegBitstream>(file->read());
        // Read ahead only for the format. The frame stays current, so the first read() still
        // delivers its samples.
        header = bitstream->readFrame();
    }
    catch (...)
    {
        throw ZidRuntimeException("Error while preloading MP3", std::current_exception());
    }
    if (!header)
    {
        // Thrown outside the try block, so it reaches the caller without being wrapped as a
        // preloading error.
        throw ZidRuntimeException("Empty MP3");
    }
    setupFrom(*header);
}

void Mp3::Music::setupFrom(const detail::MpegHeader& header)
{
    const int32_t channels = channelsOf(header);
    outputBuffer = std::make_unique<detail::MpegOutputBuffer>(channels);
    setup(channels, 16, header.getSampleRate());
}

// Fills `bytes` with whole decoded frames and returns the bytes written. At the end of the stream
// it returns 0 on each call until reset() drops the bitstream; the next read then starts the file
// from the beginning.
int32_t Mp3::Music::read(std::span<uint8_t> bytes)
{
    try
    {
        bool reopen = !bitstream;
        if (reopen)
        {
            bitstream = std::make_unique<detail::MpegBitstream>(file->read());
        }
        // The last position at which a frame of the largest size still fits. It is signed because
        // a span smaller than that makes it negative, and the loop then does not run.
        const int64_t limit = static_cast<int64_t>(bytes.size()) - detail::MpegOutputBuffer::MAX_FRAME_BYTES;
        int32_t total = 0;
        while (total <= limit)
        {
            const std::optional<detail::MpegHeader> header = bitstream->readFrame();
            if (!header)
            {
                break;
            }
            // After a reopening, the format is set up again from the first frame, before that
            // frame is decoded into the new output buffer.
            if (reopen)
            {
                setupFrom(*header);
                reopen = false;
            }
            bitstream->decodeFrame(*outputBuffer);
            bitstream->closeFrame();
            const int32_t count = outputBuffer->reset();
            std::memcpy(bytes.data() + total, outputBuffer->getBuffer(), static_cast<size_t>(count));
            total += count;
        }
        return total;
    }
    catch (...)
    {
        const std::exception_ptr cause = std::current_exception();
        // Drops the failed bitstream, so a later read opens the file anew instead of continuing a
        // broken one.
        reset();
        throw ZidRuntimeException("Error reading audio data.", cause);
    }
}

void Mp3::Music::reset()
{
    if (!bitstream)
    {
        return;
    }
    try
    {
        bitstream->close();
    }
    catch (...)
    {
        // A failing close changes nothing: the stream is forgotten either way.
    }
    // The empty pointer is what tells read() to reopen the file.
    bitstream.reset();
}

} // namespace zid
