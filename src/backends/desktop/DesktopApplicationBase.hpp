#pragma once

// The application as its windows see it: the Application service plus the two factories a window
// calls while it is created (its input object, and the audio the application starts with), and
// the list of lifecycle listeners that the application shares with every window.

#include "Application.hpp"
#include "utils/Array.hpp"

#include <memory>
#include <mutex>

namespace zid
{

class DesktopApplicationConfiguration;
class DesktopAudio;
class DesktopInput;
class DesktopWindow;
class LifecycleListener;

// The application's lifecycle listeners in registration order, and the lock that guards them.
// The lock is re-entrant: the main thread holds it for a whole window update, inside which code
// registers listeners and the focus and iconify tasks take it again. The listeners are not owned.
struct LifecycleListenerList
{
    std::recursive_mutex lock;
    Array<LifecycleListener*> listeners;
};

class DesktopApplicationBase : public Application
{
public:
    // The audio service for the configuration; the caller owns it.
    virtual std::unique_ptr<DesktopAudio> createAudio(const DesktopApplicationConfiguration& config) = 0;
    // The input object of a window that is being created; the window owns it.
    virtual std::unique_ptr<DesktopInput> createInput(DesktopWindow& window) = 0;
};

} // namespace zid
