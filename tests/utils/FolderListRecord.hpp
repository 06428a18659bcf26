#pragma once

// The record in which a file chooser keeps its folder lists as mapper text in a preferences
// entry: favourite folders, recent folders (newest first) and the folder used last. Shared by the
// mapper's tests and its fuzz target.

#include "utils/Array.hpp"
#include "utils/reflect/Class.hpp"
#include "utils/reflect/ContainerReflection.hpp"

#include <optional>
#include <string>

namespace zid::testing
{

struct FolderLists
{
    Array<std::u16string> favorites;
    Array<std::u16string> recent;
    std::optional<std::u16string> lastDirectory;
};

inline void registerFolderLists()
{
    static const bool done = []
    {
        registerContainer<Array<std::u16string>>(u"zid.test.TextArray");
        ClassBuilder<FolderLists>(u"zid.test.FileChooser$FolderLists")
            .member(true)
            .constructor()
            .field(u"favorites", &FolderLists::favorites)
            .field(u"recent", &FolderLists::recent)
            .field(u"lastDirectory", &FolderLists::lastDirectory);
        return true;
    }();
    (void)done;
}

} // namespace zid::testing
