#pragma once

// A files service that has no files: every handle asked for is null. Tests install it where the
// engine only needs Zid::files to be set (the timer keys its thread on it).

#include "Files.hpp"
#include "files/FileHandle.hpp"

#include <memory>
#include <string_view>

namespace zid::testing
{

class NoFiles : public Files
{
public:
    std::unique_ptr<FileHandle> getFileHandle(std::u16string_view, FileType) override { return nullptr; }
    std::unique_ptr<FileHandle> classpath(std::u16string_view) override { return nullptr; }
    std::unique_ptr<FileHandle> internal(std::u16string_view) override { return nullptr; }
    std::unique_ptr<FileHandle> external(std::u16string_view) override { return nullptr; }
    std::unique_ptr<FileHandle> absolute(std::u16string_view) override { return nullptr; }
    std::unique_ptr<FileHandle> local(std::u16string_view) override { return nullptr; }
};

} // namespace zid::testing
