#pragma once

// Shared pieces of the OpenAL audio: the buffer format for a channel count and bit depth, and the
// log lines the audio writes through the application (or to standard error while no application
// runs, as in tools and tests).
//
// Threads: determineFormat on any thread; the log helpers on any thread (Application::log and
// error allow it).

#include <cstdint>
#include <string_view>

namespace zid
{

class OpenALUtils
{
public:
    OpenALUtils() = delete;

    // The OpenAL buffer format for interleaved PCM of `channels` channels (1, 2, 4, 6, 7 or 8) and
    // `bitDepth` bits per sample (8 unsigned, 16 signed, 32 float, 64 double; 64 only for mono and
    // stereo). Throws ZidRuntimeException "Audio: Invalid number of channels. Must be mono,
    // stereo, quad, 5.1, 6.1 or 7.1." for any other channel count, "Audio: Bit depth must be 8,
    // 16, 32 or 64." or "Audio: Bit depth must be 8, 16 or 32 when 4+ channels are present." for a
    // depth the row does not take.
    static int32_t determineFormat(int32_t channels, int32_t bitDepth);

    // An informational line through Zid::app, or standard error without an application.
    static void log(std::u16string_view tag, std::u16string_view message);
    // An error line through Zid::app, or standard error without an application.
    static void error(std::u16string_view tag, std::u16string_view message);
};

} // namespace zid
