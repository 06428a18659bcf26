#pragma once

// What a GL context reports about itself: its kind, the version numbers read from its GL_VERSION
// text, and its vendor and renderer texts. Made once per context when the context is created; a
// plain value afterwards, owned by whoever made it.

#include "Application.hpp"

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace zid
{

class GLVersion
{
public:
    enum class Type
    {
        OpenGL,
        GLES,
        WebGL,
        NONE,
    };

    // The log tag of the version messages.
    static constexpr std::u16string_view TAG = u"GLVersion";

    // Reads the version from the first run of one digit followed by at most two groups of "." and
    // one digit (4.6.0, 3.3, 4.10.0 reads 4.1.0); missing parts are 0. A text without any digit
    // is logged as "Invalid version string: " + text under TAG (when an application is running)
    // and read as 2.0.0. Absent texts (GL gave no string) are read as empty texts. Desktop
    // applications (and headless ones) report OpenGL, Android and iOS GLES, WebGL WebGL, others
    // NONE. Never raises.
    GLVersion(Application::ApplicationType appType, const std::optional<std::u16string>& versionString,
              const std::optional<std::u16string>& vendorString,
              const std::optional<std::u16string>& rendererString);

    Type getType() const noexcept { return type; }
    int32_t getMajorVersion() const noexcept { return majorVersion; }
    int32_t getMinorVersion() const noexcept { return minorVersion; }
    int32_t getReleaseVersion() const noexcept { return releaseVersion; }
    // The GL_VERSION text as given.
    const std::u16string& getVersionString() const noexcept { return versionString; }
    const std::u16string& getVendorString() const noexcept { return vendorString; }
    const std::u16string& getRendererString() const noexcept { return rendererString; }

    // Whether the version is at least major.minor; the release number plays no part.
    bool isVersionEqualToOrHigher(int32_t major, int32_t minor) const noexcept;

    // "Type: OpenGL\nVersion: 4:6:0\nVendor: " + vendor + "\nRenderer: " + renderer.
    std::u16string getDebugVersionString() const;

    // "OpenGL", "GLES", "WebGL" or "NONE".
    static std::u16string_view typeName(Type type) noexcept;

private:
    void extractVersion(std::u16string_view text);

    int32_t majorVersion = 0;
    int32_t minorVersion = 0;
    int32_t releaseVersion = 0;
    std::u16string versionString;
    std::u16string vendorString;
    std::u16string rendererString;
    Type type = Type::NONE;
};

} // namespace zid
