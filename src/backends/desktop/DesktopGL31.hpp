#pragma once

// The desktop binding of GL31: DesktopGL30 plus a few GL 3.1 entry points. They share one
// class-wide scratch byte buffer of 16 bytes (`tmpByteBuffer`, native byte order, made when the
// class is first used), so calls on different objects must not overlap either. Main thread only.

#include "backends/desktop/DesktopGL30.hpp"
#include "graphics/GL31.hpp"

#include <memory>

namespace zid
{

class DesktopGL31 : public DesktopGL30, public virtual GL31
{
public:
    DesktopGL31();
    ~DesktopGL31() override = default;

    void glDispatchCompute(int32_t numGroupsX, int32_t numGroupsY, int32_t numGroupsZ) override;
    void glDispatchComputeIndirect(int64_t indirect) override;
    void glMemoryBarrier(int32_t barriers) override;
    void glMemoryBarrierByRegion(int32_t barriers) override;
    int32_t glGetProgramResourceIndex(int32_t program, int32_t programInterface,
                                      std::u16string_view name) override;
    std::u16string glGetProgramResourceName(int32_t program, int32_t programInterface,
                                            int32_t index) override;
    void glProgramUniform1i(int32_t program, int32_t location, int32_t v0) override;
    void glProgramUniform1f(int32_t program, int32_t location, float v0) override;
    void glFramebufferParameteri(int32_t target, int32_t pname, int32_t param) override;
    void glGetFramebufferParameteriv(int32_t target, int32_t pname, IntBuffer& params) override;
    void glSampleMaski(int32_t maskNumber, int32_t mask) override;
    void glDrawArraysIndirect(int32_t mode, int64_t indirect) override;
    void glDrawElementsIndirect(int32_t mode, int32_t type, int64_t indirect) override;

protected:
    // The class-wide scratch buffer.
    static ByteBuffer& tmpByteBuffer();
};

} // namespace zid
