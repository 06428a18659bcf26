#include "game/link/KeyStoreFiles.hpp"

#include "game/link/KeyStore.hpp"

#include <filesystem>
#include <fstream>
#include <unistd.h>

#include <gtest/gtest.h>

namespace skyloftball::link
{
namespace
{

namespace fs = std::filesystem;

TEST(DefaultStores, areStoredInTheProgramAndOpenWithTheDefaultPassword)
{
    const KeyStore client = KeyStore::open(readKeyStoreFile(std::nullopt, CLIENT_KEYSTORE), "vorplank");
    EXPECT_NE(client.certificate("client"), nullptr);
    EXPECT_NE(client.privateKey("client", "vorplank"), nullptr);
    const KeyStore trust = KeyStore::open(readKeyStoreFile(std::string(), CLIENT_TRUSTSTORE), "vorplank");
    EXPECT_NE(trust.certificate("tolvane-ca"), nullptr);
}

class StoreFolder : public ::testing::Test
{
protected:
    void SetUp() override
    {
        folder = fs::temp_directory_path() / ("link-folder-" + std::to_string(::getpid()));
        fs::create_directories(folder);
        fs::permissions(folder, fs::perms::owner_all);
        std::ofstream(folder / "client-keystore.jks", std::ios::binary) << "bytes";
        fs::permissions(folder / "client-keystore.jks", fs::perms::owner_read | fs::perms::owner_write);
    }
    void TearDown() override { fs::remove_all(folder); }

    KeyStoreFailure failureOf(std::string_view name)
    {
        try
        {
            readKeyStoreFile(folder.string(), name);
        }
        catch (const KeyStoreError& error)
        {
            return error.kind();
        }
        ADD_FAILURE() << "read " << name;
        return KeyStoreFailure::Io;
    }

    fs::path folder;
};

TEST_F(StoreFolder, aPrivateFolderIsRead)
{
    const std::vector<uint8_t> bytes = readKeyStoreFile(folder.string(), CLIENT_KEYSTORE);
    EXPECT_EQ(std::string(bytes.begin(), bytes.end()), "bytes");
}

TEST_F(StoreFolder, aFolderOthersCanWriteIsRefused)
{
    fs::permissions(folder, fs::perms::others_write, fs::perm_options::add);
    EXPECT_EQ(failureOf(CLIENT_KEYSTORE), KeyStoreFailure::KeyStore);
}

TEST_F(StoreFolder, aFileTheGroupCanWriteIsRefused)
{
    fs::permissions(folder / "client-keystore.jks", fs::perms::group_write, fs::perm_options::add);
    EXPECT_EQ(failureOf(CLIENT_KEYSTORE), KeyStoreFailure::KeyStore);
}

TEST_F(StoreFolder, aLinkInPlaceOfTheStoreIsRefused)
{
    fs::create_symlink(folder / "client-keystore.jks", folder / "client-truststore.jks");
    EXPECT_EQ(failureOf(CLIENT_TRUSTSTORE), KeyStoreFailure::KeyStore);
}

TEST_F(StoreFolder, aMissingStoreIsAKeyStoreFailure)
{
    fs::remove(folder / "client-keystore.jks");
    EXPECT_EQ(failureOf(CLIENT_KEYSTORE), KeyStoreFailure::KeyStore);
}

} // namespace
} // namespace skyloftball::link
