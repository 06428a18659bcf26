// The game's settings file over arbitrary bytes: it never throws, and whatever it reads, every
// number stays in its range and the match server is never empty, as the match link needs them.

#include "game/online/GameSettings.hpp"
#include "utils/Text.hpp"

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>
#include <vector>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    skyloftball::GameSettings settings;
    std::vector<std::u16string> notes;
    settings.apply(zid::fromUtf8(std::string_view(reinterpret_cast<const char*>(data), size)), notes);
    if (settings.mainPort < 1 || settings.mainPort > 65535 || settings.handshakeDeadlineMillis < 1 ||
        settings.webTimeOutMillis < 1 || settings.mainUdpServer.empty())
    {
        std::abort();
    }
    return 0;
}
