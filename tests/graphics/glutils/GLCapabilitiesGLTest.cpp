// The context's extension and version query: what the default reads from a real context, and an
// injected query standing in for it.

#include "graphics/glutils/GLCapabilities.hpp"
#include "support/GLContextFixture.hpp"
#include "utils/Text.hpp"

#include <optional>
#include <string>

namespace zid
{
namespace
{

// Supports exactly one name and reports 2.1, so its answers can be told from the 2.0 given without
// a context.
class FixedCapabilities final : public GLCapabilities
{
public:
    bool supportsExtension(std::u16string_view extension) override
    {
        return extension == u"GL_OES_compressed_ETC1_RGB8_texture";
    }
    GLVersion getGLVersion() override
    {
        return GLVersion(Application::ApplicationType::Desktop, std::u16string(u"2.1"), std::nullopt,
                         std::nullopt);
    }
};

class GLCapabilitiesGL : public testing::GLContextTest
{
protected:
    // The first extension the context lists, through the indexed query.
    std::u16string firstExtension()
    {
        // Asks the fixture's own gl and not Zid::gl, so it still works in a test that has cleared
        // the global pointers.
        std::optional<std::u16string> name = gl->glGetStringi(GL20::GL_EXTENSIONS, 0);
        return name.value_or(u"");
    }
};

TEST_F(GLCapabilitiesGL, defaultReadsTheContext)
{
    GLCapabilities& capabilities = GLCapabilities::current();
    const std::u16string known = firstExtension();
    // An empty name would make the checks below meaningless, so the test stops here if the context
    // lists no extension.
    ASSERT_FALSE(known.empty());
    EXPECT_TRUE(capabilities.supportsExtension(known));
    EXPECT_FALSE(capabilities.supportsExtension(u"GL_ZID_no_such_extension"));
    // A real name without its last character would be found by a prefix or substring search; only
    // a comparison of whole names rejects it.
    EXPECT_FALSE(capabilities.supportsExtension(known.substr(0, known.size() - 1)));
    EXPECT_FALSE(capabilities.supportsExtension(u""));
    const GLVersion version = capabilities.getGLVersion();
    EXPECT_EQ(version.getVersionString(), gl->glGetString(GL20::GL_VERSION).value_or(u""));
    EXPECT_TRUE(version.isVersionEqualToOrHigher(2, 0));
}

TEST_F(GLCapabilitiesGL, withoutGL30TheExtensionTextIsSearchedByWholeNames)
{
    const std::u16string known = firstExtension();
    // Clearing gl30 rules out the indexed query and leaves the single extension text. The checks
    // up to the restoring line are EXPECTs, which do not return on failure, so the pointer is put
    // back even if one fails.
    Zid::gl30 = nullptr;
    GLCapabilities& capabilities = GLCapabilities::current();
    EXPECT_TRUE(capabilities.supportsExtension(known));
    // Dropping the first character leaves the tail of a listed name, which a plain substring
    // search in the text would accept.
    EXPECT_FALSE(capabilities.supportsExtension(known.substr(1)));
    EXPECT_FALSE(capabilities.supportsExtension(u"GL_ZID_no_such_extension"));
    Zid::gl30 = gl.get();
}

// With no context the query does not fail: it supports nothing, not even a name the real context
// lists, and reports version 2.0.
TEST_F(GLCapabilitiesGL, withoutContextNothingIsSupported)
{
    Zid::gl = nullptr;
    GLCapabilities& capabilities = GLCapabilities::current();
    EXPECT_FALSE(capabilities.supportsExtension(firstExtension()));
    EXPECT_EQ(capabilities.getGLVersion().getMajorVersion(), 2);
    EXPECT_EQ(capabilities.getGLVersion().getMinorVersion(), 0);
    Zid::gl = gl.get();
}

TEST_F(GLCapabilitiesGL, injectedQueryAnswersUntilRemoved)
{
    FixedCapabilities fixed;
    // The query is held by address and the object is local to this test, so it must be removed
    // before the test ends or the global would point at a dead object.
    GLCapabilities::inject(&fixed);
    EXPECT_EQ(&GLCapabilities::current(), &fixed);
    EXPECT_TRUE(GLCapabilities::current().supportsExtension(u"GL_OES_compressed_ETC1_RGB8_texture"));
    EXPECT_FALSE(GLCapabilities::current().supportsExtension(firstExtension()));
    EXPECT_EQ(GLCapabilities::current().getGLVersion().getMinorVersion(), 1);
    GLCapabilities::inject(nullptr);
    EXPECT_NE(&GLCapabilities::current(), &fixed);
    EXPECT_TRUE(GLCapabilities::current().supportsExtension(firstExtension()));
}

} // namespace
} // namespace zid
