/*
 * Answers which platform the program runs on and whether the control or shift modifier is held.
 * The forms without arguments read the global input and report false while there is none.
 */
#include "scene/utils/UIUtils.hpp"

#include "Input.hpp"
#include "Zid.hpp"
#include "utils/Os.hpp"
#include "utils/SharedLibraryLoader.hpp"

namespace zid
{
namespace
{

Os detectedOs()
{
    // Detected on the first call and kept, so later queries do not repeat the lookup.
    static const Os os = SharedLibraryLoader::os();
    return os;
}

} // namespace

bool UIUtils::isAndroid()
{
    return detectedOs() == Os::Android;
}

bool UIUtils::isMac()
{
    return detectedOs() == Os::MacOsX;
}

bool UIUtils::isWindows()
{
    return detectedOs() == Os::Windows;
}

bool UIUtils::isLinux()
{
    return detectedOs() == Os::Linux;
}

bool UIUtils::isIos()
{
    return detectedOs() == Os::IOS;
}

bool UIUtils::ctrl()
{
    return Zid::input != nullptr && ctrl(*Zid::input, isMac());
}

bool UIUtils::shift()
{
    return Zid::input != nullptr && shift(*Zid::input);
}

bool UIUtils::ctrl(Input& input, bool mac)
{
    // On a Mac SYM takes the place of both control keys, so holding Control there gives false.
    if (mac)
    {
        return input.isKeyPressed(Input::Keys::SYM);
    }
    return input.isKeyPressed(Input::Keys::CONTROL_LEFT) || input.isKeyPressed(Input::Keys::CONTROL_RIGHT);
}

bool UIUtils::shift(Input& input)
{
    return input.isKeyPressed(Input::Keys::SHIFT_LEFT) || input.isKeyPressed(Input::Keys::SHIFT_RIGHT);
}

} // namespace zid
