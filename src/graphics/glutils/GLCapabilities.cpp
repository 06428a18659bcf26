/*
 * Answers questions about the GL context by asking GL again on every call, so no answer is kept
 * between calls. current() chooses between an injected object and one shared default, which reads
 * Zid::gl and Zid::gl30 at the moment of the query. An extension lookup goes through the indexed
 * list when Zid::gl30 is set and otherwise searches the single space-separated text.
 */
#include "graphics/glutils/GLCapabilities.hpp"

#include "Zid.hpp"
#include "graphics/GL30.hpp"
#include "utils/BufferUtils.hpp"

#include <optional>

namespace zid
{

namespace
{
GLCapabilities* injected = nullptr;

// Whether `name` appears as a whole word of a space-separated list.
bool listContains(std::u16string_view list, std::u16string_view name)
{
    // An empty name would equal the empty piece between two adjacent spaces, so it is refused
    // first.
    if (name.empty())
    {
        return false;
    }
    size_t start = 0;
    // start may equal the size when the list ends in a space; substr still accepts that position,
    // and the next step goes past the size and ends the loop.
    while (start <= list.size())
    {
        size_t end = list.find(u' ', start);
        if (end == std::u16string_view::npos)
        {
            end = list.size();
        }
        if (list.substr(start, end - start) == name)
        {
            return true;
        }
        start = end + 1;
    }
    return false;
}
} // namespace

GLCapabilities& GLCapabilities::current()
{
    static ContextGLCapabilities fromContext;
    return injected != nullptr ? *injected : fromContext;
}

void GLCapabilities::inject(GLCapabilities* capabilities) noexcept
{
    // Only the pointer is kept, so the object must stay alive until another one, or null, is
    // injected.
    injected = capabilities;
}

bool ContextGLCapabilities::supportsExtension(std::u16string_view extension)
{
    if (Zid::gl == nullptr)
    {
        return false;
    }
    if (Zid::gl30 != nullptr)
    {
        // Core contexts have no single extension text; the indexed list serves every context of
        // version 3 and above.
        const std::shared_ptr<IntBuffer> count = BufferUtils::newIntBuffer(1);
        Zid::gl30->glGetIntegerv(GL30::GL_NUM_EXTENSIONS, *count);
        for (int32_t i = 0; i < count->get(0); ++i)
        {
            const std::optional<std::u16string> name = Zid::gl30->glGetStringi(GL20::GL_EXTENSIONS, i);
            // An index for which GL gives no name is skipped and the search goes on.
            if (name && *name == extension)
            {
                return true;
            }
        }
        return false;
    }
    const std::optional<std::u16string> list = Zid::gl->glGetString(GL20::GL_EXTENSIONS);
    return list && listContains(*list, extension);
}

GLVersion ContextGLCapabilities::getGLVersion()
{
    if (Zid::gl == nullptr)
    {
        return GLVersion(Application::ApplicationType::Desktop, std::u16string(u"2.0"), std::nullopt,
                         std::nullopt);
    }
    return GLVersion(Application::ApplicationType::Desktop, Zid::gl->glGetString(GL20::GL_VERSION),
                     Zid::gl->glGetString(GL20::GL_VENDOR), Zid::gl->glGetString(GL20::GL_RENDERER));
}

} // namespace zid
