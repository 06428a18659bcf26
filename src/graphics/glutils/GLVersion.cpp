/*
 * Turns the texts a GL context reports into a kind and three version numbers. The constructor
 * stores the texts, maps the application type to a GL kind and then parses the stored version text
 * once. Comparisons and the debug text afterwards work only on these stored values, so they need
 * no GL context.
 */
#include "graphics/glutils/GLVersion.hpp"

#include "Zid.hpp"
#include "utils/StringBuilder.hpp"

namespace zid
{

namespace
{

bool isDigit(char16_t c) noexcept
{
    return c >= u'0' && c <= u'9';
}

GLVersion::Type typeOf(Application::ApplicationType appType) noexcept
{
    switch (appType)
    {
    case Application::ApplicationType::Desktop:
    case Application::ApplicationType::HeadlessDesktop:
        return GLVersion::Type::OpenGL;
    case Application::ApplicationType::Android:
    case Application::ApplicationType::iOS:
        return GLVersion::Type::GLES;
    case Application::ApplicationType::WebGL:
        return GLVersion::Type::WebGL;
    // There is no default label: Applet leaves the switch and reaches the NONE below, as would a
    // value outside the enumeration.
    case Application::ApplicationType::Applet:
        break;
    }
    return GLVersion::Type::NONE;
}

} // namespace

GLVersion::GLVersion(Application::ApplicationType appType,
                     const std::optional<std::u16string>& versionString_,
                     const std::optional<std::u16string>& vendorString_,
                     const std::optional<std::u16string>& rendererString_)
    : versionString(versionString_.value_or(u"")), vendorString(vendorString_.value_or(u"")),
      rendererString(rendererString_.value_or(u"")), type(typeOf(appType))
{
    // The member is parsed rather than the argument, because an absent text has already become an
    // empty one there and so takes the path without a digit.
    extractVersion(versionString);
}

void GLVersion::extractVersion(std::u16string_view text)
{
    // The leftmost match of one digit, optionally followed by up to two groups of "." and one
    // digit, taken greedily. Each part is one ASCII digit, so it always parses.
    size_t i = 0;
    // Skips any prefix: in "OpenGL ES 3.2" the scan stops at the 3, and the loop below then reads
    // .2 and leaves the release at 0.
    while (i < text.size() && !isDigit(text[i]))
    {
        ++i;
    }
    if (i == text.size())
    {
        if (Zid::app != nullptr)
        {
            StringBuilder message;
            message.append(std::u16string_view(u"Invalid version string: ")).append(text);
            Zid::app->log(TAG, message.view());
        }
        majorVersion = 2;
        minorVersion = 0;
        releaseVersion = 0;
        return;
    }
    int32_t parts[3] = {text[i] - u'0', 0, 0};
    size_t at = i + 1;
    for (int part = 1; part < 3; ++part)
    {
        // The bound on at + 1 covers both reads, so a text ending in "." is not read past its end.
        // In "4.10.0" the pass after .1 finds 0 instead of a dot and stops, which leaves the
        // release at 0.
        if (at + 1 < text.size() && text[at] == u'.' && isDigit(text[at + 1]))
        {
            parts[part] = text[at + 1] - u'0';
            at += 2;
        }
        else
        {
            break;
        }
    }
    majorVersion = parts[0];
    minorVersion = parts[1];
    releaseVersion = parts[2];
}

bool GLVersion::isVersionEqualToOrHigher(int32_t major, int32_t minor) const noexcept
{
    // The minor number counts only when the majors are equal: 4.0 satisfies 3.3, while 3.2 does
    // not.
    return majorVersion > major || (majorVersion == major && minorVersion >= minor);
}

std::u16string_view GLVersion::typeName(Type value) noexcept
{
    switch (value)
    {
    case Type::OpenGL:
        return u"OpenGL";
    case Type::GLES:
        return u"GLES";
    case Type::WebGL:
        return u"WebGL";
    case Type::NONE:
        break;
    }
    return u"NONE";
}

std::u16string GLVersion::getDebugVersionString() const
{
    StringBuilder text;
    text.append(std::u16string_view(u"Type: ")).append(typeName(type));
    text.append(std::u16string_view(u"\nVersion: ")).append(majorVersion).append(u':').append(minorVersion);
    text.append(u':').append(releaseVersion);
    text.append(std::u16string_view(u"\nVendor: ")).append(vendorString);
    text.append(std::u16string_view(u"\nRenderer: ")).append(rendererString);
    return text.toString();
}

} // namespace zid
