/*
 * Makes a fresh silent object for each request and passes its ownership to the caller, so the
 * service itself keeps no state.
 */
#include "backends/desktop/MockAudio.hpp"

#include "backends/desktop/audio/MockMusic.hpp"
#include "backends/desktop/audio/MockSound.hpp"

namespace zid
{

std::unique_ptr<Sound> MockAudio::newSound(const FileHandle&)
{
    return std::make_unique<MockSound>();
}

std::unique_ptr<Music> MockAudio::newMusic(const FileHandle&)
{
    return std::make_unique<MockMusic>();
}

void MockAudio::update()
{
}

void MockAudio::dispose()
{
}

} // namespace zid
