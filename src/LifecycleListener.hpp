#pragma once

// A hook by which an engine service that owns threads or resources follows the application's
// life cycle; registered with Application::addLifecycleListener, which does not take ownership.
//
// `pause` and `resume` arrive from the window's minimise/restore and focus handling, in
// registration order, before the program's own listener hears of it. When the last window closes
// every registered listener gets `pause` then `dispose`, newest first; a listener may remove
// itself while its `dispose` runs. All calls come on the main thread.

namespace zid
{

class LifecycleListener
{
public:
    virtual ~LifecycleListener() = default;

    virtual void pause() = 0;
    virtual void resume() = 0;
    virtual void dispose() = 0;
};

} // namespace zid
