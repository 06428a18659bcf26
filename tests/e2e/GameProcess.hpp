#pragma once

// One skyloftball process as a player starts it: its own home, configuration, data and cache
// folders under the run's scratch folder, a settings file naming the servers, no sound device, its
// standard output and error in one log file that the run reads, and its state trace in another
// (GameTrace.hpp). Owned by one test; not
// thread-safe. The destructor kills a process that is still running.

#include <chrono>
#include <filesystem>
#include <optional>
#include <string>
#include <sys/types.h>
#include <vector>

namespace skyloftball::e2e
{

// The settings file's lines: the web service, the key stores of a deployment and the match
// server; any extra lines as given ("key=value").
struct GameSettings
{
    int webPort = -1;
    std::optional<std::filesystem::path> keyStoreFolder;
    int matchPort = -1;
    std::vector<std::string> extra;
};

// A whole file's bytes (empty when it cannot be read).
std::string readFile(const std::filesystem::path& file);

class GameProcess
{
public:
    // The folders live under `scratch`/`name`.
    GameProcess(const std::filesystem::path& scratch, const std::string& name);
    ~GameProcess();
    GameProcess(const GameProcess&) = delete;
    GameProcess& operator=(const GameProcess&) = delete;

    // Writes the settings (unless readSettingsFrom named a file) and starts the program with
    // `arguments`. `wrapper`, when not empty, is
    // a command line that ends by running the rest of its arguments (the program and its
    // arguments are appended), for runs that need the program in a prepared environment.
    void start(const GameSettings& settings, const std::vector<std::string>& arguments,
               const std::vector<std::string>& wrapper = {});

    // From now on the program reads `file` (a deployment's player files) instead of settings
    // written by start().
    void readSettingsFrom(std::filesystem::path file) { givenSettings = std::move(file); }

    // False once the process has ended (its wait status then kept).
    bool running();
    // Waits up to `limit`; the exit status, or none when it is still running or ended by a signal
    // (the log says which).
    std::optional<int> waitForExit(std::chrono::milliseconds limit);
    void kill();

    std::string output() const;
    // Lines of the log that start with `prefix`.
    size_t countLines(const std::string& prefix) const;
    // Waits until the log holds `count` lines starting with `prefix`; false after `limit` or when
    // the process ended without them.
    bool waitForLines(const std::string& prefix, size_t count, std::chrono::milliseconds limit);

    pid_t pid() const { return child; }
    std::filesystem::path home() const { return folder / "home"; }
    // The file the game writes its state trace to.
    std::filesystem::path traceFile() const { return folder / "trace.txt"; }

private:
    std::filesystem::path folder;
    std::optional<std::filesystem::path> givenSettings;
    pid_t child = -1;
    int status = 0;
};

} // namespace skyloftball::e2e
