#pragma once

// The audio service, reached through Zid::audio. This is the part the application itself needs:
// the service exists from start-up until the application's clean-up disposes it. Sounds, music
// and raw devices join this interface with the OpenAL audio.
//
// Threads: created, updated and disposed on the main thread.

#include <memory>

namespace zid
{

class FileHandle;
class Music;
class Sound;

class Audio
{
public:
    virtual ~Audio() = default;

    // A sound decoded whole from the file, by the decoder its extension names. Throws
    // ZidRuntimeException when the extension is unknown or decoding fails.
    virtual std::unique_ptr<Sound> newSound(const FileHandle& file) = 0;
    // A music streamed from the file, by the decoder its extension names. Throws
    // ZidRuntimeException when the extension is unknown or the stream cannot be opened.
    virtual std::unique_ptr<Music> newMusic(const FileHandle& file) = 0;
};

} // namespace zid
