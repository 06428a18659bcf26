/*
 * Maps a channel count and bit depth to an OpenAL buffer format through a small constant table,
 * and routes the audio's log lines. The format lookup has no state and reports unsupported
 * combinations by throwing, so a caller that gets a value back can pass it on to OpenAL. The two
 * log helpers depend on Zid::app, tested on each call.
 */
#include "backends/desktop/audio/OpenALUtils.hpp"

#include "Application.hpp"
#include "Zid.hpp"
#include "utils/Errors.hpp"
#include "utils/Text.hpp"

#include <iostream>

#include <AL/al.h>
#include <AL/alext.h>

namespace zid
{

int32_t OpenALUtils::determineFormat(int32_t channels, int32_t bitDepth)
{
    // Columns: 8, 16, 32 and 64 bits; 0 marks a depth the row refuses.
    struct Row
    {
        int32_t channels;
        ALenum formats[4];
    };
    // One row per accepted channel count. The column order must match the depth-to-column mapping
    // in the loop below.
    static constexpr Row ROWS[] = {
        {1, {AL_FORMAT_MONO8, AL_FORMAT_MONO16, AL_FORMAT_MONO_FLOAT32, AL_FORMAT_MONO_DOUBLE_EXT}},
        {2, {AL_FORMAT_STEREO8, AL_FORMAT_STEREO16, AL_FORMAT_STEREO_FLOAT32, AL_FORMAT_STEREO_DOUBLE_EXT}},
        {4, {AL_FORMAT_QUAD8, AL_FORMAT_QUAD16, AL_FORMAT_QUAD32, 0}},
        {6, {AL_FORMAT_51CHN8, AL_FORMAT_51CHN16, AL_FORMAT_51CHN32, 0}},
        {7, {AL_FORMAT_61CHN8, AL_FORMAT_61CHN16, AL_FORMAT_61CHN32, 0}},
        {8, {AL_FORMAT_71CHN8, AL_FORMAT_71CHN16, AL_FORMAT_71CHN32, 0}},
    };
    for (const Row& row : ROWS)
    {
        if (row.channels != channels)
        {
            continue;
        }
        // For 2 channels at 16 bits this gives column 1 and so AL_FORMAT_STEREO16; a depth such as
        // 24 gives -1, which must be refused before it is used as an index.
        const int32_t column = bitDepth == 8    ? 0
                               : bitDepth == 16 ? 1
                               : bitDepth == 32 ? 2
                               : bitDepth == 64 ? 3
                                                : -1;
        // The mono and stereo rows are filled in all four columns, so only an unknown depth fails
        // here. The wider rows hold 0 at 64 bits, hence the extra test in the other branch: 6
        // channels at 64 bits reach column 3 and are refused.
        if (channels <= 2)
        {
            if (column < 0)
            {
                throw ZidRuntimeException("Audio: Bit depth must be 8, 16, 32 or 64.");
            }
        }
        else if (column < 0 || row.formats[column] == 0)
        {
            throw ZidRuntimeException("Audio: Bit depth must be 8, 16 or 32 when 4+ channels are present.");
        }
        return row.formats[column];
    }
    // Reached when no row matched, as with 0, 3 or 5 channels; the depth has not been looked at
    // then.
    throw ZidRuntimeException(
        "Audio: Invalid number of channels. Must be mono, stereo, quad, 5.1, 6.1 or 7.1.");
}

void OpenALUtils::log(std::u16string_view tag, std::u16string_view message)
{
    if (Zid::app != nullptr)
    {
        Zid::app->log(tag, message);
        return;
    }
    // The text is UTF-16 and std::cerr takes narrow characters, so both parts are converted first.
    std::cerr << '[' << toUtf8(tag) << "] " << toUtf8(message) << std::endl;
}

void OpenALUtils::error(std::u16string_view tag, std::u16string_view message)
{
    if (Zid::app != nullptr)
    {
        Zid::app->error(tag, message);
        return;
    }
    std::cerr << '[' << toUtf8(tag) << "] " << toUtf8(message) << std::endl;
}

} // namespace zid
