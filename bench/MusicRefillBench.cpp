// Refilling one 40,960-byte music buffer from an Ogg Vorbis stream: the engine's OggInputStream
// (libogg and libvorbis behind its own page and packet loop) against libvorbisfile's ov_read into
// the same buffer. Both decode the same in-memory file (stereo, 44,100 Hz, noise over a tone, so
// that the coder has work to do); at the end of the file the stream is reopened outside the
// timing. Reported time is per refill.

#include "backends/desktop/audio/OggInputStream.hpp"
#include "utils/Streams.hpp"

#include <cmath>
#include <cstring>
#include <memory>
#include <vector>
#include <vorbis/vorbisenc.h>
#include <vorbis/vorbisfile.h>

#include <benchmark/benchmark.h>

namespace
{

// An encoder builds the test file once, in memory, on the first request, and both benchmarks then
// read those same bytes. One wraps them in the engine's stream and asks for a whole buffer per
// read; the other feeds them to libvorbisfile through a read callback and loops until the buffer
// is full. Each opens its decoder before its timed loop, so encoding and the first header parsing
// stay out of the figures.
constexpr int RATE = 44100;
constexpr int CHANNELS = 2;
constexpr size_t REFILL = 40960;

std::vector<uint8_t> encodeFile(int seconds)
{
    std::vector<uint8_t> out;
    vorbis_info info;
    vorbis_info_init(&info);
    vorbis_encode_init_vbr(&info, CHANNELS, RATE, 0.4f);
    vorbis_comment comment;
    vorbis_comment_init(&comment);
    vorbis_dsp_state dsp;
    vorbis_analysis_init(&dsp, &info);
    vorbis_block block;
    vorbis_block_init(&dsp, &block);
    ogg_stream_state stream;
    ogg_stream_init(&stream, 1);
    ogg_packet h1;
    ogg_packet h2;
    ogg_packet h3;
    vorbis_analysis_headerout(&dsp, &comment, &h1, &h2, &h3);
    ogg_stream_packetin(&stream, &h1);
    ogg_stream_packetin(&stream, &h2);
    ogg_stream_packetin(&stream, &h3);
    ogg_page page;
    auto writePage = [&out](const ogg_page& p)
    {
        out.insert(out.end(), p.header, p.header + p.header_len);
        out.insert(out.end(), p.body, p.body + p.body_len);
    };
    // Flushing forces the three header packets out even if they don't fill a page, so the audio
    // begins on a fresh page, as Vorbis in Ogg requires.
    while (ogg_stream_flush(&stream, &page) != 0)
    {
        writePage(page);
    }
    const int frames = seconds * RATE;
    uint32_t noise = 1;
    bool finished = false;
    int position = 0;
    while (!finished)
    {
        const int step = std::min(1024, frames - position);
        if (step > 0)
        {
            float** buffer = vorbis_analysis_buffer(&dsp, step);
            for (int i = 0; i < step; i++)
            {
                for (int c = 0; c < CHANNELS; c++)
                {
                    // The fixed seed and wrapping 32-bit arithmetic give the same samples on every
                    // run. The top 24 bits scale to -0.1 up to 0.1, which with the 0.4 tone keeps
                    // samples within 0.5 of zero.
                    noise = noise * 1664525u + 1013904223u;
                    buffer[c][i] = 0.4f * static_cast<float>(std::sin(2 * 3.14159265 * 440.0 * (c + 1) *
                                                                      (position + i) / RATE)) +
                                   0.2f * (static_cast<float>(noise >> 8) / 16777216.0f - 0.5f);
                }
            }
            position += step;
        }
        // Writing 0 frames tells the encoder that the input has ended. For 20 seconds that is
        // 882,000 frames: 861 steps of 1024, one of 336, then 0. Without it no page would carry
        // the end-of-stream mark, and the outer loop would not stop.
        vorbis_analysis_wrote(&dsp, step > 0 ? step : 0);
        while (vorbis_analysis_blockout(&dsp, &block) == 1)
        {
            vorbis_analysis(&block, nullptr);
            vorbis_bitrate_addblock(&block);
            ogg_packet packet;
            while (vorbis_bitrate_flushpacket(&dsp, &packet) != 0)
            {
                ogg_stream_packetin(&stream, &packet);
                while (ogg_stream_pageout(&stream, &page) != 0)
                {
                    writePage(page);
                    finished = finished || ogg_page_eos(&page) != 0;
                }
            }
        }
    }
    // The block goes before the dsp state it was made from, and the info last, because the dsp
    // state points to it.
    ogg_stream_clear(&stream);
    vorbis_block_clear(&block);
    vorbis_dsp_clear(&dsp);
    vorbis_comment_clear(&comment);
    vorbis_info_clear(&info);
    return out;
}

const std::vector<uint8_t>& file()
{
    static const std::vector<uint8_t> bytes = encodeFile(20);
    return bytes;
}

void BM_OggInputStreamRefill(benchmark::State& state)
{
    std::vector<uint8_t> buffer(REFILL);
    auto open = []
    {
        return std::make_unique<zid::OggInputStream>(
            std::make_unique<zid::ByteArrayInputStream>(file().data(), static_cast<int32_t>(file().size())));
    };
    std::unique_ptr<zid::OggInputStream> input = open();
    for (auto _ : state)
    {
        int32_t count = input->read(buffer);
        // A short count is taken as the end of the file. The read is then repeated on a fresh
        // stream, with the timer running again.
        if (count < static_cast<int32_t>(REFILL))
        {
            state.PauseTiming();
            input = open();
            state.ResumeTiming();
            count = input->read(buffer);
        }
        benchmark::DoNotOptimize(count);
        benchmark::ClobberMemory();
    }
}
BENCHMARK(BM_OggInputStreamRefill)->Unit(benchmark::kMicrosecond);

struct Memory
{
    const std::vector<uint8_t>* bytes;
    size_t position;
};

// Follows fread's contract: it returns whole items, and 0 at the end. position never passes the
// size, so the subtraction can't wrap.
size_t memoryRead(void* target, size_t size, size_t count, void* source)
{
    auto* memory = static_cast<Memory*>(source);
    const size_t wanted = size * count;
    const size_t available = std::min(wanted, memory->bytes->size() - memory->position);
    std::memcpy(target, memory->bytes->data() + memory->position, available);
    memory->position += available;
    return size == 0 ? 0 : available / size;
}

void BM_VorbisfileOvReadRefill(benchmark::State& state)
{
    std::vector<uint8_t> buffer(REFILL);
    Memory memory{&file(), 0};
    OggVorbis_File vorbisFile;
    // With no seek callback libvorbisfile treats the source as a forward-only stream, and with no
    // close callback ov_clear leaves the bytes alone.
    const ov_callbacks callbacks{&memoryRead, nullptr, nullptr, nullptr};
    auto open = [&]
    {
        // Rewind first, since opening already reads the headers through memoryRead.
        memory.position = 0;
        if (ov_open_callbacks(&memory, &vorbisFile, nullptr, 0, callbacks) != 0)
        {
            state.SkipWithError("ov_open_callbacks failed");
        }
    };
    open();
    int section = 0;
    for (auto _ : state)
    {
        size_t filled = 0;
        // ov_read may return far less than asked, so it is called until the buffer is full. The
        // arguments 0, 2, 1 ask for little-endian, 16-bit, signed samples.
        while (filled < REFILL)
        {
            const long count = ov_read(&vorbisFile, reinterpret_cast<char*>(buffer.data() + filled),
                                       static_cast<int>(REFILL - filled), 0, 2, 1, &section);
            if (count <= 0)
            {
                state.PauseTiming();
                ov_clear(&vorbisFile);
                open();
                // The partial buffer is dropped and filled again from the file's start: 3,528,000
                // decoded bytes make 86 refills and leave 5,440.
                filled = 0;
                state.ResumeTiming();
                continue;
            }
            filled += static_cast<size_t>(count);
        }
        benchmark::DoNotOptimize(filled);
        benchmark::ClobberMemory();
    }
    ov_clear(&vorbisFile);
}
BENCHMARK(BM_VorbisfileOvReadRefill)->Unit(benchmark::kMicrosecond);

} // namespace

BENCHMARK_MAIN();
