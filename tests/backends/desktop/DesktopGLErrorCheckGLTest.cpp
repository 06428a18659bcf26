// Debug builds check glGetError after every call of the binding and raise an error naming the
// call; other builds leave the error for the caller to read, as GL itself does.

#include "backends/desktop/DesktopGL20.hpp"
#include "graphics/GL20.hpp"
#include "support/GLContextFixture.hpp"
#include "utils/Errors.hpp"

#include <gtest/gtest.h>

namespace zid
{
namespace
{

class DesktopGLErrorCheck : public testing::GLFramebufferTest<8, 8>
{
};

TEST_F(DesktopGLErrorCheck, aFailingCallIsReportedByNameInDebugBuildsOnly)
{
    struct Case
    {
        const char* name;
        void (*call)(GL20&);
        const char* message;
    };
    const Case cases[] = {
        {"enum", [](GL20& g) { g.glEnable(0x7FFF); }, "GL error GL_INVALID_ENUM (0x500) after glEnable"},
        {"value", [](GL20& g) { g.glLineWidth(-1.0f); },
         "GL error GL_INVALID_VALUE (0x501) after glLineWidth"},
        {"unknownProgram", [](GL20& g) { g.glUseProgram(0x7FFFFFFF); },
         "GL error GL_INVALID_VALUE (0x501) after glUseProgram"},
    };
    for (const Case& c : cases)
    {
#if ZID_GL_ERROR_CHECKS
        try
        {
            c.call(*gl);
            ADD_FAILURE() << c.name << ": no error";
        }
        catch (const ZidRuntimeException& e)
        {
            EXPECT_STREQ(e.what(), c.message) << c.name;
        }
        EXPECT_EQ(gl->glGetError(), 0) << c.name << ": the check reads the error once";
#else
        EXPECT_NO_THROW(c.call(*gl)) << c.name;
        EXPECT_NE(gl->glGetError(), 0) << c.name << ": the error is left for the caller";
#endif
    }
    // Calls that succeed raise nothing in either build.
    EXPECT_NO_THROW(gl->glEnable(GL20::GL_BLEND));
    EXPECT_NO_THROW(gl->glDisable(GL20::GL_BLEND));
}

} // namespace
} // namespace zid
