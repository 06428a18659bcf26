/*
 * Joins a folder named skyloftball to a base folder taken from the environment. The Windows branch
 * decides by itself and never falls through to the others; elsewhere XDG_DATA_HOME is tried before
 * HOME. Only the path's text is made: no folder is created or looked up.
 */
#include "game/launcher/GameFolders.hpp"

#include "backends/desktop/Platform.hpp"

namespace skyloftball
{
namespace
{

// The variable's value when it is set to an absolute path.
std::optional<std::string> absolute(const zid::Platform& platform, const char* name)
{
    std::optional<std::string> value = platform.environment(name);
    // The emptiness test must come before front(), which has no meaning on an empty string.
    if (value && !value->empty() && value->front() == '/')
    {
        return value;
    }
    return std::nullopt;
}

} // namespace

std::optional<std::string> GameFolders::dataFolderFor(const zid::Platform& platform)
{
    if (platform.isWindows())
    {
        const std::optional<std::string> roaming = platform.environment("APPDATA");
        if (!roaming || roaming->empty())
        {
            return std::nullopt;
        }
        const bool separated = roaming->back() == '\\' || roaming->back() == '/';
        return *roaming + (separated ? "" : "\\") + "skyloftball";
    }
    if (const std::optional<std::string> data = absolute(platform, "XDG_DATA_HOME"))
    {
        return *data + (data->back() == '/' ? "" : "/") + "skyloftball";
    }
    if (const std::optional<std::string> home = absolute(platform, "HOME"))
    {
        return *home + (home->back() == '/' ? "" : "/") + ".local/share/skyloftball";
    }
    return std::nullopt;
}

std::optional<std::string> GameFolders::dataFolder()
{
    return dataFolderFor(zid::Platform::system());
}

} // namespace skyloftball
