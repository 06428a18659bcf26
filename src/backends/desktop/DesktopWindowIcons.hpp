#pragma once

// Window icons: decodes icon files into pixmaps and hands them to GLFW as RGBA8888 images.
// DesktopWindow::setIcon forwards to these. Main thread only, during window creation.

#include "Files.hpp"
#include "graphics/Pixmap.hpp"

#include <span>
#include <string>
#include <vector>

struct GLFWwindow;

namespace zid
{

class DesktopWindowIcons
{
public:
    // The images handed to GLFW and the RGBA8888 copies made for pixmaps of other formats; the
    // images point into the caller's pixmaps or into the copies, so this must outlive their use.
    struct Image
    {
        int width = 0;
        int height = 0;
        // RGBA8888, row by row from the top.
        unsigned char* pixels = nullptr;
    };
    struct Images
    {
        std::vector<Image> images;
        std::vector<Pixmap> copies;
    };

    // Decodes one pixmap per path (Zid::files handles of `type`), in order, sets them as the
    // window's icons and disposes them. Throws the pixmap's error ("Couldn't load file: " + path)
    // when a file cannot be read or decoded; nothing is set then. Does nothing on macOS.
    static void setIcon(GLFWwindow* window, const std::vector<std::u16string>& paths, Files::FileType type);
    // Sets the pixmaps as the window's icons, in order. The caller's pixmaps stay the caller's and
    // stay undisposed; GLFW copies the pixels. Does nothing on macOS and under Wayland.
    static void setIcon(GLFWwindow* window, std::span<const Pixmap* const> pixmaps);

    // One GLFW image per pixmap in order, through an RGBA8888 copy (blending off) for every pixmap
    // of another format.
    static Images prepareImages(std::span<const Pixmap* const> pixmaps);

    // Whether icons can be set at all on this system and GLFW platform.
    static bool iconsSupported();
};

} // namespace zid
