/*
 * Wraps the natives load between two changes of the process settings: the current temporary
 * directory and user's name are remembered, replaced, and put back once the load returns. The
 * order matters, as the new name is computed from the remembered one and the loader must see the
 * replaced values.
 */
#include "game/launcher/StartupHelper.hpp"

#include "Version.hpp"
#include "backends/desktop/Platform.hpp"
#include "utils/Errors.hpp"
#include "utils/SystemProperties.hpp"
#include "utils/Text.hpp"
#include "utils/ZidNativesLoader.hpp"

#include <algorithm>
#include <optional>

namespace skyloftball
{
StartupHelper::StartupHelper()
{
    throw zid::UnsupportedOperationError("StartupHelper cannot be instantiated");
}

std::string StartupHelper::nativesUserName(std::string_view userName)
{
    std::string result = "User_";
    result += std::to_string(zid::textHash(zid::fromUtf8(userName)));
    result += "_ZID";
    result += zid::toUtf8(zid::Version::VERSION);
    // A version such as 1.2.3 thus ends the name in _ZID1_2_3.
    std::replace(result.begin(), result.end(), '.', '_');
    return result;
}

bool StartupHelper::startNewProcessIfRequired()
{
    return startNewProcessIfRequired(zid::Platform::system(), [] { zid::ZidNativesLoader::load(); });
}

bool StartupHelper::startNewProcessIfRequired(zid::Platform& platform,
                                              const std::function<void()>& loadNatives)
{
    if (platform.isMac() || !platform.isWindows())
    {
        return false;
    }

    const std::string directory =
        platform.environment("ProgramData").value_or(std::string(FALLBACK_DIRECTORY));
    // An unset setting is remembered as its fallback, so it is set after the load rather than
    // unset again.
    const std::string rememberedTempDir =
        platform.setting(zid::SystemProperties::TEMP_DIR).value_or(directory);
    const std::string rememberedUserName =
        platform.setting(zid::SystemProperties::USER_NAME).value_or(std::string(FALLBACK_USER_NAME));

    // With ProgramData at C:\ProgramData this is C:\ProgramData/Zarnic-temp; with the fallback it
    // is C:\Temp\/Zarnic-temp.
    platform.setSetting(zid::SystemProperties::TEMP_DIR, directory + std::string(TEMP_FOLDER));
    platform.setSetting(zid::SystemProperties::USER_NAME, nativesUserName(rememberedUserName));

    // An error leaves the changed settings in place: it ends the program.
    loadNatives();

    platform.setSetting(zid::SystemProperties::TEMP_DIR, rememberedTempDir);
    platform.setSetting(zid::SystemProperties::USER_NAME, rememberedUserName);
    return false;
}

} // namespace skyloftball
