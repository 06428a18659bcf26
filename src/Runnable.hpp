#pragma once

// A task handed to the main thread with Application::postRunnable. It is run once, on the main
// thread, and destroyed after it ran; what it captures must stay valid until then.

#include <functional>

namespace zid
{

using Runnable = std::function<void()>;

} // namespace zid
