#include "backends/desktop/audio/StbVorbis.hpp"

#include <algorithm>
#include <cstddef>
#include <cstring>
#include <limits>
#include <memory>
#include <ogg/ogg.h>
#include <vorbis/codec.h>

#define STB_VORBIS_NO_STDIO
#define STB_VORBIS_NO_PUSHDATA_API

#if defined(__clang__)
#pragma clang diagnostic push
#pragma clang diagnostic ignored "-Wall"
#pragma clang diagnostic ignored "-Wextra"
#pragma clang diagnostic ignored "-Wpedantic"
#pragma clang diagnostic ignored "-Wshadow"
#pragma clang diagnostic ignored "-Wimplicit-fallthrough"
#elif defined(__GNUC__)
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wall"
#pragma GCC diagnostic ignored "-Wextra"
#pragma GCC diagnostic ignored "-Wpedantic"
#pragma GCC diagnostic ignored "-Wshadow"
#pragma GCC diagnostic ignored "-Wimplicit-fallthrough"
#endif
#include <stb/stb_vorbis.h>
#if defined(__clang__)
#pragma clang diagnostic pop
#elif defined(__GNUC__)
#pragma GCC diagnostic pop
#endif

namespace zid::detail
{
namespace
{

// Arena sizes tried in turn: stb_vorbis takes all its memory from the arena it is given, so a
// damaged file can neither leak (its failure paths forget some of their own allocations) nor
// claim more than the largest arena.
constexpr size_t FIRST_ARENA = 256 * 1024;
constexpr size_t LAST_ARENA = 64 * 1024 * 1024;

// Whether libogg and libvorbis read the whole file as one clean logical Vorbis stream: pages in
// order with no gap and one serial number, three valid headers, and every audio packet decoding.
// stb_vorbis trusts the sizes inside a file (a negative length writes outside its memory), so a
// file goes to it only once the libraries, which check every size, have read it end to end.
bool cleanVorbisStream(std::span<const uint8_t> data)
{
    ogg_sync_state sync;
    ogg_sync_init(&sync);
    char* const area = ogg_sync_buffer(&sync, static_cast<long>(data.size()));
    if (area == nullptr)
    {
        ogg_sync_clear(&sync);
        return false;
    }
    std::memcpy(area, data.data(), data.size());
    ogg_sync_wrote(&sync, static_cast<long>(data.size()));
    ogg_stream_state stream;
    bool streamStarted = false;
    vorbis_info info;
    vorbis_comment comment;
    vorbis_info_init(&info);
    vorbis_comment_init(&comment);
    vorbis_dsp_state dsp;
    vorbis_block block;
    bool synthesisStarted = false;
    int headers = 0;
    bool clean = true;
    bool ended = false;
    ogg_page page;
    ogg_packet packet;
    while (clean && !ended)
    {
        const int pageResult = ogg_sync_pageout(&sync, &page);
        if (pageResult == 0)
        {
            break;
        }
        if (pageResult < 0)
        {
            clean = false;
            break;
        }
        if (!streamStarted)
        {
            ogg_stream_init(&stream, ogg_page_serialno(&page));
            streamStarted = true;
        }
        if (ogg_stream_pagein(&stream, &page) < 0)
        {
            clean = false;
            break;
        }
        ended = ogg_page_eos(&page) != 0;
        int packetResult = 0;
        while (clean && (packetResult = ogg_stream_packetout(&stream, &packet)) != 0)
        {
            if (packetResult < 0)
            {
                clean = false;
            }
            else if (headers < 3)
            {
                clean = vorbis_synthesis_headerin(&info, &comment, &packet) == 0;
                headers++;
                if (clean && headers == 3)
                {
                    clean = vorbis_synthesis_init(&dsp, &info) == 0;
                    if (clean)
                    {
                        vorbis_block_init(&dsp, &block);
                        synthesisStarted = true;
                    }
                }
            }
            else
            {
                clean = vorbis_synthesis(&block, &packet) == 0;
            }
        }
    }
    if (synthesisStarted)
    {
        vorbis_block_clear(&block);
        vorbis_dsp_clear(&dsp);
    }
    if (streamStarted)
    {
        ogg_stream_clear(&stream);
    }
    vorbis_comment_clear(&comment);
    vorbis_info_clear(&info);
    ogg_sync_clear(&sync);
    return clean && headers == 3;
}

} // namespace

bool decodeVorbisMemory(std::span<const uint8_t> data, DecodedVorbis& result)
{
    if (data.empty() || data.size() > static_cast<size_t>(std::numeric_limits<int>::max()) ||
        !cleanVorbisStream(data))
    {
        return false;
    }
    for (size_t arenaSize = FIRST_ARENA; arenaSize <= LAST_ARENA; arenaSize *= 4)
    {
        const std::unique_ptr<char[]> arena(new char[arenaSize]);
        const stb_vorbis_alloc alloc{arena.get(), static_cast<int>(arenaSize)};
        int error = VORBIS__no_error;
        stb_vorbis* const vorbis =
            stb_vorbis_open_memory(data.data(), static_cast<int>(data.size()), &error, &alloc);
        if (vorbis == nullptr)
        {
            if (error == VORBIS_outofmem)
            {
                continue;
            }
            return false;
        }
        const stb_vorbis_info info = stb_vorbis_get_info(vorbis);
        result.channels = info.channels;
        result.sampleRate =
            static_cast<int32_t>(std::min<unsigned>(info.sample_rate, std::numeric_limits<int32_t>::max()));
        result.samples.clear();
        // One frame holds at most half the long block of 8192 samples per channel.
        std::vector<short> frame(static_cast<size_t>(4096) * static_cast<size_t>(info.channels));
        while (true)
        {
            const int count = stb_vorbis_get_frame_short_interleaved(vorbis, info.channels, frame.data(),
                                                                     static_cast<int>(frame.size()));
            if (count <= 0)
            {
                break;
            }
            result.samples.insert(result.samples.end(), frame.begin(),
                                  frame.begin() + static_cast<ptrdiff_t>(count) * info.channels);
        }
        stb_vorbis_close(vorbis);
        return true;
    }
    return false;
}

} // namespace zid::detail
