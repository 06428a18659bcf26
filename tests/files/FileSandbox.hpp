#pragma once

// A scratch folder for file tests: "work" becomes the process's working directory and "home" the
// user's home (SystemProperties "user.home"), both set up on first use, before the file service
// reads its roots, and removed when the program ends. clear() empties both between tests.

#include "utils/SystemProperties.hpp"

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <string_view>
#include <system_error>
#include <unistd.h>
#include <vector>

#include <gtest/gtest.h>

namespace zid::test
{

class FileSandbox
{
public:
    static FileSandbox& get()
    {
        static FileSandbox sandbox;
        return sandbox;
    }

    const std::filesystem::path& work() const { return work_; }
    const std::filesystem::path& home() const { return home_; }

    // Empties the working directory and the home directory.
    void clear() const
    {
        for (const auto& dir : {work_, home_})
        {
            std::vector<std::filesystem::path> entries;
            for (const auto& entry : std::filesystem::directory_iterator(dir))
            {
                entries.push_back(entry.path());
            }
            for (const auto& entry : entries)
            {
                std::filesystem::remove_all(entry);
            }
        }
    }

    // Writes `bytes` to `file`, creating its folders.
    static void writeFile(const std::filesystem::path& file, std::string_view bytes)
    {
        std::filesystem::create_directories(file.parent_path());
        std::ofstream out(file, std::ios::binary | std::ios::trunc);
        out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
        ASSERT_TRUE(out.good()) << "cannot write " << file;
    }

    // The bytes of `file`; empty when it cannot be read.
    static std::string readFile(const std::filesystem::path& file)
    {
        std::ifstream in(file, std::ios::binary);
        return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    }

    FileSandbox(const FileSandbox&) = delete;
    FileSandbox& operator=(const FileSandbox&) = delete;

private:
    FileSandbox()
    {
        std::string pattern = (std::filesystem::temp_directory_path() / "zid-files-XXXXXX").string();
        if (mkdtemp(pattern.data()) == nullptr)
        {
            std::abort();
        }
        root_ = pattern;
        work_ = root_ / "work";
        home_ = root_ / "home";
        std::filesystem::create_directories(work_);
        std::filesystem::create_directories(home_);
        original_ = std::filesystem::current_path();
        std::filesystem::current_path(work_);
        // The working directory as the platform reports it (the temporary folder may be a link).
        work_ = std::filesystem::current_path();
        SystemProperties::set(SystemProperties::USER_HOME, home_.string());
    }

    ~FileSandbox()
    {
        std::error_code error;
        std::filesystem::current_path(original_, error);
        std::filesystem::remove_all(root_, error);
    }

    std::filesystem::path root_;
    std::filesystem::path work_;
    std::filesystem::path home_;
    std::filesystem::path original_;
};

} // namespace zid::test
