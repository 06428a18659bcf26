/*
 * Sets window icons in two stages. The overload for paths decodes each file into a pixmap and
 * passes pointers to the overload for pixmaps, which leaves early where icons are unsupported, has
 * prepareImages() bring the pixels to RGBA8888, and hands them to GLFW. The decoded pixmaps and
 * the converted copies must stay undisposed until that GLFW call returns.
 */
#include "backends/desktop/DesktopWindowIcons.hpp"

#include "Zid.hpp"
#include "files/FileHandle.hpp"
#include "utils/Errors.hpp"
#include "utils/SharedLibraryLoader.hpp"

#include <memory>

#define GLFW_INCLUDE_NONE
#include <GLFW/glfw3.h>

namespace zid
{

bool DesktopWindowIcons::iconsSupported()
{
    if (SharedLibraryLoader::os() == Os::MacOsX)
    {
        return false;
    }
#if GLFW_VERSION_MAJOR > 3 || (GLFW_VERSION_MAJOR == 3 && GLFW_VERSION_MINOR >= 4)
    // glfwGetPlatform exists only from GLFW 3.4 on, hence the version guard; older headers skip
    // the Wayland test.
    if (glfwGetPlatform() == GLFW_PLATFORM_WAYLAND)
    {
        return false;
    }
#endif
    return true;
}

DesktopWindowIcons::Images DesktopWindowIcons::prepareImages(std::span<const Pixmap* const> pixmaps)
{
    Images result;
    result.images.reserve(pixmaps.size());
    // Reserved up front: the images point into the copies, which must not move.
    result.copies.reserve(pixmaps.size());
    for (const Pixmap* source : pixmaps)
    {
        if (source == nullptr)
        {
            throw ArgumentError("icon pixmap is null");
        }
        const Pixmap* used = source;
        if (source->getFormat() != Pixmap::Format::RGBA8888)
        {
            Pixmap& copy =
                result.copies.emplace_back(source->getWidth(), source->getHeight(), Pixmap::Format::RGBA8888);
            // With blending on, translucent source pixels would be mixed with the blank copy; off,
            // colour and alpha arrive unchanged.
            copy.setBlending(Pixmap::Blending::None);
            copy.drawPixmap(*source, 0, 0);
            used = &copy;
        }
        Image image;
        image.width = used->getWidth();
        image.height = used->getHeight();
        image.pixels = static_cast<unsigned char*>(used->getPixels()->address());
        result.images.push_back(image);
    }
    return result;
}

void DesktopWindowIcons::setIcon(GLFWwindow* window, std::span<const Pixmap* const> pixmaps)
{
    if (!iconsSupported())
    {
        return;
    }
    Images prepared = prepareImages(pixmaps);
    std::vector<GLFWimage> images(prepared.images.size());
    for (size_t i = 0; i < images.size(); ++i)
    {
        images[i].width = prepared.images[i].width;
        images[i].height = prepared.images[i].height;
        images[i].pixels = prepared.images[i].pixels;
    }
    // A count of 0 makes GLFW go back to the default icon.
    glfwSetWindowIcon(window, static_cast<int>(images.size()), images.data());
    for (Pixmap& copy : prepared.copies)
    {
        copy.dispose();
    }
}

void DesktopWindowIcons::setIcon(GLFWwindow* window, const std::vector<std::u16string>& paths,
                                 Files::FileType type)
{
    // Tested before any file is read, so on macOS a missing icon or file service raises nothing.
    // Under Wayland the files are still decoded, and the other overload then returns without
    // setting them.
    if (SharedLibraryLoader::os() == Os::MacOsX)
    {
        return;
    }
    if (Zid::files == nullptr)
    {
        throw StateError("no file service to read window icons from");
    }
    std::vector<Pixmap> decoded;
    decoded.reserve(paths.size());
    for (const std::u16string& path : paths)
    {
        const std::unique_ptr<FileHandle> file = Zid::files->getFileHandle(path, type);
        decoded.emplace_back(*file);
    }
    std::vector<const Pixmap*> views;
    views.reserve(decoded.size());
    for (const Pixmap& p : decoded)
    {
        views.push_back(&p);
    }
    setIcon(window, views);
    for (Pixmap& p : decoded)
    {
        p.dispose();
    }
}

} // namespace zid
