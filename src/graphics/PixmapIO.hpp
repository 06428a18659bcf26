#pragma once

// The CIM image file: one zlib stream whose inflated bytes are width, height and the native
// format number (1-6), each a big-endian signed 32-bit int, followed by the pixels exactly as a
// pixmap of that format stores them. Main thread (the shared read buffer has its own lock).

#include "graphics/Pixmap.hpp"

namespace zid
{

class FileHandle;

class PixmapIO
{
public:
    PixmapIO() = delete;

    // Reads a CIM file. Fewer pixel bytes than the image holds leave the rest zero. Any failure
    // (missing file, corrupt stream, format number outside 1-6, a size that cannot be allocated,
    // more pixel bytes than the image holds) throws ZidRuntimeException "Couldn't read Pixmap from
    // file '" + path + "'" with the failure as cause.
    static Pixmap readCIM(const FileHandle& file);
    // Writes the pixmap as a CIM file (zlib-compressed). Throws ZidRuntimeException "Couldn't
    // write Pixmap to file '" + path + "'" with the failure as cause.
    static void writeCIM(const FileHandle& file, const Pixmap& pixmap);
};

} // namespace zid
