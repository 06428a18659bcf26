#pragma once

// Runs the scene graph without a window: installs the fake graphics (640 x 480), the fake
// application, the fake input and the desktop GL binding over a recording GL table (so that
// viewport and scissor calls reach no driver) for one test, and takes them away again.

#include "Zid.hpp"
#include "backends/desktop/DesktopGL20.hpp"
#include "support/FakeApplication.hpp"
#include "support/FakeGraphics.hpp"
#include "support/FakeInput.hpp"
#include "support/RecordingGLFunctions.hpp"

#include <gtest/gtest.h>

namespace zid::testing
{

class SceneFixture : public ::testing::Test
{
protected:
    void SetUp() override
    {
        Zid::graphics = &graphics;
        Zid::app = &app;
        Zid::input = &input;
        Zid::gl = &gl;
    }
    void TearDown() override
    {
        Zid::graphics = nullptr;
        Zid::app = nullptr;
        Zid::input = nullptr;
        Zid::gl = nullptr;
    }

    FakeGraphics graphics;
    FakeApplication app;
    FakeInput input;
    // Declared before the binding: the binding reaches GL through the table this installs.
    RecordingGLFunctions recording;
    DesktopGL20 gl;
};

} // namespace zid::testing
