/*
 * Runs the OpenAL output: opens the device and context, picks a decoder kind by file extension and
 * lends out a fixed pool of sources. Sounds and music share the pool but are tracked differently:
 * a source playing a sound stays in idleSources and counts as busy by its OpenAL state, while one
 * lent to music leaves the list until freeSource. A device watch runs alongside and must stop
 * before the device closes. When no device or context can be had, and after dispose, noDevice is
 * set and the source, buffer and update calls do nothing.
 */
#include "backends/desktop/audio/OpenALDesktopAudio.hpp"

#include "backends/desktop/audio/Mp3.hpp"
#include "backends/desktop/audio/Ogg.hpp"
#include "backends/desktop/audio/OpenALMusic.hpp"
#include "backends/desktop/audio/OpenALSound.hpp"
#include "backends/desktop/audio/OpenALUtils.hpp"
#include "backends/desktop/audio/Wav.hpp"
#include "files/FileHandle.hpp"
#include "utils/Errors.hpp"
#include "utils/Text.hpp"

#include <cstring>

#include <AL/al.h>
#include <AL/alext.h>

// Names of OpenAL Soft extensions newer than the headers this may be built with (1.19 has none of
// them); their values are fixed by the extensions.
#ifndef AL_REMIX_UNMATCHED_SOFT
#define AL_REMIX_UNMATCHED_SOFT 0x0002
#endif
#ifndef AL_STOP_SOURCES_ON_DISCONNECT_SOFT
#define AL_STOP_SOURCES_ON_DISCONNECT_SOFT 0x19AB
#endif

namespace zid
{
namespace
{

// Gives every sound kind a plain function of the same signature, which the constants below can
// point to.
template <typename Kind>
std::unique_ptr<OpenALSound> makeSound(OpenALDesktopAudio& audio, const FileHandle& file)
{
    return std::make_unique<Kind>(audio, file);
}

template <typename Kind>
std::unique_ptr<OpenALMusic> makeMusic(OpenALDesktopAudio& audio, const FileHandle& file)
{
    return std::make_unique<Kind>(audio, file);
}

const OpenALDesktopAudio::SoundKind OGG_SOUND{"Ogg::Sound", &makeSound<Ogg::Sound>};
const OpenALDesktopAudio::MusicKind OGG_MUSIC{"Ogg::Music", &makeMusic<Ogg::Music>};
const OpenALDesktopAudio::SoundKind WAV_SOUND{"Wav::Sound", &makeSound<Wav::Sound>};
const OpenALDesktopAudio::MusicKind WAV_MUSIC{"Wav::Music", &makeMusic<Wav::Music>};
const OpenALDesktopAudio::SoundKind MP3_SOUND{"Mp3::Sound", &makeSound<Mp3::Sound>};
const OpenALDesktopAudio::MusicKind MP3_MUSIC{"Mp3::Music", &makeMusic<Mp3::Music>};

constexpr std::u16string_view TAG = u"OpenALDesktopAudio";

// Changes only A to Z, so the result does not depend on the locale: "OGG" becomes "ogg", and other
// letters stay as they are.
std::u16string lowerCase(std::u16string text)
{
    for (char16_t& c : text)
    {
        if (c >= u'A' && c <= u'Z')
        {
            c = static_cast<char16_t>(c - u'A' + u'a');
        }
    }
    return text;
}

OpenALDesktopAudio::Output defaultOutput()
{
    // A null name asks OpenAL for the default device, and the empty list leaves the context with
    // its default attributes.
    return {[] { return alcOpenDevice(nullptr); }, {}};
}

} // namespace

OpenALDesktopAudio::OpenALDesktopAudio(int32_t simultaneousSources, int32_t bufferCount, int32_t bufferSize)
    : OpenALDesktopAudio(simultaneousSources, bufferCount, bufferSize, defaultOutput())
{
}

OpenALDesktopAudio::OpenALDesktopAudio(int32_t simultaneousSources, int32_t, int32_t, const Output& output)
    : lifetime(std::make_shared<int>(0))
{
    // retain takes a remainder by the number of slots, which equals this count, so 0 must be
    // refused before anything is set up.
    if (simultaneousSources < 1)
    {
        throw ArgumentError("simultaneousSources must be >= 1: " + std::to_string(simultaneousSources));
    }
    open(simultaneousSources, output);
}

// Ends the watch, whose callbacks hold the raw device pointer. The context and the device are
// released by dispose. In the silent state there is no watch to stop.
OpenALDesktopAudio::~OpenALDesktopAudio()
{
    if (observerThread)
    {
        observerThread->stop();
    }
}

// A failure to get a device or context undoes the steps before it and leaves the silent state
// instead of throwing.
void OpenALDesktopAudio::open(int32_t simultaneousSources, const Output& output)
{
    // Registered before the device is opened, so that a silent instance can still create sounds
    // and music.
    extensionToSoundClass.put(u"ogg", &OGG_SOUND);
    extensionToMusicClass.put(u"ogg", &OGG_MUSIC);
    extensionToSoundClass.put(u"wav", &WAV_SOUND);
    extensionToMusicClass.put(u"wav", &WAV_MUSIC);
    extensionToSoundClass.put(u"mp3", &MP3_SOUND);
    extensionToMusicClass.put(u"mp3", &MP3_MUSIC);
    recentSounds.assign(static_cast<size_t>(simultaneousSources), nullptr);

    device = output.openDevice ? output.openDevice() : nullptr;
    if (device == nullptr)
    {
        noDevice = true;
        return;
    }
    // OpenAL Soft before 1.22 (Debian ships 1.19) has no reopen extension: the watch then leaves
    // the device as it is (see OpenALDeviceWatch).
    if (alcIsExtensionPresent(device, "ALC_SOFT_reopen_device") == ALC_TRUE)
    {
        reopenDevice = reinterpret_cast<ReopenFunction>(alcGetProcAddress(device, "alcReopenDeviceSOFT"));
    }
    std::vector<ALCint> attributes = output.contextAttributes;
    if (!attributes.empty())
    {
        // OpenAL reads the attributes as pairs up to a closing 0, which is added to this copy of
        // the list.
        attributes.push_back(0);
    }
    context = alcCreateContext(device, attributes.empty() ? nullptr : attributes.data());
    if (context == nullptr)
    {
        alcCloseDevice(device);
        device = nullptr;
        noDevice = true;
        return;
    }
    if (alcMakeContextCurrent(context) != ALC_TRUE)
    {
        // The context goes before its device, since a device that still has a context cannot be
        // closed.
        alcDestroyContext(context);
        alcCloseDevice(device);
        context = nullptr;
        device = nullptr;
        noDevice = true;
        return;
    }
    // Clears any earlier error. Otherwise the first alGenSources below would seem to have failed
    // and the pool would stay empty.
    alGetError();
    directChannelsRemix = alIsExtensionPresent("AL_SOFT_direct_channels_remix") == AL_TRUE;
    directChannels = alIsExtensionPresent("AL_SOFT_direct_channels") == AL_TRUE;
    holdOnDisconnect = alIsExtensionPresent("AL_SOFT_hold_on_disconnect") == AL_TRUE ||
                       alIsExtensionPresent("AL_SOFTX_hold_on_disconnect") == AL_TRUE;

    for (int32_t i = 0; i < simultaneousSources; i++)
    {
        ALuint source = 0;
        alGenSources(1, &source);
        if (alGetError() != AL_NO_ERROR)
        {
            // The device may offer fewer sources than asked for. If 32 are wanted and the 25th
            // fails, the pool holds 24 and the instance works with those.
            break;
        }
        allSources.add(static_cast<int32_t>(source));
    }
    // allSources keeps every name for dispose, while idleSources loses the ones lent to music.
    idleSources = allSources;
    idleSources.ordered = false;

    // Two vectors in one array: the listener looks along negative z, with positive y as up.
    const ALfloat orientation[] = {0, 0, -1, 0, 1, 0};
    const ALfloat zero[] = {0, 0, 0};
    alListenerfv(AL_ORIENTATION, orientation);
    alListenerfv(AL_VELOCITY, zero);
    alListenerfv(AL_POSITION, zero);
    if (holdOnDisconnect)
    {
        // Keeps a lost device from stopping the sources, so that they are still playing when the
        // device is reopened.
        alDisable(AL_STOP_SOURCES_ON_DISCONNECT_SOFT);
    }
    // Without the hold-on-disconnect extension (OpenAL Soft 1.19) a lost device stops every
    // source; the watch logs the disconnection instead.

    OpenALDeviceWatch::Operations operations;
    // The callbacks capture the device pointer, not this object. They are valid only while the
    // device is open, which is why dispose stops the watch first.
    ALCdevice* const watched = device;
    operations.isConnected = [watched]
    {
        // Starts at 1, so a query that writes nothing counts as connected.
        ALCint connected = 1;
        alcGetIntegerv(watched, ALC_CONNECTED, 1, &connected);
        return connected != 0;
    };
    operations.availableDevices = [] { return getAvailableOutputDevices(); };
    if (reopenDevice != nullptr)
    {
        const ReopenFunction reopen = reopenDevice;
        // The null name moves the device to the default output, while the context and its sources
        // stay in use.
        operations.reopen = [watched, reopen] { reopen(watched, nullptr, nullptr); };
    }
    operations.log = [](std::u16string_view message) { OpenALUtils::log(TAG, message); };
    observerThread = std::make_unique<OpenALDeviceWatch>(std::move(operations));
    observerThread->start();
}

std::vector<std::string> OpenALDesktopAudio::getAvailableOutputDevices()
{
    std::vector<std::string> names;
    const ALCchar* list = alcGetString(nullptr, ALC_ALL_DEVICES_SPECIFIER);
    if (list == nullptr)
    {
        return names;
    }
    // The names stand one after another, each closed by a zero, and an empty name ends the list.
    // For "Out" and "USB" the pointer moves on by 4 twice and then meets the final zero.
    while (*list != '\0')
    {
        const size_t length = std::strlen(list);
        names.emplace_back(list, length);
        list += length + 1;
    }
    return names;
}

std::unique_ptr<Sound> OpenALDesktopAudio::newSound(const FileHandle& file)
{
    return newSound(file, lowerCase(file.extension()));
}

// Creates a sound with the decoder for the given type, then compares that with the type the sound
// itself reports. An unknown type throws before the try block, so this call does not wrap its
// message.
std::unique_ptr<OpenALSound> OpenALDesktopAudio::newSound(const FileHandle& file, std::u16string_view type)
{
    const SoundKind* const kind = extensionToSoundClass.get(std::u16string(type));
    if (kind == nullptr)
    {
        throw ZidRuntimeException(u"Unknown file extension for sound: " + file.path());
    }
    try
    {
        std::unique_ptr<OpenALSound> sound = kind->create(*this, file);
        // The content can differ from what the extension says. If a sound made for "wav" reports
        // "mp3", it is disposed of and the file is loaded again as "mp3".
        if (sound->getType() && *sound->getType() != type)
        {
            // Copied before the sound that reports it is destroyed, since the next attempt still
            // needs it.
            const std::u16string reported = *sound->getType();
            sound->dispose();
            sound.reset();
            // Runs inside the try block, so a failure of the second attempt is wrapped twice, with
            // the first kind's name outermost.
            return newSound(file, reported);
        }
        return sound;
    }
    catch (...)
    {
        throw ZidRuntimeException(u"Error creating sound " + fromUtf8(kind->className) + u" for file: " +
                                      file.path(),
                                  std::current_exception());
    }
}

std::unique_ptr<Music> OpenALDesktopAudio::newMusic(const FileHandle& file)
{
    const MusicKind* const kind = extensionToMusicClass.get(lowerCase(file.extension()));
    if (kind == nullptr)
    {
        throw ZidRuntimeException(u"Unknown file extension for music: " + file.path());
    }
    try
    {
        // Unlike a sound, music is not asked for its type afterwards: the extension alone decides.
        return kind->create(*this, file);
    }
    catch (...)
    {
        throw ZidRuntimeException(u"Error creating music " + fromUtf8(kind->className) + u" for file: " +
                                      file.path(),
                                  std::current_exception());
    }
}

void OpenALDesktopAudio::update()
{
    if (noDevice)
    {
        return;
    }
    // The size is read anew at each step, so a list that shrinks during an update is not read past
    // its end.
    for (int32_t i = 0; i < music.size; i++)
    {
        music.items[i]->update();
    }
}

// The two maps mirror each other, so an entry has to leave both together. A source without an id
// is left alone.
void OpenALDesktopAudio::removeSoundId(int32_t source)
{
    const int64_t id = sourceToSoundId.get(source, -1);
    if (id != -1)
    {
        sourceToSoundId.remove(source);
        soundIdToSource.remove(id);
    }
}

// Takes the first listed source that is neither playing nor paused and resets it. Returns -1 when
// all are busy or in the silent state, which callers must test before using the result as an
// OpenAL name.
int32_t OpenALDesktopAudio::obtainSource(bool isMusic)
{
    if (noDevice)
    {
        return -1;
    }
    for (int32_t i = 0; i < idleSources.size; i++)
    {
        const int32_t source = idleSources.items[i];
        const auto name = static_cast<ALuint>(source);
        ALint state = 0;
        alGetSourcei(name, AL_SOURCE_STATE, &state);
        if (state == AL_PLAYING || state == AL_PAUSED)
        {
            continue;
        }
        // The last sound on this source may have finished with its id still mapped. Dropping the
        // id here keeps it from controlling the new sound.
        removeSoundId(source);
        if (isMusic)
        {
            // Streamed music can stop for a moment when its buffers run out. Off the list, its
            // source cannot be lent to another player meanwhile.
            idleSources.removeIndex(i);
        }
        else
        {
            const int64_t id = nextSoundId;
            // Adds in unsigned arithmetic, because signed overflow is undefined; past the largest
            // value the id wraps to the negative ones.
            nextSoundId = static_cast<int64_t>(static_cast<uint64_t>(nextSoundId) + 1);
            sourceToSoundId.put(source, id);
            soundIdToSource.put(id, source);
        }
        // Clears what the last player left behind, such as its volume and pitch, which would
        // otherwise carry over.
        alSourceStop(name);
        alSourcei(name, AL_BUFFER, 0);
        alSourcef(name, AL_GAIN, 1);
        alSourcef(name, AL_PITCH, 1);
        alSource3f(name, AL_POSITION, 0, 0, 1);
        if (directChannelsRemix)
        {
            alSourcei(name, AL_DIRECT_CHANNELS_SOFT, AL_REMIX_UNMATCHED_SOFT);
        }
        else if (directChannels)
        {
            // OpenAL Soft 1.19 cannot remix channels that have no matching output: plain direct
            // channels, which drop them.
            alSourcei(name, AL_DIRECT_CHANNELS_SOFT, AL_TRUE);
        }
        return source;
    }
    return -1;
}

// Takes back a source lent to music. A sound's source never left idleSources, so passing one here
// would list it twice.
void OpenALDesktopAudio::freeSource(int32_t source)
{
    if (noDevice)
    {
        return;
    }
    const auto name = static_cast<ALuint>(source);
    alSourceStop(name);
    alSourcei(name, AL_BUFFER, 0);
    removeSoundId(source);
    idleSources.add(source);
}

// Has to run before the buffer is deleted, because OpenAL refuses to delete one that is still
// attached to a source. The search covers the sources playing sounds, but not those lent to music.
void OpenALDesktopAudio::freeBuffer(int32_t buffer)
{
    if (noDevice)
    {
        return;
    }
    for (int32_t i = 0; i < idleSources.size; i++)
    {
        const int32_t source = idleSources.items[i];
        const auto name = static_cast<ALuint>(source);
        ALint attached = 0;
        alGetSourcei(name, AL_BUFFER, &attached);
        if (attached == buffer)
        {
            removeSoundId(source);
            // The stop comes first, as OpenAL refuses a buffer change on a source that is playing
            // or paused.
            alSourceStop(name);
            alSourcei(name, AL_BUFFER, 0);
        }
    }
}

// Works like freeBuffer but leaves the buffer attached; obtainSource detaches it when the source
// is used again.
void OpenALDesktopAudio::stopSourcesWithBuffer(int32_t buffer)
{
    if (noDevice)
    {
        return;
    }
    for (int32_t i = 0; i < idleSources.size; i++)
    {
        const int32_t source = idleSources.items[i];
        const auto name = static_cast<ALuint>(source);
        ALint attached = 0;
        alGetSourcei(name, AL_BUFFER, &attached);
        if (attached == buffer)
        {
            removeSoundId(source);
            alSourceStop(name);
        }
    }
}

// Gives -1 for a source lent to music, since obtainSource assigns ids to sounds only.
int64_t OpenALDesktopAudio::getSoundId(int32_t source) const
{
    return sourceToSoundId.get(source, -1);
}

// Keeps the latest sounds in a ring with one slot per requested source. With 16 slots, index 15 is
// followed by (15 + 1) % 16 = 0, so the oldest entry is replaced, and its sound stopped first if
// `stop` is set.
void OpenALDesktopAudio::retain(OpenALSound* sound, bool stop)
{
    const auto length = static_cast<int32_t>(recentSounds.size());
    mostRecetSound = (mostRecetSound + 1) % length;
    OpenALSound*& slot = recentSounds[static_cast<size_t>(mostRecetSound)];
    if (stop && slot != nullptr)
    {
        slot->stop();
    }
    slot = sound;
}

// The slots are plain pointers, so a sound must be forgotten before it is destroyed, or retain
// could later stop one that is gone. The loop runs to the end because one sound can fill several
// slots.
void OpenALDesktopAudio::forget(const OpenALSound* sound)
{
    for (OpenALSound*& slot : recentSounds)
    {
        if (slot == sound)
        {
            slot = nullptr;
        }
    }
}

// Releases things in order of dependence: the watch, the sources, the context, then the device.
// noDevice is set last, so a second call returns at once.
void OpenALDesktopAudio::dispose()
{
    if (noDevice)
    {
        return;
    }
    observerThread->stop();
    for (int32_t i = 0; i < allSources.size; i++)
    {
        const auto name = static_cast<ALuint>(allSources.items[i]);
        ALint state = 0;
        alGetSourcei(name, AL_SOURCE_STATE, &state);
        if (state != AL_STOPPED)
        {
            alSourceStop(name);
        }
        alDeleteSources(1, &name);
    }
    soundIdToSource = LongMap<int32_t>();
    sourceToSoundId = IntMap<int64_t>();
    // The names are gone with the context: nothing may hand them out again, and every later sound
    // or music operation finds the silent state instead of calling into a destroyed context.
    allSources.clear();
    idleSources.clear();
    music.clear();
    // A context has to be released as the current one before it can be destroyed.
    alcMakeContextCurrent(nullptr);
    alcDestroyContext(context);
    alcCloseDevice(device);
    context = nullptr;
    device = nullptr;
    noDevice = true;
}

} // namespace zid
