#pragma once

// The desktop binding of GL32: DesktopGL31 plus a few GL 3.2 entry points. They share one
// class-wide buffer of 16 pointer entries (`pb`, made when the class is first used). Main thread
// only.

#include "backends/desktop/DesktopGL31.hpp"
#include "graphics/GL32.hpp"

namespace zid
{

class DesktopGL32 : public DesktopGL31, public virtual GL32
{
public:
    DesktopGL32();
    ~DesktopGL32() override = default;

    void glEnablei(int32_t target, int32_t index) override;
    void glDisablei(int32_t target, int32_t index) override;
    bool glIsEnabledi(int32_t target, int32_t index) override;
    void glBlendEquationi(int32_t buf, int32_t mode) override;
    void glBlendFunci(int32_t buf, int32_t src, int32_t dst) override;
    void glColorMaski(int32_t index, bool r, bool g, bool b, bool a) override;
    void glMinSampleShading(float value) override;
    void glPatchParameteri(int32_t pname, int32_t value) override;
    void glFramebufferTexture(int32_t target, int32_t attachment, int32_t texture, int32_t level) override;
    void glTexBuffer(int32_t target, int32_t internalformat, int32_t buffer) override;
    int32_t glGetGraphicsResetStatus() override;
    void glPushDebugGroup(int32_t source, int32_t id, std::u16string_view message) override;
    void glPopDebugGroup() override;
    void glObjectLabel(int32_t identifier, int32_t name, std::u16string_view label) override;
    int64_t glGetPointerv(int32_t pname) override;

protected:
    // The class-wide pointer buffer: 16 entries of pointer size.
    static ByteBuffer& pb();
};

} // namespace zid
