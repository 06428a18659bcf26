/*
 * Makes a uniquely named directory under /tmp on construction and deletes it recursively on
 * destruction, so the folder lives as long as the object.
 */
#pragma once

#include <cstdlib>
#include <filesystem>
#include <stdexcept>
#include <system_error>

namespace skyloftball::server::test
{

// A temporary folder removed with everything in it.
class TempFolder
{
public:
    TempFolder()
    {
        // mkdtemp writes the final name over the six X characters, so this must be a writable
        // array.
        char pattern[] = "/tmp/skyloftball-store-XXXXXX";
        if (::mkdtemp(pattern) == nullptr)
        {
            throw std::runtime_error("mkdtemp failed");
        }
        path_ = pattern;
    }
    ~TempFolder()
    {
        std::error_code ec;
        std::filesystem::remove_all(path_, ec);
    }
    TempFolder(const TempFolder&) = delete;
    TempFolder& operator=(const TempFolder&) = delete;
    const std::filesystem::path& path() const { return path_; }

private:
    std::filesystem::path path_;
};

} // namespace skyloftball::server::test
