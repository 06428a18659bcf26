#include "backends/desktop/audio/Ogg.hpp"

#include "backends/desktop/audio/OpenALDesktopAudio.hpp"
#include "backends/desktop/audio/StbVorbis.hpp"
#include "files/FileHandle.hpp"
#include "utils/Errors.hpp"
#include "utils/StreamUtils.hpp"

#include <algorithm>

namespace zid
{

Ogg::Sound::Sound(OpenALDesktopAudio& audio_, const FileHandle& file) : OpenALSound(audio_)
{
    if (audio.noDevice)
    {
        return;
    }
    const std::vector<uint8_t> data = file.readBytes();
    detail::DecodedVorbis decoded;
    if (!detail::decodeVorbisMemory(data, decoded))
    {
        throw ZidRuntimeException(u"Error decoding OGG file: " + file.path());
    }
    setup(std::span<const int16_t>(decoded.samples), decoded.channels, 16, decoded.sampleRate);
}

Ogg::Music::Music(OpenALDesktopAudio& audio_, const FileHandle& file_) : OpenALMusic(audio_, file_)
{
    if (audio.noDevice)
    {
        return;
    }
    input = std::make_unique<OggInputStream>(file->read());
    setupFrom(*input);
}

void Ogg::Music::setupFrom(const OggInputStream& stream)
{
    setup(stream.getChannels(), 16, stream.getSampleRate());
    setupChannels = stream.getChannels();
    setupRate = stream.getSampleRate();
}

std::span<uint8_t> Ogg::Music::prepareRead(std::span<uint8_t> bytes)
{
    if (!input)
    {
        input = std::make_unique<OggInputStream>(file->read(), previousInput.get());
        previousInput.reset();
        setupFrom(*input);
    }
    // Whole 16-bit frames only: OpenAL refuses a buffer that ends inside a frame, and the scratch
    // array is not a multiple of every frame size (six channels take 12 bytes a frame).
    const auto frameSize = static_cast<size_t>(2 * std::max(input->getChannels(), 1));
    return bytes.first(bytes.size() - bytes.size() % frameSize);
}

void Ogg::Music::afterRead(int32_t count)
{
    // A chained stream of another format: these bytes are the first of it (a read never spans two
    // streams), so the refill uploads them in the new format.
    if (count > 0 && (input->getChannels() != setupChannels || input->getSampleRate() != setupRate))
    {
        setupFrom(*input);
    }
}

int32_t Ogg::Music::read(std::span<uint8_t> bytes)
{
    const std::span<uint8_t> whole = prepareRead(bytes);
    const int32_t count = input->read(whole);
    afterRead(count);
    return count;
}

bool Ogg::Music::readStep(std::span<uint8_t> bytes, int32_t& count, int32_t& result)
{
    // The length is that of the whole frames of the stream the read starts on, as for read,
    // though a chained stream may begin during the read's first steps.
    if (stepLength < 0)
    {
        stepLength = static_cast<int32_t>(prepareRead(bytes).size());
    }
    const int32_t length = stepLength;
    bool over = false;
    try
    {
        over = input->readSome(bytes.data(), length, count, READ_STEP_PACKETS);
    }
    catch (...)
    {
        stepLength = -1;
        throw;
    }
    if (!over)
    {
        return false;
    }
    stepLength = -1;
    result = count == 0 && length > 0 ? -1 : count;
    afterRead(result);
    return true;
}

void Ogg::Music::reset()
{
    stepLength = -1;
    if (input)
    {
        input->close();
    }
    input.reset();
    previousInput.reset();
}

void Ogg::Music::loop()
{
    if (input)
    {
        input->close();
    }
    previousInput = std::move(input);
}

} // namespace zid
