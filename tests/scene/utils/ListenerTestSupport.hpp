#pragma once

// The listener tests' name for the shared fake input, which answers held keys and the current
// event time.

#include "support/FakeInput.hpp"

namespace zid::listenertest
{

using FakeInput = testing::FakeInput;

} // namespace zid::listenertest
