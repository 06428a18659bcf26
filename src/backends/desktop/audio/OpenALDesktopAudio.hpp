#pragma once

// The audio service on OpenAL: one output device with one context, a fixed pool of sources that
// sounds and streamed music share, sound ids, the registry of decoder kinds by file extension, the
// per-iteration refill of playing music and a device watch that keeps playback on the system's
// default output. When no device or context can be had it stays silent: every operation then
// returns at once and sounds and music load nothing.
//
// Sources and sound ids belong to the service; sounds and music borrow sources. A source is idle
// (in idleSources; taken again once it is neither playing nor paused), held by a sound start
// (still in idleSources, mapped to the start's id until reused), or owned by a music (out of
// idleSources, the music in `music`). Sound ids count sound starts 0, 1, 2 ...; an id dies when its
// source is handed out again, when its sound is stopped or disposed, or at dispose.
//
// Sounds and music made here hold a reference to the service: they are disposed (or destroyed)
// before it goes away. Main thread only, except the watch's device-level queries on its thread.

#include "backends/desktop/DesktopAudio.hpp"
#include "backends/desktop/audio/OpenALDeviceWatch.hpp"
#include "utils/Array.hpp"
#include "utils/IntArray.hpp"
#include "utils/IntMap.hpp"
#include "utils/LongMap.hpp"
#include "utils/ObjectMap.hpp"

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include <AL/alc.h>

namespace zid
{

class FileHandle;
class OpenALMusic;
class OpenALSound;

class OpenALDesktopAudio : public DesktopAudio
{
public:
    // A decoder kind of the registry: its name (for the creation errors) and how it is built.
    struct SoundKind
    {
        const char* className;
        std::unique_ptr<OpenALSound> (*create)(OpenALDesktopAudio& audio, const FileHandle& file);
    };
    struct MusicKind
    {
        const char* className;
        std::unique_ptr<OpenALMusic> (*create)(OpenALDesktopAudio& audio, const FileHandle& file);
    };

    // Where the output goes. The default opens the system's default output device with a context
    // of default attributes; tests open a loopback device, whose context needs the output format.
    struct Output
    {
        // The opened device, or null when none can be opened.
        std::function<ALCdevice*()> openDevice;
        // Attributes of the context (without the terminating 0); empty for none.
        std::vector<ALCint> contextAttributes;
    };

    // Opens the default output device. Only `simultaneousSources` is used (at least 1); the buffer
    // count and size belong to raw devices, which this service does not offer.
    OpenALDesktopAudio(int32_t simultaneousSources, int32_t bufferCount, int32_t bufferSize);
    // The same on the given output.
    OpenALDesktopAudio(int32_t simultaneousSources, int32_t bufferCount, int32_t bufferSize,
                       const Output& output);
    OpenALDesktopAudio(const OpenALDesktopAudio&) = delete;
    OpenALDesktopAudio& operator=(const OpenALDesktopAudio&) = delete;
    // Stops the device watch; OpenAL itself is released only by dispose.
    ~OpenALDesktopAudio() override;

    // newSound(file, lower-case extension of the file).
    std::unique_ptr<Sound> newSound(const FileHandle& file) override;
    // The sound kind registered for `type` builds the sound; a kind that reports another type
    // hands over to that type's kind. Throws "Unknown file extension for sound: " + path, or
    // "Error creating sound " + kind + " for file: " + path with the decoder's error as cause.
    std::unique_ptr<OpenALSound> newSound(const FileHandle& file, std::u16string_view type);
    // Throws "Unknown file extension for music: " + path, or "Error creating music " + kind +
    // " for file: " + path with the decoder's error as cause.
    std::unique_ptr<Music> newMusic(const FileHandle& file) override;

    // Refills every playing music. Allocates nothing.
    void update() override;
    // Stops the watch and releases the sources, the context and the device. Sounds and music are
    // their owners' to dispose. A second call does nothing.
    void dispose() override;

    // The names of all output devices, possibly none.
    static std::vector<std::string> getAvailableOutputDevices();

    // For sounds and music; callers test noDevice first.
    // An idle source neither playing nor paused, reset for a new start; for a sound it gets the
    // next sound id, for a music it leaves the idle list. -1 when none is free.
    int32_t obtainSource(bool isMusic);
    // Gives a music's source back: stopped, without buffers, at the end of the idle list.
    void freeSource(int32_t source);
    // Detaches a buffer about to be deleted from every idle source (stopping them).
    void freeBuffer(int32_t buffer);
    // Stops every idle source that holds the buffer; the buffer stays attached.
    void stopSourcesWithBuffer(int32_t buffer);
    // The sound id mapped to the source, -1 for none.
    int64_t getSoundId(int32_t source) const;
    // Records a sound start in the ring of recent sounds; with `stop`, the sound found in the slot
    // that is reused is stopped first.
    void retain(OpenALSound* sound, bool stop);
    // Empties every ring slot that holds the sound.
    void forget(const OpenALSound* sound);

    // A token that lives as long as this service; sounds and music hold it weakly to learn, when
    // they are destroyed undisposed, whether the service they would unregister from still exists.
    std::weak_ptr<void> lifetimeToken() const noexcept { return lifetime; }

    // Everything about the sources, for tests and diagnostics.
    const IntArray& getIdleSources() const noexcept { return idleSources; }
    const IntArray& getAllSources() const noexcept { return allSources; }
    ALCdevice* getDevice() const noexcept { return device; }
    // Whether the OpenAL of this run offers remixed direct channels and holding sources on
    // disconnect (OpenAL Soft 1.19 has neither).
    bool hasDirectChannelsRemix() const noexcept { return directChannelsRemix; }
    bool hasHoldOnDisconnect() const noexcept { return holdOnDisconnect; }
    bool hasReopenDevice() const noexcept { return reopenDevice != nullptr; }

    IntArray idleSources{false, 16};
    IntArray allSources{false, 16};
    LongMap<int32_t> soundIdToSource;
    IntMap<int64_t> sourceToSoundId;
    int64_t nextSoundId = 0;
    ObjectMap<std::u16string, const SoundKind*> extensionToSoundClass;
    ObjectMap<std::u16string, const MusicKind*> extensionToMusicClass;
    std::vector<OpenALSound*> recentSounds;
    int32_t mostRecetSound = -1;
    // The music that currently own a source (unordered).
    Array<OpenALMusic*> music{false, 1};
    ALCdevice* device = nullptr;
    ALCcontext* context = nullptr;
    bool noDevice = false;

private:
    void open(int32_t simultaneousSources, const Output& output);
    void removeSoundId(int32_t source);

    using ReopenFunction = ALCboolean (*)(ALCdevice*, const ALCchar*, const ALCint*);
    ReopenFunction reopenDevice = nullptr;
    bool directChannelsRemix = false;
    bool directChannels = false;
    bool holdOnDisconnect = false;
    bool disposed = false;
    std::unique_ptr<OpenALDeviceWatch> observerThread;
    std::shared_ptr<void> lifetime;
};

} // namespace zid
