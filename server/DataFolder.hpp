#pragma once

// The data folder of one server: its PKI, the account secret, the SQLite store, the log and the
// test mode's control socket. The folder is the owner's alone (0700): it holds the keys of the
// deployment and the secret that turns sign-in digests into account keys.
//
// Threads: a DataFolder is an immutable set of paths; init and ensure may run on any thread but
// not on the same folder at once.

#include "pki/Pki.hpp"

#include <filesystem>
#include <string>
#include <vector>

namespace skyloftball::server
{

struct InitOptions
{
    // Further names of the server certificate (see PkiOptions::hosts).
    std::vector<std::string> hosts;
    // The password of the client key stores; the key-store password setting by default.
    std::string keyStorePassword = Pki::keyStorePasswordSetting();
};

class DataFolder
{
public:
    static constexpr const char* FOLDER_NAME = "skyloftball-server";

    explicit DataFolder(std::filesystem::path root);

    // $XDG_DATA_HOME/skyloftball-server, with $HOME/.local/share when XDG_DATA_HOME is unset or
    // not absolute. Throws zid::StateError when neither variable gives an absolute folder.
    static std::filesystem::path defaultPath();

    // Makes a new deployment in `root`: the folder (0700) if missing, a new PKI in pki/ and the
    // account secret secret.key (0600) unless one is there already (front-ends of one deployment
    // share it). Throws zid::StateError when a PKI exists (it is never overwritten) or the folder
    // is open to others, zid::IoError when something cannot be written.
    static DataFolder init(const std::filesystem::path& root, const InitOptions& options);

    // Checks that the folder exists, is a folder of this user and is closed to group and others;
    // throws zid::StateError naming what is wrong. With `create`, a missing folder (and its
    // parents) is made first.
    void ensure(bool create) const;

    const std::filesystem::path& root() const noexcept { return root_; }
    std::filesystem::path pkiFolder() const { return root_ / "pki"; }
    PkiFiles pki() const { return PkiFiles(pkiFolder()); }
    std::filesystem::path secretKeyFile() const { return root_ / "secret.key"; }
    std::filesystem::path sqliteFile() const { return root_ / "store.sqlite3"; }
    std::filesystem::path logFile() const { return root_ / "server.log"; }
    std::filesystem::path pidFile() const { return root_ / "server.pid"; }
    std::filesystem::path testControlSocket() const { return root_ / "test-control.sock"; }

private:
    std::filesystem::path root_;
};

} // namespace skyloftball::server
