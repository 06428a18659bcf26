/*
 * Holds the kit's one skin in a function-local static that starts empty, is filled by load and
 * emptied by dispose. After a dispose, load may be called again.
 */
#include "kit/Kit.hpp"

#include "Files.hpp"
#include "Zid.hpp"
#include "files/FileHandle.hpp"
#include "scene/ui/Skin.hpp"
#include "utils/Errors.hpp"

namespace zid
{

namespace
{

std::unique_ptr<Skin>& loaded()
{
    static std::unique_ptr<Skin> skin;
    return skin;
}

} // namespace

void Kit::load()
{
    if (loaded() != nullptr)
    {
        throw StateError("The kit's skin is already loaded.");
    }
    if (Zid::files == nullptr)
    {
        throw StateError("No files service.");
    }
    const std::unique_ptr<FileHandle> file = Zid::files->internal(SKIN_FILE);
    if (file == nullptr)
    {
        throw StateError("No files service.");
    }
    // Built in a local first: if reading the skin throws, the slot stays empty, isLoaded() stays
    // false and load can be tried again.
    auto skin = std::make_unique<Skin>(*file);
    loaded() = std::move(skin);
}

bool Kit::isLoaded() noexcept
{
    return loaded() != nullptr;
}

Skin& Kit::getSkin()
{
    if (loaded() == nullptr)
    {
        throw StateError("The kit's skin is not loaded.");
    }
    return *loaded();
}

void Kit::dispose()
{
    if (loaded() == nullptr)
    {
        return;
    }
    loaded()->dispose();
    loaded().reset();
}

} // namespace zid
