#pragma once

// Test support for code that needs GLFW and a real X display (run under Xvfb): GLFW started once
// per test program, windows without a GL context, and a processor that records every event as
// text.

#include "InputProcessor.hpp"

#include <bit>
#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

#define GLFW_INCLUDE_NONE
#include <GLFW/glfw3.h>
#include <gtest/gtest.h>

namespace zid::test
{

// GLFW errors reported since the counter was last reset; the callback stays installed.
inline int glfwErrors = 0;
inline std::string lastGlfwError;

class GlfwEnvironment : public ::testing::Environment
{
public:
    void SetUp() override
    {
        glfwSetErrorCallback(
            [](int, const char* description)
            {
                ++glfwErrors;
                lastGlfwError = description == nullptr ? "" : description;
            });
        ASSERT_EQ(glfwInit(), GLFW_TRUE) << "GLFW needs an X display (run under xvfb-run)";
    }
    void TearDown() override { glfwTerminate(); }
};

// A visible 640x480 window with no client API, so no GL context is made.
inline GLFWwindow* createTestWindow()
{
    glfwDefaultWindowHints();
    glfwWindowHint(GLFW_CLIENT_API, GLFW_NO_API);
    glfwWindowHint(GLFW_VISIBLE, GLFW_TRUE);
    return glfwCreateWindow(640, 480, "input test", nullptr, nullptr);
}

// Every event as text, e.g. "keyDown(29)", "keyTyped(0x61)", "scrolled(0x80000000,0xbf800000)"
// (scroll amounts as float bits, so that -0.0 shows).
class RecordingProcessor : public InputProcessor
{
public:
    bool keyDown(int32_t k) override { return add("keyDown(" + std::to_string(k) + ")"); }
    bool keyUp(int32_t k) override { return add("keyUp(" + std::to_string(k) + ")"); }
    bool keyTyped(char16_t c) override { return add("keyTyped(" + hex(c) + ")"); }
    bool touchDown(int32_t x, int32_t y, int32_t p, int32_t b) override
    {
        return add("touchDown" + args(x, y, p, b));
    }
    bool touchUp(int32_t x, int32_t y, int32_t p, int32_t b) override
    {
        return add("touchUp" + args(x, y, p, b));
    }
    bool touchCancelled(int32_t x, int32_t y, int32_t p, int32_t b) override
    {
        return add("touchCancelled" + args(x, y, p, b));
    }
    bool touchDragged(int32_t x, int32_t y, int32_t p) override
    {
        return add("touchDragged(" + std::to_string(x) + "," + std::to_string(y) + "," + std::to_string(p) +
                   ")");
    }
    bool mouseMoved(int32_t x, int32_t y) override
    {
        return add("mouseMoved(" + std::to_string(x) + "," + std::to_string(y) + ")");
    }
    bool scrolled(float x, float y) override
    {
        return add("scrolled(" + hex(std::bit_cast<uint32_t>(x)) + "," + hex(std::bit_cast<uint32_t>(y)) +
                   ")");
    }

    static std::string hex(uint32_t v)
    {
        char text[16];
        std::snprintf(text, sizeof text, "0x%x", static_cast<unsigned>(v));
        return text;
    }

    std::vector<std::string> events;

private:
    static std::string args(int32_t x, int32_t y, int32_t p, int32_t b)
    {
        return "(" + std::to_string(x) + "," + std::to_string(y) + "," + std::to_string(p) + "," +
               std::to_string(b) + ")";
    }
    bool add(std::string e)
    {
        events.push_back(std::move(e));
        return true;
    }
};

} // namespace zid::test
