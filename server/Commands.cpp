/*
 * Runs one administration command from a list of arguments. parse() turns the arguments into a
 * CommandLine, run() checks the operand count, opens the data folder and picks the function for
 * the command, and that function opens the store and makes its change in one write. Failures
 * travel as exceptions up to runCommand(), which turns them into messages and an exit status: 2
 * with the usage text for a bad command line, 1 for other errors. Results go to `out`, while
 * errors and warnings go to `err`.
 */
#include "Commands.hpp"

#include "Accounts.hpp"
#include "DataFolder.hpp"
#include "PlayerFiles.hpp"
#include "Serve.hpp"
#include "store/Credential.hpp"
#include "store/Store.hpp"
#include "utils/Errors.hpp"

#include <arpa/inet.h>
#include <charconv>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <optional>
#include <ostream>
#include <sstream>
#include <stdexcept>

namespace skyloftball::server
{

namespace
{

constexpr const char* USAGE =
    "usage: skyloftball-server [--data DIR] [--store sqlite|postgresql] [--pg CONNINFO] [--pg-connections "
    "N]\n"
    "                          COMMAND ...\n"
    "  init [--host NAME]...\n"
    "  serve [--half web|match|both] [--listen ADDRESS] [--match-listen ADDRESS]\n"
    "        [--port N] [--match-port N] [--site URL] [--test-mode] [--test-port N]\n"
    "  player-files FOLDER [--site URL] [--match-server HOST] [--match-port N]\n"
    "  add-player NAME [--code-file FILE]\n"
    "  lock-player NAME\n"
    "  unlock-player NAME\n"
    "  add-friend NAME NAME\n"
    "  block-player NAME NAME\n"
    "  set-picture NAME FILE\n";

// A bad command line: the message, then the usage, exit status 2.
class UsageError : public std::runtime_error
{
public:
    using std::runtime_error::runtime_error;
};

// The PostgreSQL connections a process keeps at most: the web half's workers and the match half's
// store work wait for one rather than open more. PostgreSQL's default max_connections (100) then
// holds a match half and four or five web front-ends.
constexpr size_t PG_CONNECTIONS = 16;

// What parse() gathers for all commands together. An option is not tied to a command here, so one
// that the chosen command does not read has no effect.
struct CommandLine
{
    std::string command;
    std::vector<std::string> operands;
    // Without --data, run() takes the default folder.
    std::optional<std::filesystem::path> data;
    StoreKind store = StoreKind::Sqlite;
    std::string conninfo;
    size_t pgConnections = PG_CONNECTIONS;
    std::vector<std::string> hosts;
    // Without --code-file, add-player prints the code instead.
    std::optional<std::filesystem::path> codeFile;
    // Empty means not given, which is why parse() refuses an empty --match-server.
    std::string matchServer;
    // player-files reads the site and the match port from here too, not only serve.
    ServeOptions serve;
};

int parsePort(const std::string& text, const std::string& option)
{
    int port = -1;
    auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), port);
    // The whole text must be used up, so "80x" fails although 80 was read, and so does an empty
    // text. "70000" fits an int but falls to the range check. Port 0 passes here; a command that
    // cannot use it must refuse it itself.
    if (error != std::errc() || end != text.data() + text.size() || port < 0 || port > 65535)
    {
        throw UsageError(option + " takes a port number from 0 to 65535, not \"" + text + "\"");
    }
    return port;
}

// A numeric IPv4 or IPv6 address to listen on; 0.0.0.0 and :: are every interface.
const std::string& parseListenAddress(const std::string& text, const std::string& option)
{
    // Sixteen bytes hold the larger IPv6 form. The parsed bytes are dropped: the call serves as a
    // check, and the text is returned as written.
    unsigned char bytes[16];
    if (inet_pton(AF_INET, text.c_str(), bytes) != 1 && inet_pton(AF_INET6, text.c_str(), bytes) != 1)
    {
        throw UsageError(option + " takes an IPv4 or IPv6 address (0.0.0.0 or :: for every one), not \"" +
                         text + "\"");
    }
    return text;
}

size_t parseConnections(const std::string& text, const std::string& option)
{
    int count = 0;
    auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), count);
    // At least one connection is required, so "0" is refused along with trailing characters such
    // as "4x".
    if (error != std::errc() || end != text.data() + text.size() || count < 1 || count > 1000)
    {
        throw UsageError(option + " takes a number from 1 to 1000, not \"" + text + "\"");
    }
    return static_cast<size_t>(count);
}

// Options may stand before, between or after the operands. The first argument that is not an
// option is the command and the rest are its operands. A repeated option replaces its earlier
// value, except --host, which collects them. A single "-" counts as an operand, while anything
// longer that starts with "-" must be a known option.
CommandLine parse(const std::vector<std::string>& arguments)
{
    CommandLine line;
    for (size_t i = 0; i < arguments.size(); ++i)
    {
        const std::string& argument = arguments[i];
        // Moves `i` past the value, so the loop does not read it again as an argument. The next
        // argument is taken whatever it looks like: "--data --store" names a folder "--store".
        // `argument` was bound before the move and still names the option in messages.
        auto value = [&]() -> const std::string&
        {
            if (i + 1 >= arguments.size())
            {
                throw UsageError(argument + " needs a value");
            }
            return arguments[++i];
        };
        if (argument == "--data")
        {
            line.data = std::filesystem::path(value());
        }
        else if (argument == "--store")
        {
            // Call value() once per option and keep the result, since a second call would take the
            // following argument.
            const std::string& kind = value();
            if (kind == "sqlite")
            {
                line.store = StoreKind::Sqlite;
            }
            else if (kind == "postgresql")
            {
                line.store = StoreKind::Postgresql;
            }
            else
            {
                throw UsageError("--store is sqlite or postgresql, not \"" + kind + "\"");
            }
        }
        else if (argument == "--pg")
        {
            line.conninfo = value();
        }
        else if (argument == "--pg-connections")
        {
            line.pgConnections = parseConnections(value(), argument);
        }
        else if (argument == "--host")
        {
            // Collected in the order given and handed to init as a list.
            line.hosts.push_back(value());
        }
        else if (argument == "--code-file")
        {
            line.codeFile = std::filesystem::path(value());
        }
        else if (argument == "--half")
        {
            const std::string& half = value();
            if (half == "both")
            {
                line.serve.halves = ServeHalves::Both;
            }
            else if (half == "web")
            {
                line.serve.halves = ServeHalves::Web;
            }
            else if (half == "match")
            {
                line.serve.halves = ServeHalves::Match;
            }
            else
            {
                throw UsageError("--half is web, match or both, not \"" + half + "\"");
            }
        }
        else if (argument == "--listen")
        {
            line.serve.listen = parseListenAddress(value(), argument);
        }
        else if (argument == "--match-listen")
        {
            line.serve.matchListen = parseListenAddress(value(), argument);
        }
        else if (argument == "--match-server")
        {
            line.matchServer = value();
            if (line.matchServer.empty())
            {
                throw UsageError("--match-server needs a host name or address");
            }
        }
        else if (argument == "--port")
        {
            line.serve.port = parsePort(value(), argument);
        }
        else if (argument == "--test-port")
        {
            line.serve.testPort = parsePort(value(), argument);
        }
        else if (argument == "--match-port")
        {
            line.serve.matchPort = parsePort(value(), argument);
        }
        else if (argument == "--site")
        {
            line.serve.site = value();
            // Picture addresses are the site + "/pictures/" + id: an HTTPS root without a slash.
            if (line.serve.site.rfind("https://", 0) != 0 || line.serve.site.size() <= 8 ||
                line.serve.site.back() == '/')
            {
                throw UsageError("--site is an https:// address without a trailing slash, not \"" +
                                 line.serve.site + "\"");
            }
        }
        else if (argument == "--test-mode")
        {
            line.serve.testMode = true;
        }
        else if (argument.size() > 1 && argument[0] == '-')
        {
            throw UsageError("unknown option " + argument);
        }
        else if (line.command.empty())
        {
            line.command = argument;
        }
        else
        {
            line.operands.push_back(argument);
        }
    }
    // Checks that need the whole line wait until after the loop, because options come in any
    // order: --pg may follow --store postgresql.
    if (line.command.empty())
    {
        throw UsageError("no command");
    }
    if (line.store == StoreKind::Postgresql && line.conninfo.empty())
    {
        throw UsageError("--store postgresql needs --pg CONNINFO");
    }
    // Whether the halves, the store and the test mode go together matters to serve alone; other
    // commands skip the question.
    if (line.command == "serve")
    {
        if (std::optional<std::string> problem =
                servedHalvesProblem(line.serve.halves, line.store, line.serve.testMode))
        {
            throw UsageError(*problem);
        }
    }
    return line;
}

// Callers index the operands without a check of their own, so this must come before the first
// access.
void expectOperands(const CommandLine& line, size_t count)
{
    if (line.operands.size() != count)
    {
        throw UsageError(line.command + " takes " + std::to_string(count) +
                         (count == 1 ? " operand" : " operands"));
    }
}

// The serve branch of run() fills the same four fields for itself; a new store option has to be
// set in both places.
std::unique_ptr<Store> openStoreOf(const CommandLine& line, const DataFolder& folder)
{
    StoreOptions options;
    options.kind = line.store;
    options.dataFolder = folder.root();
    options.conninfo = line.conninfo;
    options.connections = line.pgConnections;
    return openStore(options);
}

// Looks the player up inside the caller's transaction. Throwing for an unknown name leaves the
// caller's lambda before its change is asked for.
Account accountNamed(Transaction& t, const std::string& name)
{
    std::optional<Account> account = t.accountByName(name);
    if (!account)
    {
        throw zid::ArgumentError("no player named \"" + name + "\"");
    }
    return *account;
}

std::string readPictureFile(const std::filesystem::path& file)
{
    std::error_code error;
    // The error_code form lets a missing file end in this command's own message rather than a
    // filesystem exception.
    auto size = std::filesystem::file_size(file, error);
    if (error)
    {
        throw zid::IoError("cannot read " + file.string() + ": " + error.message());
    }
    // Judged by the file's size first, so a huge file is not read into memory. checkPicture()
    // measures the bytes again, which covers a file that grew in between.
    if (size > MAX_PICTURE_BYTES)
    {
        throw zid::ArgumentError("the picture is larger than 1 MiB");
    }
    std::ifstream in(file, std::ios::binary);
    std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    // A file that could not be opened gives an empty string and a stream in the failed state,
    // which is caught here.
    if (!in.good() && !in.eof())
    {
        throw zid::IoError("cannot read " + file.string());
    }
    return bytes;
}

int addPlayer(const CommandLine& line, const DataFolder& folder, std::ostream& out)
{
    expectOperands(line, 1);
    const std::string& name = line.operands[0];
    // Checked before the key is loaded or the store opened, so a bad name changes nothing.
    if (std::optional<std::string> problem = nameProblem(name))
    {
        throw zid::ArgumentError(*problem);
    }
    SecretKey key = SecretKey::load(folder.secretKeyFile());
    std::unique_ptr<Store> store = openStoreOf(line, folder);
    std::string code = newSignInCode();
    // The code file is written before the account exists and put in place after, so that an
    // account never exists whose code nobody could learn, and a refused name leaves no file.
    std::optional<CodeFile> codeFile;
    // The optional outlives the store write below: if the write throws or the name is taken, its
    // destructor removes the prepared file.
    if (line.codeFile)
    {
        codeFile.emplace(*line.codeFile);
        codeFile->prepare(code);
    }
    // The store gets a key made from the code's digest and the deployment's secret key, not the
    // code. The code itself goes to the file or to `out`, so this run is when the operator must
    // keep it.
    std::string accountKey = key.accountKey(codeDigest(code));
    std::optional<AccountId> id =
        store->write([&](Transaction& t) { return t.addAccount(name, accountKey); });
    // No id means the store did not add the account, reported as a name already in use.
    if (!id)
    {
        throw zid::ArgumentError("the name \"" + name + "\" is taken");
    }
    if (codeFile)
    {
        try
        {
            codeFile->commit();
        }
        catch (const zid::IoError&)
        {
            // The account exists now: its code is shown rather than lost.
            out << code << "\n";
            // Rethrown, so the exit status is 1 although the account exists. Running the command
            // again with that name would be refused as taken.
            throw;
        }
        out << "Added " << name << "; the sign-in code is in " << line.codeFile->string() << "\n";
    }
    else
    {
        out << code << "\n";
    }
    return 0;
}

int setLocked(const CommandLine& line, const DataFolder& folder, bool locked, std::ostream& out)
{
    expectOperands(line, 1);
    std::unique_ptr<Store> store = openStoreOf(line, folder);
    // Finding the account and changing it happen in the same write, so the id is not carried from
    // one transaction to another.
    store->write([&](Transaction& t) { t.setLocked(accountNamed(t, line.operands[0]).id, locked); });
    out << (locked ? "Locked " : "Unlocked ") << line.operands[0] << "\n";
    return 0;
}

// Serves add-friend and block-player. The order of the operands matters for blocking: the first
// player blocks the second.
int pairCommand(const CommandLine& line, const DataFolder& folder, bool friends, std::ostream& out)
{
    expectOperands(line, 2);
    std::unique_ptr<Store> store = openStoreOf(line, folder);
    // The outcome leaves the transaction as a value, and the messages are chosen after the write
    // has returned.
    Outcome outcome = store->write(
        [&](Transaction& t)
        {
            AccountId a = accountNamed(t, line.operands[0]).id;
            AccountId b = accountNamed(t, line.operands[1]).id;
            return friends ? t.addFriend(a, b) : t.blockPlayer(a, b);
        });
    if (outcome == Outcome::Refused)
    {
        throw zid::ArgumentError(friends ? "a player cannot befriend itself"
                                         : "a player cannot block itself");
    }
    const char* what = friends ? " and " : " blocks ";
    // An unchanged pair is a success with its own wording: "ann and bob were friends already" or
    // "ann blocks bob already". A new one reads "ann and bob are friends" or "ann blocks bob".
    out << line.operands[0] << what << line.operands[1]
        << (outcome == Outcome::Unchanged ? (friends ? " were friends already\n" : " already\n")
                                          : (friends ? " are friends\n" : "\n"));
    return 0;
}

int setPicture(const CommandLine& line, const DataFolder& folder, std::ostream& out)
{
    expectOperands(line, 2);
    std::string bytes = readPictureFile(line.operands[1]);
    // checkPicture() runs first, as the argument, so a refused picture throws before an id is
    // drawn or the store is opened. Each run draws a new id, even for the same picture.
    std::string id = newPictureId(checkPicture(bytes));
    std::unique_ptr<Store> store = openStoreOf(line, folder);
    store->write([&](Transaction& t) { t.setPicture(accountNamed(t, line.operands[0]).id, id, bytes); });
    out << "The picture of " << line.operands[0] << " is " << id << "\n";
    return 0;
}

int playerFiles(const CommandLine& line, const DataFolder& folder, std::ostream& out)
{
    PlayerFilesOptions options;
    // An empty site means --site was not given, and the default of PlayerFilesOptions stays in
    // place.
    if (!line.serve.site.empty())
    {
        options.site = line.serve.site;
    }
    options.matchServer = line.matchServer;
    // parsePort() lets 0 through, but the files tell a player's game which port to reach, so a
    // real one is needed here.
    if (line.serve.matchPort == 0)
    {
        throw UsageError("player-files takes the match server's port from 1 to 65535, not 0");
    }
    options.matchPort = line.serve.matchPort;
    out << writePlayerFiles(folder, line.operands[0], options) << "\n";
    return 0;
}

// The operands each command takes.
size_t operandsOf(const std::string& command)
{
    if (command == "init" || command == "serve")
    {
        return 0;
    }
    if (command == "add-player" || command == "lock-player" || command == "unlock-player" ||
        command == "player-files")
    {
        return 1;
    }
    if (command == "add-friend" || command == "block-player" || command == "set-picture")
    {
        return 2;
    }
    // run() asks for the count before it touches the data folder, so a mistyped command ends here
    // with the usage text and no folder opened.
    throw UsageError("unknown command " + command);
}

// A new command needs an entry in operandsOf() and a branch here. The operand check comes first,
// so the functions below can rely on the count.
int run(const CommandLine& line, std::ostream& out, std::ostream& err)
{
    expectOperands(line, operandsOf(line.command));
    DataFolder folder(line.data ? *line.data : DataFolder::defaultPath());
    // Handled before ensure() below, because init is the command that makes the deployment the
    // others work in.
    if (line.command == "init")
    {
        expectOperands(line, 0);
        InitOptions options;
        options.hosts = line.hosts;
        // The name arrives as a string_view, which need not end in a null character, so it is
        // copied into a string for getenv.
        const Pki::PasswordSetting password = Pki::keyStorePasswordFrom(
            [](std::string_view name) { return std::getenv(std::string(name).c_str()); });
        // A warning goes to `err` and does not stop init; the password is used all the same.
        if (!password.warning.empty())
        {
            err << password.warning << "\n";
        }
        options.keyStorePassword = password.value;
        DataFolder::init(folder.root(), options);
        // pki/ holds the deployment's private keys: the players get the files player-files writes.
        out << "Made the deployment in " << folder.root().string()
            << "; player-files FOLDER writes what a player's game needs to join it\n";
        return 0;
    }
    folder.ensure(false);
    if (line.command == "serve")
    {
        expectOperands(line, 0);
        StoreOptions store;
        store.kind = line.store;
        store.dataFolder = folder.root();
        store.conninfo = line.conninfo;
        store.connections = line.pgConnections;
        // serve opens the store from these options itself, and its return value becomes the exit
        // status. It is given `err` and not `out`.
        return serve(folder, store, line.serve, err);
    }
    if (line.command == "add-player")
    {
        return addPlayer(line, folder, out);
    }
    if (line.command == "player-files")
    {
        return playerFiles(line, folder, out);
    }
    if (line.command == "lock-player")
    {
        return setLocked(line, folder, true, out);
    }
    if (line.command == "unlock-player")
    {
        return setLocked(line, folder, false, out);
    }
    if (line.command == "add-friend")
    {
        return pairCommand(line, folder, true, out);
    }
    if (line.command == "block-player")
    {
        return pairCommand(line, folder, false, out);
    }
    if (line.command == "set-picture")
    {
        return setPicture(line, folder, out);
    }
    // Reached only when operandsOf() knows a command that has no branch above.
    throw UsageError("unknown command " + line.command);
}

} // namespace

int runCommand(const std::vector<std::string>& arguments, std::ostream& out, std::ostream& err)
{
    // Help is recognised only as the sole argument, and it prints to `out` with status 0. Beside
    // other arguments, "--help" is an unknown option and ends with status 2.
    if (arguments.size() == 1 && (arguments[0] == "--help" || arguments[0] == "help"))
    {
        out << USAGE;
        return 0;
    }
    try
    {
        return run(parse(arguments), out, err);
    }
    catch (const UsageError& error)
    {
        // This handler must stay ahead of the general one: UsageError derives from std::exception
        // too, and the other order would give status 1 without the usage text.
        err << "skyloftball-server: " << error.what() << "\n" << USAGE;
        return 2;
    }
    catch (const std::exception& error)
    {
        err << "skyloftball-server: " << error.what() << "\n";
        return 1;
    }
}

} // namespace skyloftball::server
