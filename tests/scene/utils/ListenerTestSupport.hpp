#pragma once

// The listener tests' names for the shared stand-ins: an input that answers held keys and the
// current event time, and an application that keeps its lifecycle listeners, so that the engine
// timer started by a gesture detector's long press can be shut down (its thread joined) when a
// test ends (closeLastWindow, as the last window closing does).

#include "support/FakeApplication.hpp"
#include "support/FakeInput.hpp"

namespace zid::listenertest
{

using FakeInput = testing::FakeInput;
using LifecycleApplication = testing::FakeApplication;

} // namespace zid::listenertest
