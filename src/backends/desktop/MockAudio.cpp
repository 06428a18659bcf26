#include "backends/desktop/MockAudio.hpp"

namespace zid
{

void MockAudio::update()
{
}

void MockAudio::dispose()
{
}

} // namespace zid
