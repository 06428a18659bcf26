#pragma once

// What GL resources ask of the context: whether it offers an extension, and its version. The
// resources consult GLCapabilities::current(); tests inject their own answers to reach the paths
// a given driver never takes (CPU mip maps, decoding compressed images without the extension).
// Main thread only.

#include "graphics/glutils/GLVersion.hpp"

#include <string>
#include <string_view>

namespace zid
{

class GLCapabilities
{
public:
    GLCapabilities() = default;
    virtual ~GLCapabilities() = default;
    GLCapabilities(const GLCapabilities&) = delete;
    GLCapabilities& operator=(const GLCapabilities&) = delete;

    // Whether the extension's exact name is among the context's extensions.
    virtual bool supportsExtension(std::u16string_view extension) = 0;
    virtual GLVersion getGLVersion() = 0;

    // The injected query, else the one that asks the GL of Zid.
    static GLCapabilities& current();
    // Not owned; null puts the default back.
    static void inject(GLCapabilities* capabilities) noexcept;
};

// Asks the context through Zid::gl (and Zid::gl30 for the indexed extension list of core
// contexts). Without a context (Zid::gl null) it supports no extension and reports version 2.0.
class ContextGLCapabilities final : public GLCapabilities
{
public:
    bool supportsExtension(std::u16string_view extension) override;
    GLVersion getGLVersion() override;
};

} // namespace zid
