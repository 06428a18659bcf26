#pragma once

// Prepares the loading of the engine's native libraries before anything else of the program runs.
//
// On Windows the libraries are extracted under the temporary directory and the user's name, which
// the native loader reads from the process settings at the moment of the load. For the time of the
// load the temporary directory points at "Zarnic-temp" in the folder named by the environment
// variable "ProgramData" (or in "C:\Temp\" when it is unset), and the user's name becomes
// "User_" + the decimal 32-bit text hash of the name + "_ZID" + the engine's version with its dots
// turned into underscores; both are set back afterwards. On macOS and every other system nothing
// is changed or loaded here.
//
// The running system's name, environment and settings come through zid::Platform, and the load
// itself can be handed in, so the Windows rules run as tested logic on any host.
//
// Threads: the main thread at start-up, before any other thread of the program exists.

#include <functional>
#include <string>
#include <string_view>

namespace zid
{
class Platform;
}

namespace skyloftball
{

class StartupHelper
{
public:
    // The folder below the chosen directory that takes the extracted libraries, joined to it
    // without a separator of its own beyond the "/" it starts with.
    static constexpr std::string_view TEMP_FOLDER = "/Zarnic-temp";
    // The directory used when "ProgramData" is unset.
    static constexpr std::string_view FALLBACK_DIRECTORY = "C:\\Temp\\";
    // The user's name remembered when the setting is unset.
    static constexpr std::string_view FALLBACK_USER_NAME = "Zarnic_User";

    // A holder of class-wide operations: throws zid::UnsupportedOperationError
    // "StartupHelper cannot be instantiated".
    StartupHelper();

    // Prepares native loading on the running system and loads the natives there where it must
    // (Windows). Returns whether the caller must stop because the program was started again in
    // another process, which this program never does: always false. An error of the load passes
    // to the caller, and the two settings then keep their changed values.
    static bool startNewProcessIfRequired();
    // The same with the platform's inputs and the natives load given.
    static bool startNewProcessIfRequired(zid::Platform& platform, const std::function<void()>& loadNatives);

    // The user's name that the natives are extracted under on Windows, for the remembered name
    // (UTF-8): "User_" + textHash of its 16-bit code units + "_ZID" + the engine's version, with
    // every "." of the whole result replaced by "_". A negative hash keeps its minus sign.
    static std::string nativesUserName(std::string_view userName);
};

} // namespace skyloftball
