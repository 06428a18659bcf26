/*
 * Builds audio files in memory from computed samples and gives tests an audio service whose output
 * they pull by hand. Byte vectors link the parts: the generators return or extend them, TempFiles
 * puts them on disk and hands back a file handle, and the service loads that handle. A test then
 * starts playback, calls render on the loopback device to let time pass, and measures the samples
 * that come back. The device pointer is null until the service has run the opener it got from
 * output(), so rendering has to wait until then. Samples come from formulas and a fixed seed, so
 * they repeat from run to run.
 */
#pragma once

// Fixtures of the audio tests: WAV files written byte by byte, Ogg Vorbis files encoded with
// libvorbisenc, MP3 files encoded with libmp3lame, a temporary directory for them, and an OpenAL
// Soft loopback output whose mix the tests render and read back (no sound card needed; playback
// advances only as far as the test renders).

#include "backends/desktop/DesktopFileHandle.hpp"
#include "backends/desktop/audio/OpenALDesktopAudio.hpp"
#include "utils/Errors.hpp"

#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <exception>
#include <filesystem>
#include <fstream>
#include <lame/lame.h>
#include <random>
#include <string>
#include <vector>
#include <vorbis/vorbisenc.h>

#include <AL/al.h>
#include <AL/alc.h>
#include <AL/alext.h>
#include <gtest/gtest.h>

namespace zid::audiotest
{

// Without a sound card, OpenAL's own device probing goes to its null output (and stays quiet).
inline void useNullAudioBackend()
{
    // The last argument 0 keeps a value that is already in the environment, so a caller can still
    // choose another driver or log level.
    setenv("ALSOFT_DRIVERS", "null", 0);
    setenv("ALSOFT_LOGLEVEL", "0", 0);
}

// The message of the error's cause, or "(no cause)" when it has none.
inline std::string causeMessage(const Error& error)
{
    // Rethrowing a null exception pointer is undefined, so an error without a cause is answered
    // before the try block.
    if (!error.cause())
    {
        return "(no cause)";
    }
    try
    {
        // The cause is a type-erased exception pointer; throwing it again is the way to get at its
        // what(). A cause that does not derive from std::exception passes through to the caller.
        std::rethrow_exception(error.cause());
    }
    catch (const std::exception& cause)
    {
        return cause.what();
    }
}

// Writes the low byte first: 44100 is 0xAC44, so with byteCount 2 it appends 0x44, 0xAC. Higher
// bytes that do not fit byteCount are dropped, and byteCount may be at most 4, since a shift by 32
// is undefined.
inline void appendLittleEndian(std::vector<uint8_t>& bytes, uint32_t value, int byteCount)
{
    for (int i = 0; i < byteCount; i++)
    {
        bytes.push_back(static_cast<uint8_t>(value >> (8 * i)));
    }
}

// The id must have at least four characters, as exactly four are copied. The size field holds the
// content size without the pad byte.
inline void appendChunk(std::vector<uint8_t>& bytes, const char* id, const std::vector<uint8_t>& content,
                        bool pad = true)
{
    bytes.insert(bytes.end(), id, id + 4);
    appendLittleEndian(bytes, static_cast<uint32_t>(content.size()), 4);
    bytes.insert(bytes.end(), content.begin(), content.end());
    // RIFF chunks start at even offsets. Three content bytes therefore give a size field of 3
    // followed by four bytes, and the next chunk starts after the zero.
    if (pad && content.size() % 2 == 1)
    {
        bytes.push_back(0);
    }
}

// Returns the content alone; appendChunk puts the id and size in front. It is 16 bytes long plus
// extraBytes zeros, which stand where a format extension would be.
inline std::vector<uint8_t> fmtChunk(int tag, int channels, int rate, int bits, int extraBytes = 0)
{
    std::vector<uint8_t> content;
    appendLittleEndian(content, static_cast<uint32_t>(tag), 2);
    appendLittleEndian(content, static_cast<uint32_t>(channels), 2);
    appendLittleEndian(content, static_cast<uint32_t>(rate), 4);
    // Bytes per second, then bytes per frame: 44100 Hz stereo at 16 bits gives 176400 and 4. With
    // bits 0, as for a compressed tag, both fields are 0.
    appendLittleEndian(content, static_cast<uint32_t>(rate * channels * bits / 8), 4);
    appendLittleEndian(content, static_cast<uint32_t>(channels * bits / 8), 2);
    appendLittleEndian(content, static_cast<uint32_t>(bits), 2);
    for (int i = 0; i < extraBytes; i++)
    {
        content.push_back(0);
    }
    return content;
}

// A RIFF/WAVE file of the given chunks (each id + content).
inline std::vector<uint8_t> riff(const std::vector<uint8_t>& chunks)
{
    std::vector<uint8_t> bytes = {'R', 'I', 'F', 'F'};
    // The RIFF size counts what follows it, so it covers the four bytes of "WAVE" and the chunks
    // but not the eight bytes before.
    appendLittleEndian(bytes, static_cast<uint32_t>(chunks.size() + 4), 4);
    bytes.insert(bytes.end(), {'W', 'A', 'V', 'E'});
    bytes.insert(bytes.end(), chunks.begin(), chunks.end());
    return bytes;
}

// The usual layout: "fmt ", a 26-byte "LIST", then "data".
inline std::vector<uint8_t> wavFile(int channels, int rate, int bits, const std::vector<uint8_t>& data)
{
    std::vector<uint8_t> chunks;
    appendChunk(chunks, "fmt ", fmtChunk(1, channels, rate, bits));
    // A chunk between the format and the samples makes a reader walk the chunk list: the samples
    // start at byte 78 (12 + 24 + 34 + 8), not at the 44 of a minimal file.
    appendChunk(chunks, "LIST", std::vector<uint8_t>(26, 'x'));
    appendChunk(chunks, "data", data);
    return riff(chunks);
}

// Distinct 16-bit samples: sample i is (i * step + offset) wrapped to 16 bits.
inline std::vector<uint8_t> rampSamples(size_t count, int32_t step = 7, int32_t offset = 0)
{
    std::vector<uint8_t> bytes;
    for (size_t i = 0; i < count; i++)
    {
        // The product is taken in 64 bits and the cast keeps it modulo 65536: with step 7, sample
        // 9363 is 65541 and is stored as 5. A negative result becomes its two's complement
        // pattern.
        const auto value = static_cast<uint16_t>(static_cast<int64_t>(i) * step + offset);
        appendLittleEndian(bytes, value, 2);
    }
    return bytes;
}

// A sine tone as float samples per channel (channel c at frequency 440 x (c + 1)).
inline std::vector<std::vector<float>> tone(int channels, int rate, int frames, float amplitude = 0.5f)
{
    std::vector<std::vector<float>> samples(static_cast<size_t>(channels),
                                            std::vector<float>(static_cast<size_t>(frames)));
    for (int c = 0; c < channels; c++)
    {
        for (int i = 0; i < frames; i++)
        {
            // The expression is a double from its first factors on, so dividing by rate at the end
            // is not an integer division.
            samples[static_cast<size_t>(c)][static_cast<size_t>(i)] =
                amplitude * static_cast<float>(std::sin(2 * 3.14159265 * 440.0 * (c + 1) * i / rate));
        }
    }
    return samples;
}

// Appends one logical Ogg Vorbis stream of the samples (one vector per channel) to `out`.
inline void encodeVorbis(std::vector<uint8_t>& out, const std::vector<std::vector<float>>& samples, int rate,
                         int serial)
{
    // The channel count comes from the outer vector and the length from the first channel, so the
    // other channels must hold at least as many samples. No channels means no frames, without
    // touching samples[0].
    const int channels = static_cast<int>(samples.size());
    const int frames = channels == 0 ? 0 : static_cast<int>(samples[0].size());
    vorbis_info info;
    vorbis_info_init(&info);
    // Variable bitrate at quality 0.4. When the encoder refuses, the test is marked as failed and
    // `out` is left as it was.
    if (vorbis_encode_init_vbr(&info, channels, rate, 0.4f) != 0)
    {
        ADD_FAILURE() << "vorbis encoder refused the format";
        vorbis_info_clear(&info);
        return;
    }
    vorbis_comment comment;
    vorbis_comment_init(&comment);
    vorbis_dsp_state dsp;
    vorbis_analysis_init(&dsp, &info);
    vorbis_block block;
    vorbis_block_init(&dsp, &block);
    ogg_stream_state stream;
    ogg_stream_init(&stream, serial);
    ogg_packet header;
    ogg_packet commentHeader;
    ogg_packet codeHeader;
    // A Vorbis stream opens with three header packets in this order: identification, comment and
    // codebooks.
    vorbis_analysis_headerout(&dsp, &comment, &header, &commentHeader, &codeHeader);
    ogg_stream_packetin(&stream, &header);
    ogg_stream_packetin(&stream, &commentHeader);
    ogg_stream_packetin(&stream, &codeHeader);
    ogg_page page;
    auto writePage = [&out](const ogg_page& p)
    {
        // The page points into memory owned by the Ogg stream, which later calls reuse, so header
        // and body are copied out at once.
        out.insert(out.end(), p.header, p.header + p.header_len);
        out.insert(out.end(), p.body, p.body + p.body_len);
    };
    // Flushing writes out pages that are not yet full, so that the audio packets start on a fresh
    // page as Vorbis requires.
    while (ogg_stream_flush(&stream, &page) != 0)
    {
        writePage(page);
    }
    int position = 0;
    bool finished = false;
    while (!finished)
    {
        // Feeds at most 1024 frames at a time: 2500 frames go in as 1024, 1024 and 452. The step
        // after that is 0 and takes the other branch.
        const int step = std::min(1024, frames - position);
        if (step > 0)
        {
            // The encoder lends one float array per channel; the samples have to be in place
            // before vorbis_analysis_wrote says how many there are.
            float** buffer = vorbis_analysis_buffer(&dsp, step);
            for (int c = 0; c < channels; c++)
            {
                std::memcpy(buffer[c], samples[static_cast<size_t>(c)].data() + position,
                            sizeof(float) * static_cast<size_t>(step));
            }
            vorbis_analysis_wrote(&dsp, step);
            position += step;
        }
        else
        {
            // Zero frames written tells the encoder that the input has ended. It then marks its
            // last packet, which makes the page that ends the loop.
            vorbis_analysis_wrote(&dsp, 0);
        }
        // A block comes out once enough samples have gathered, so a step may give none or several.
        while (vorbis_analysis_blockout(&dsp, &block) == 1)
        {
            // No packet is asked for here, because the bitrate manager hands the finished packets
            // out through the flush below.
            vorbis_analysis(&block, nullptr);
            vorbis_bitrate_addblock(&block);
            ogg_packet packet;
            while (vorbis_bitrate_flushpacket(&dsp, &packet) != 0)
            {
                ogg_stream_packetin(&stream, &packet);
                // Unlike a flush, this gives a page when enough data has gathered or the stream
                // ends; until then packets wait inside the stream.
                while (ogg_stream_pageout(&stream, &page) != 0)
                {
                    writePage(page);
                    if (ogg_page_eos(&page) != 0)
                    {
                        finished = true;
                    }
                }
            }
        }
    }
    // Torn down in reverse of the setup. The info goes last because the encoder state still refers
    // to it.
    ogg_stream_clear(&stream);
    vorbis_block_clear(&block);
    vorbis_dsp_clear(&dsp);
    vorbis_comment_clear(&comment);
    vorbis_info_clear(&info);
}

// A tone with noise on it, which compresses poorly, so that the audio spreads over many pages.
inline std::vector<std::vector<float>> noisyTone(int channels, int rate, int frames)
{
    // The tone peaks at 0.4 and the noise adds at most 0.15, so the sum stays within 0.55 and does
    // not clip.
    std::vector<std::vector<float>> samples = tone(channels, rate, frames, 0.4f);
    uint32_t state = 12345;
    for (auto& channel : samples)
    {
        for (float& sample : channel)
        {
            // A linear congruential generator that wraps modulo 2^32. The state runs on from one
            // channel to the next, so channels do not share their noise.
            state = state * 1664525u + 1013904223u;
            // The upper 24 bits divided by 2^24 lie in [0, 1); a float holds them exactly. Centred
            // and scaled, the noise lies between -0.15 and 0.15.
            sample += 0.3f * (static_cast<float>(state >> 8) / 16777216.0f - 0.5f);
        }
    }
    return samples;
}

// The length is counted per channel, so decoding gives frames x channels samples.
inline std::vector<uint8_t> oggFile(int channels, int rate, int frames)
{
    std::vector<uint8_t> out;
    encodeVorbis(out, noisyTone(channels, rate, frames), rate, 1);
    return out;
}

// An MP3 file of a tone, mono (mode single channel) or stereo.
inline std::vector<uint8_t> mp3File(int channels, int rate, int frames)
{
    lame_global_flags* lame = lame_init();
    lame_set_num_channels(lame, channels);
    // Input and output rate are equal, so lame does not resample and the decoded file has the rate
    // asked for.
    lame_set_in_samplerate(lame, rate);
    lame_set_out_samplerate(lame, rate);
    lame_set_mode(lame, channels == 1 ? MONO : JOINT_STEREO);
    lame_set_brate(lame, 64);
    lame_set_quality(lame, 7);
    // Without this lame puts an information frame in front of the audio; switched off, the file
    // starts with the encoded tone.
    lame_set_bWriteVbrTag(lame, 0);
    if (lame_init_params(lame) < 0)
    {
        ADD_FAILURE() << "lame refused the format";
        lame_close(lame);
        return {};
    }
    const auto samples = tone(channels, rate, frames);
    std::vector<short> left(static_cast<size_t>(frames));
    std::vector<short> right(static_cast<size_t>(frames));
    for (int i = 0; i < frames; i++)
    {
        left[static_cast<size_t>(i)] = static_cast<short>(samples[0][static_cast<size_t>(i)] * 32000);
        // For mono the index channels - 1 is 0, so right repeats left and the encoder gets two
        // valid buffers either way.
        right[static_cast<size_t>(i)] =
            static_cast<short>(samples[static_cast<size_t>(channels - 1)][static_cast<size_t>(i)] * 32000);
    }
    // lame's worst case for one encode call is 1.25 x samples + 7200 bytes; the 16384 more are
    // room for the flush. 3000 frames reserve 27334 bytes.
    std::vector<uint8_t> out(static_cast<size_t>(frames) * 5 / 4 + 7200 + 16384);
    int written =
        lame_encode_buffer(lame, left.data(), right.data(), frames, out.data(), static_cast<int>(out.size()));
    if (written < 0)
    {
        ADD_FAILURE() << "lame failed to encode";
        // A negative result is an error code. Reset to 0, it does not move the flush pointer to
        // before the buffer.
        written = 0;
    }
    // The encoder holds back its last samples until this call, whose bytes go right behind those
    // already written.
    const int flushed = lame_encode_flush(lame, out.data() + written, static_cast<int>(out.size()) - written);
    out.resize(static_cast<size_t>(written + std::max(flushed, 0)));
    lame_close(lame);
    return out;
}

// A directory of its own under the system's temporary directory, removed afterwards.
class TempFiles
{
public:
    // The random number in the name keeps test processes that run at the same time out of each
    // other's directory.
    TempFiles()
    {
        std::random_device random;
        root = std::filesystem::temp_directory_path() / ("zid-audio-" + std::to_string(random()));
        std::filesystem::create_directories(root);
    }
    ~TempFiles()
    {
        // With an error code, remove_all reports a failed removal there instead of throwing out of
        // the destructor.
        std::error_code ignored;
        std::filesystem::remove_all(root, ignored);
    }

    // Replaces an earlier file of the same name. The stream closes on return, so the bytes are on
    // disk when the caller gets the handle. The name must not contain a new subdirectory, as just
    // the root is created.
    DesktopFileHandle write(const std::string& name, const std::vector<uint8_t>& bytes) const
    {
        const std::filesystem::path path = root / name;
        std::ofstream stream(path, std::ios::binary);
        stream.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
        return handle(name);
    }
    // Creates nothing, so a name that was not written gives a test the handle of a missing file.
    DesktopFileHandle handle(const std::string& name) const
    {
        return DesktopFileHandle(root / name, Files::FileType::Absolute);
    }
    std::u16string pathOf(const std::string& name) const { return handle(name).path(); }

    std::filesystem::path root;
};

// An OpenAL Soft loopback device: stereo 16-bit output at RATE, mixed only when render is called.
class LoopbackOutput
{
public:
    static constexpr int RATE = 22050;

    LoopbackOutput()
    {
        // Comes before the first OpenAL call, because OpenAL Soft reads these variables when it
        // initialises.
        useNullAudioBackend();
        if (alcIsExtensionPresent(nullptr, "ALC_SOFT_loopback") == ALC_TRUE)
        {
            // Extension functions are looked up by name at run time. Without the extension both
            // pointers stay null and available() returns false.
            openLoopback = reinterpret_cast<LPALCLOOPBACKOPENDEVICESOFT>(
                alcGetProcAddress(nullptr, "alcLoopbackOpenDeviceSOFT"));
            renderSamples =
                reinterpret_cast<LPALCRENDERSAMPLESSOFT>(alcGetProcAddress(nullptr, "alcRenderSamplesSOFT"));
        }
    }

    bool available() const { return openLoopback != nullptr && renderSamples != nullptr; }

    // Gives the service an opener and the context attributes. The opener keeps `this`, so the
    // object must stay in place until the device has been opened, and it notes the device for the
    // render calls. Those count on the stereo and 16-bit attributes: two int16_t values a frame.
    OpenALDesktopAudio::Output output()
    {
        return {[this]
                {
                    device = openLoopback(nullptr);
                    return device;
                },
                {ALC_FORMAT_CHANNELS_SOFT, ALC_STEREO_SOFT, ALC_FORMAT_TYPE_SOFT, ALC_SHORT_SOFT,
                 ALC_FREQUENCY, RATE}};
    }

    // Mixes `frames` frames of output and returns them interleaved (left, right).
    std::vector<int16_t> render(int frames)
    {
        // Two values per frame: render(4000) returns 8000 values and moves playback on by 4000 /
        // 22050, about 0.18 seconds.
        std::vector<int16_t> samples(static_cast<size_t>(frames) * 2);
        renderSamples(device, samples.data(), frames);
        return samples;
    }

    // The same into `samples` (its size / 2 frames), allocating nothing.
    void renderInto(std::vector<int16_t>& samples)
    {
        renderSamples(device, samples.data(), static_cast<ALCsizei>(samples.size() / 2));
    }

    // Null until the opener of output() has run; this class does not close it.
    ALCdevice* device = nullptr;

private:
    LPALCLOOPBACKOPENDEVICESOFT openLoopback = nullptr;
    LPALCRENDERSAMPLESSOFT renderSamples = nullptr;
};

// Widened to 32 bits first, since the magnitude of -32768 does not fit 16 bits. An empty buffer
// has peak 0.
inline int32_t peak(const std::vector<int16_t>& samples)
{
    int32_t result = 0;
    for (int16_t s : samples)
    {
        result = std::max(result, std::abs(static_cast<int32_t>(s)));
    }
    return result;
}

// A service on a loopback output, disposed at the end of the test.
class LoopbackAudioTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        if (!loopback.available())
        {
            // Skipping returns from SetUp before the service exists, and the test body is not run.
            GTEST_SKIP() << "OpenAL without the loopback device";
        }
        audio = std::make_unique<OpenALDesktopAudio>(sources(), 9, 512, loopback.output());
        ASSERT_FALSE(audio->noDevice);
    }
    void TearDown() override
    {
        // TearDown also runs after a skipped SetUp, when there is no service to dispose.
        if (audio)
        {
            audio->dispose();
        }
    }
    // Derived fixtures may override the count. The call is made from SetUp, where the object is
    // complete, so the override takes effect.
    virtual int32_t sources() const { return 16; }

    // The value starts at 0 because OpenAL leaves it untouched when the query fails.
    static int32_t sourceState(int32_t source)
    {
        ALint state = 0;
        alGetSourcei(static_cast<ALuint>(source), AL_SOURCE_STATE, &state);
        return state;
    }
    static int32_t sourceInt(int32_t source, ALenum parameter)
    {
        ALint value = 0;
        alGetSourcei(static_cast<ALuint>(source), parameter, &value);
        return value;
    }
    static int32_t bufferInt(int32_t buffer, ALenum parameter)
    {
        ALint value = 0;
        alGetBufferi(static_cast<ALuint>(buffer), parameter, &value);
        return value;
    }

    // Members are destroyed in reverse order: the service goes first, then the loopback output its
    // opener points to, and the directory last.
    TempFiles files;
    LoopbackOutput loopback;
    std::unique_ptr<OpenALDesktopAudio> audio;
};

} // namespace zid::audiotest
