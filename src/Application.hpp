#pragma once

// The service interface of the running application, reached through Zid::app.
//
// Threads: log, error, postRunnable, addLifecycleListener and removeLifecycleListener may be
// called from any thread; everything else belongs to the main thread. Texts are engine text;
// they become UTF-8 only when written.

#include "Runnable.hpp"

#include <cstdint>
#include <exception>
#include <string_view>

namespace zid
{

class Clipboard;
class LifecycleListener;
class Preferences;

class Application
{
public:
    enum class ApplicationType
    {
        Android,
        Desktop,
        HeadlessDesktop,
        Applet,
        WebGL,
        iOS,
    };

    // `error` prints at LOG_ERROR and above, `log` at LOG_INFO and above.
    static constexpr int32_t LOG_NONE = 0;
    static constexpr int32_t LOG_ERROR = 1;
    static constexpr int32_t LOG_INFO = 2;
    static constexpr int32_t LOG_DEBUG = 3;

    virtual ~Application() = default;

    // An informational line "[tag] message".
    virtual void log(std::u16string_view tag, std::u16string_view message) = 0;
    // The same line, followed by the error's stack trace (nothing more for a null error).
    virtual void log(std::u16string_view tag, std::u16string_view message,
                     const std::exception_ptr& error) = 0;
    // An error line "[tag] message".
    virtual void error(std::u16string_view tag, std::u16string_view message) = 0;
    virtual ApplicationType getType() const = 0;
    // The named preferences store: one object per name for the life of the application, owned
    // by the application.
    virtual Preferences* getPreferences(std::u16string_view name) = 0;
    // The system clipboard, owned by the application.
    virtual Clipboard* getClipboard() = 0;
    // Queues a task to run on the main thread.
    virtual void postRunnable(Runnable runnable) = 0;
    // Registers a hook (the same object may be registered twice); the application does not own it.
    virtual void addLifecycleListener(LifecycleListener* listener) = 0;
    // Removes the first registration of that very object; nothing when it is not registered.
    virtual void removeLifecycleListener(LifecycleListener* listener) = 0;
};

} // namespace zid
