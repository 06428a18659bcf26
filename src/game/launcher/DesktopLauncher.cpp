/*
 * Starts the desktop game. Unless a new process takes over, it reads the command line, gathers the
 * online client, match link, menus and board screens into the services the game receives, then
 * hands the game and a window configuration to the desktop application.
 */
#include "game/launcher/DesktopLauncher.hpp"

#include "Zid.hpp"
#include "backends/desktop/DesktopApplication.hpp"
#include "backends/desktop/DesktopNativesLoader.hpp"
#include "backends/desktop/DesktopNet.hpp"
#include "backends/desktop/Platform.hpp"
#include "game/Skyloftball.hpp"
#include "game/base/CommandLine.hpp"
#include "game/boards/GameOnlineScreens.hpp"
#include "game/launcher/StartupHelper.hpp"
#include "game/match/SessionMatchLink.hpp"
#include "game/menus/GameMenus.hpp"
#include "game/online/OnlineClient.hpp"

#include <iostream>
#include <limits>

namespace skyloftball
{

int DesktopLauncher::main(std::span<const std::string> args)
{
    // When another process has been started, this one must end before it creates a game of its
    // own.
    if (StartupHelper::startNewProcessIfRequired())
    {
        return 0;
    }
    createApplication(args);
    return 0;
}

void DesktopLauncher::createApplication(std::span<const std::string> args)
{
    CommandLine::Options options;
    if (!args.empty())
    {
        const CommandLine::Decision decision = CommandLine::read(args);
        // A status means the run ends here with that exit code; without one, the options read are
        // used.
        if (const std::optional<int> status = CommandLine::report(decision, std::cout, std::cerr))
        {
            zid::Platform::exitNow(*status);
        }
        options = decision.options;
    }
    Services services;
    services.online = std::make_unique<OnlineClient>(
        [](const std::string& caFile)
        {
            // Zid::net is looked up when the callback runs, not here, where the application does
            // not exist yet. With another network backend the call does nothing.
            if (auto* net = dynamic_cast<zid::DesktopNet*>(zid::Zid::net))
            {
                net->getClient().setCertificateAuthorities(caFile);
            }
        });
    services.link = std::make_unique<SessionMatchLink>();
    services.menus = std::make_unique<GameMenus>();
    services.onlineScreens = std::make_unique<GameOnlineScreens>();
    Skyloftball game(std::move(options), std::move(services));
    zid::DesktopNativesLoader::load();
    const zid::DesktopApplicationConfiguration config = getDefaultConfiguration();
    // Declared after game, so it is destroyed first and the game outlives it.
    zid::DesktopApplication application(game, config);
}

zid::DesktopApplicationConfiguration DesktopLauncher::getDefaultConfiguration()
{
    zid::DesktopApplicationConfiguration config;
    config.setTitle(std::u16string(TITLE));
    config.useVsync(true);
    config.setForegroundFPS(
        foregroundFPSFor(zid::DesktopApplicationConfiguration::getDisplayMode().refreshRate));
    config.setWindowedMode(640, 480);
    config.setWindowIcon({std::u16string(ICONS[0]), std::u16string(ICONS[1]), std::u16string(ICONS[2]),
                          std::u16string(ICONS[3])});
    return config;
}

// One frame above the refresh rate, so that vsync sets the pace and not the limiter: 60 gives 61.
// A rate of zero or less takes the fallback, and the largest int32_t is returned as it is, since
// adding one would overflow.
int32_t DesktopLauncher::foregroundFPSFor(int32_t refreshRate) noexcept
{
    if (refreshRate <= 0)
    {
        return FALLBACK_FOREGROUND_FPS;
    }
    return refreshRate == std::numeric_limits<int32_t>::max() ? refreshRate : refreshRate + 1;
}

} // namespace skyloftball
