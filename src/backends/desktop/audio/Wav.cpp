/*
 * Reads WAV files by walking their chunks in file order, forward only, and feeds the data chunk
 * either whole into a sound or piecewise into streamed music. The stream's constructor parses the
 * header and leaves the position at the first data byte; from then on dataRemaining decides how
 * much read may still deliver. The sound drains one such stream and closes it before the upload,
 * while the music keeps its stream open and replaces it after a reset. Parser failures are wrapped
 * in an error that names the file and keeps the original as its cause.
 */
#include "backends/desktop/audio/Wav.hpp"

#include "backends/desktop/audio/OpenALDesktopAudio.hpp"
#include "files/FileHandle.hpp"
#include "utils/Errors.hpp"
#include "utils/StreamUtils.hpp"
#include "utils/Text.hpp"

#include <algorithm>
#include <array>
#include <limits>

namespace zid
{
namespace
{

constexpr int32_t MPEG_LAYER_3 = 0x55;

std::string wavError(const std::string& path)
{
    return "Error reading WAV file: " + path;
}

} // namespace

// The file is opened in the initializer, outside the try block, so an error from opening it is not
// wrapped. A throwing constructor never runs its own destructor, which is why the handler closes
// the stream itself.
Wav::WavInputStream::WavInputStream(const FileHandle& file) : input(file.read())
{
    const std::string path = toUtf8(file.path());
    try
    {
        parseHeader(path);
    }
    catch (...)
    {
        const std::exception_ptr cause = std::current_exception();
        StreamUtils::closeQuietly(input.get());
        input.reset();
        throw ZidRuntimeException(wavError(path), cause);
    }
}

Wav::WavInputStream::~WavInputStream()
{
    StreamUtils::closeQuietly(input.get());
}

void Wav::WavInputStream::parseHeader(const std::string& path)
{
    for (const char letter : std::string_view("RIFF"))
    {
        // At the end of the file readByte gives -1, which matches no letter, so a file that is too
        // short fails here as well.
        if (readByte() != letter)
        {
            throw ZidRuntimeException("RIFF header not found: " + path);
        }
    }
    // The RIFF size field is passed over; the chunk sizes alone guide the walk.
    skipFully(4);
    for (const char letter : std::string_view("WAVE"))
    {
        if (readByte() != letter)
        {
            throw ZidRuntimeException("Invalid wave file header: " + path);
        }
    }
    const int64_t fmtSize = seekToChunk("fmt ");
    type = static_cast<int32_t>(readLittleEndian(2));
    // Leaves channels, bitDepth, sampleRate and dataRemaining at 0, so a read on such a stream
    // returns -1 at once. Callers have to look at type first.
    if (type == MPEG_LAYER_3)
    {
        return;
    }
    // Fewer than the 16 bytes of the fields read below would take them from the next chunk.
    if (fmtSize < 16)
    {
        throw ZidRuntimeException("Invalid wave file header: " + path);
    }
    // Tag 0x11, for example, is refused with "unsupported format: IMA ADPCM (17)".
    if (type != 1 && type != 3)
    {
        throw ZidRuntimeException("WAV files must be PCM, unsupported format: " + getCodecName(type) + " (" +
                                  std::to_string(type) + ")");
    }
    channels = static_cast<int32_t>(readLittleEndian(2));
    sampleRate =
        static_cast<int32_t>(std::min<uint32_t>(readLittleEndian(4), std::numeric_limits<int32_t>::max()));
    // Passes over the byte rate (4 bytes) and the block alignment (2 bytes); frame sizes are
    // worked out from channels and bitDepth instead.
    skipFully(6);
    bitDepth = static_cast<int32_t>(readLittleEndian(2));
    if (type == 1 && bitDepth != 8 && bitDepth != 16)
    {
        throw ZidRuntimeException("PCM WAV files must be 8 or 16-bit: " + std::to_string(bitDepth));
    }
    if (type == 3 && bitDepth != 32 && bitDepth != 64)
    {
        throw ZidRuntimeException("Floating-point WAV files must be 32 or 64-bit: " +
                                  std::to_string(bitDepth));
    }
    // The rest of the format chunk and its pad byte.
    skipFully(fmtSize - 16 + (fmtSize & 1));
    // The stream must stand exactly on a chunk header here. After an 18-byte format chunk 2 more
    // bytes were skipped, after a 17-byte one its last byte and the pad byte.
    const int64_t dataSize = seekToChunk("data");
    dataRemaining = static_cast<int32_t>(std::min<int64_t>(dataSize, std::numeric_limits<int32_t>::max()));
}

// Searches forward from the current position only, so a chunk that lies before it is not found. On
// return the position is the first byte of the chunk's content.
int64_t Wav::WavInputStream::seekToChunk(const char* id)
{
    while (true)
    {
        bool found = true;
        for (int32_t i = 0; i < 4; i++)
        {
            // readByte stands left of && so that all four id bytes are consumed even after a
            // mismatch; otherwise the size would be read from the wrong place.
            found = readByte() == id[i] && found;
        }
        const uint32_t size = readLittleEndian(4);
        // Missing bytes read as 255, so a size read wholly past the end comes out as 0xFFFFFFFF.
        // This check is what ends the loop when the file runs out between chunks.
        if (size == 0xFFFFFFFFu)
        {
            throw IoError(std::string("Chunk not found: ") + id);
        }
        if (found)
        {
            return size;
        }
        // An odd-sized chunk is followed by a pad byte that belongs to it.
        skipFully(int64_t{size} + (size & 1));
    }
}

// Skips by reading into a scratch array and discarding it: 10000 bytes go in steps of at most
// 4096, ending with 1808. A short read only lowers the count; a count of 0 reads nothing.
void Wav::WavInputStream::skipFully(int64_t count)
{
    std::array<uint8_t, 4096> scratch;
    while (count > 0)
    {
        const auto step =
            static_cast<int32_t>(std::min<int64_t>(count, static_cast<int64_t>(scratch.size())));
        const int32_t skipped = input->read(scratch.data(), 0, step);
        if (skipped <= 0)
        {
            throw IoError("Unable to skip.");
        }
        count -= skipped;
    }
}

int32_t Wav::WavInputStream::readByte()
{
    uint8_t byte = 0;
    return input->read(&byte, 0, 1) == 1 ? byte : -1;
}

// The first byte is the lowest: 44 AC 00 00 (hex) gives 0xAC44, which is 44100. Nothing is thrown
// at the end of the file, where a 2-byte value becomes 65535.
uint32_t Wav::WavInputStream::readLittleEndian(int32_t byteCount)
{
    uint32_t value = 0;
    for (int32_t i = 0; i < byteCount; i++)
    {
        const int32_t byte = readByte();
        value |= static_cast<uint32_t>(byte < 0 ? 0xFF : byte) << (8 * i);
    }
    return value;
}

int32_t Wav::WavInputStream::read(uint8_t* buffer, int32_t offset, int32_t length)
{
    if (offset < 0 || length < 0)
    {
        throw IndexError("offset or length is negative");
    }
    if (dataRemaining == 0 || !input)
    {
        return -1;
    }
    int32_t delivered = 0;
    while (delivered < length && dataRemaining > 0)
    {
        // Capping by dataRemaining keeps chunks that follow the data out of the audio. With 10
        // bytes left and a length of 8, successive calls return 8, 2 and then -1.
        const int32_t wanted = std::min(length - delivered, dataRemaining);
        const int32_t count = input->read(buffer, offset + delivered, wanted);
        if (count <= 0)
        {
            break;
        }
        delivered += count;
        dataRemaining -= count;
    }
    // A partial result is returned as a count and the end is reported by the next call. A length
    // of 0 gives 0, not -1, while data remains.
    return delivered == 0 && length > 0 ? -1 : delivered;
}

int32_t Wav::WavInputStream::read(std::span<uint8_t> buffer)
{
    return read(buffer.data(), 0,
                static_cast<int32_t>(std::min<size_t>(buffer.size(), std::numeric_limits<int32_t>::max())));
}

void Wav::WavInputStream::close()
{
    if (input)
    {
        // The member is emptied before closing, so even if close throws, a later close does
        // nothing and read returns -1.
        std::unique_ptr<InputStream> closing = std::move(input);
        closing->close();
    }
}

std::string Wav::WavInputStream::getCodecName(int32_t type)
{
    switch (type)
    {
    case 0x0002:
        return "Microsoft ADPCM";
    case 0x0006:
        return "ITU-T G.711 A-law";
    case 0x0007:
        return "ITU-T G.711 u-law";
    case 0x0011:
        return "IMA ADPCM";
    case 0x0022:
        return "DSP Group TrueSpeech";
    case 0x0031:
        return "Microsoft GSM 6.10";
    case 0x0040:
        return "Antex G.721 ADPCM";
    case 0x0070:
        return "Lernout & Hauspie CELP 4.8kbps";
    case 0x0072:
        return "Lernout & Hauspie CBS 12kbps";
    case 0xFFFE:
        return "Extensible";
    default:
        return "Unknown";
    }
}

Wav::Sound::Sound(OpenALDesktopAudio& audio_, const FileHandle& file) : OpenALSound(audio_)
{
    if (audio.noDevice)
    {
        return;
    }
    WavInputStream input(file);
    // This test has to come before the data is read, because the parser stopped inside the format
    // chunk and set no format fields.
    if (input.type == MPEG_LAYER_3)
    {
        setType(u"mp3");
        input.close();
        return;
    }
    std::vector<uint8_t> bytes;
    try
    {
        // The declared size is only a hint, capped by the file's size: a header that claims more
        // than the file holds gets what is there.
        const int64_t estimate = std::min<int64_t>(input.dataRemaining, file.length());
        bytes =
            StreamUtils::copyStreamToByteArray(input, static_cast<int32_t>(std::max<int64_t>(estimate, 0)));
    }
    catch (...)
    {
        const std::exception_ptr cause = std::current_exception();
        StreamUtils::closeQuietly(&input);
        throw ZidRuntimeException(wavError(toUtf8(file.path())), cause);
    }
    StreamUtils::closeQuietly(&input);
    // Runs outside the try block, so a format error reaches the caller without the "Error reading
    // WAV file" wrapper, and the file is already closed by then.
    setup(std::span<const uint8_t>(bytes), input.channels, input.bitDepth, input.sampleRate);
}

Wav::Music::Music(OpenALDesktopAudio& audio_, const FileHandle& file_)
    : OpenALMusic(audio_, file_), input(std::make_unique<WavInputStream>(file_))
{
    if (audio.noDevice)
    {
        return;
    }
    setup(input->channels, input->bitDepth, input->sampleRate);
}

int32_t Wav::Music::read(std::span<uint8_t> bytes)
{
    // After a reset the first read opens the file again and parses its header, which puts playback
    // back at the first data byte.
    if (!input)
    {
        input = std::make_unique<WavInputStream>(*file);
        setup(input->channels, input->bitDepth, input->sampleRate);
    }
    // Whole frames only: OpenAL refuses a buffer that ends inside a frame, and the scratch array
    // is not a multiple of every frame size (5.1 at 16 bits is 12 bytes a frame). What is left out
    // here comes first in the next read, so the stream stays on frame boundaries.
    const auto frameSize = static_cast<size_t>(std::max(input->channels * (input->bitDepth / 8), 1));
    try
    {
        // A 4096-byte span with 12-byte frames is cut to 4092, since 4096 % 12 is 4. The lower
        // bound of 1 on the frame size keeps the modulo from dividing by zero.
        return input->read(bytes.first(bytes.size() - bytes.size() % frameSize));
    }
    catch (...)
    {
        throw ZidRuntimeException(wavError(toUtf8(file->path())), std::current_exception());
    }
}

// Only drops the stream; reopening is left to the next read, so a reset by itself does not touch
// the file again.
void Wav::Music::reset()
{
    if (input)
    {
        StreamUtils::closeQuietly(input.get());
        input.reset();
    }
}

} // namespace zid
