#pragma once

// The records in which the file chooser keeps its folders in the engine preferences, each entry
// holding the object mapper's text of one record: the favourite folders and the recent folders
// (newest first) as a FolderList, the folder used last as a LastDirectory. Paths are absolute,
// in the file system's form turned into text.
//
// registerFolderRecords() registers both with the type registry once per process; the chooser
// calls it before its first read, and the mapper's fuzz target does too. Main thread only, like
// every registration.

#include "utils/reflect/Class.hpp"
#include "utils/reflect/ContainerReflection.hpp"

#include <optional>
#include <string>
#include <typeinfo>
#include <vector>

namespace zid
{

struct FolderList
{
    std::vector<std::u16string> directories;

    bool operator==(const FolderList&) const = default;
};

struct LastDirectory
{
    std::optional<std::u16string> path;

    bool operator==(const LastDirectory&) const = default;
};

inline void registerFolderRecords()
{
    static const bool done = []
    {
        if (Class::find(typeid(std::vector<std::u16string>)) == nullptr)
        {
            registerContainer<std::vector<std::u16string>>(u"zid.kit.FolderNames");
        }
        ClassBuilder<FolderList>(u"zid.kit.FileChooser$FolderList")
            .member(true)
            .constructor()
            .field(u"directories", &FolderList::directories);
        ClassBuilder<LastDirectory>(u"zid.kit.FileChooser$LastDirectory")
            .member(true)
            .constructor()
            .field(u"path", &LastDirectory::path);
        return true;
    }();
    (void)done;
}

} // namespace zid
