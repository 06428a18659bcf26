// skyloftball-server as a program: the account commands against a served deployment through
// the engine's HTTPS client, what never reaches the store file or the log, the stop signal, and
// a server killed while it answers writes.

#include "DataFolder.hpp"
#include "server/store/PostgresCluster.hpp"
#include "server/support/EngineClient.hpp"
#include "server/support/RawTlsClient.hpp"
#include "server/support/ServerProgram.hpp"
#include "store/Credential.hpp"
#include "store/Store.hpp"

#include <atomic>
#include <chrono>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <mutex>
#include <stb/stb_image_write.h>
#include <string>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

namespace skyloftball::server
{
namespace
{

namespace fs = std::filesystem;
using test::EngineClient;
using test::ProgramRun;
using test::ServedProgram;

// One member of a request body, without a trailing comma: callers that add further fields put
// ",\n" between them.
std::string column(const std::string& name)
{
    return "        \"column\": \"" + name + "\"";
}

// SetUp makes a deployment but starts no server. Account commands run as child processes that end
// by themselves, while serve() keeps one in the background, so a test can change accounts before
// the start or while the server runs. Commands and server meet only in the data folder.
class ProgramTest : public ::testing::Test
{
protected:
    // SIGPIPE is ignored because some tests kill the server while a client still talks to it; a
    // write to such a closed connection would otherwise end the whole test process.
    void SetUp() override
    {
        ::signal(SIGPIPE, SIG_IGN);
        std::string pattern = (fs::temp_directory_path() / "program-test-XXXXXX").string();
        ASSERT_NE(::mkdtemp(pattern.data()), nullptr);
        scratch = pattern;
        data = scratch / "data";
        ProgramRun init = run({"init"});
        ASSERT_EQ(init.status, 0) << init.err;
        // Chosen once per test, so a server started again listens where the first one did and the
        // addresses from url() stay valid.
        port = test::freePort();
    }
    void TearDown() override
    {
        // The server goes first, as its store and its log lie in the folder removed next.
        server.reset();
        std::error_code error;
        fs::remove_all(scratch, error);
    }

    ProgramRun run(std::vector<std::string> arguments)
    {
        arguments.insert(arguments.begin(), {"--data", data.string()});
        return test::runProgram(scratch, arguments);
    }
    // Match port 0 leaves the choice of a UDP port to the system, so servers of other tests or
    // outside them don't collide with this one.
    void serve()
    {
        server = std::make_unique<ServedProgram>(
            scratch / "serve.log", std::vector<std::string>{"--data", data.string(), "serve", "--port",
                                                            std::to_string(port), "--match-port", "0"});
        ++serves;
        // Every start uses the same log path, so the wait is told how many starts there have been:
        // 1 for the first server, 2 after a restart. Otherwise the ready line of the first could
        // be taken for that of the second.
        ASSERT_TRUE(server->waitForLog("serving https://127.0.0.1:", 10000, serves))
            << test::readWhole(scratch / "serve.log");
    }
    // Adds a player; gives the code printed.
    std::string addPlayer(const std::string& name)
    {
        ProgramRun added = run({"add-player", name});
        EXPECT_EQ(added.status, 0) << added.err;
        // 20 characters of code and the newline. It is an EXPECT because ASSERT macros can't be
        // used in a function that returns a value; substr copes with shorter output, even an empty
        // one.
        EXPECT_EQ(added.out.size(), 21u) << added.out;
        return added.out.substr(0, 20);
    }
    std::string url(const std::string& path, const std::string& host = "127.0.0.1") const
    {
        return "https://" + host + ":" + std::to_string(port) + path;
    }
    // Signs in as the game does, with the digest of the code; the code itself is not sent.
    test::Outcome read(EngineClient& client, const std::string& code, const std::string& fields)
    {
        return client.post(url("/getinfo"), test::gameBody(codeDigest(code), fields));
    }
    std::string caFile() const { return DataFolder(data).pki().caCertificate.string(); }

    fs::path scratch;
    fs::path data;
    int port = 0;
    int serves = 0;
    std::unique_ptr<ServedProgram> server;
};

TEST_F(ProgramTest, addPlayerPrintsTheCodeOnceAndItSignsIn)
{
    std::string code = addPlayer("Alice");
    // The alphabet has no I, O, 0 or 1, which are easily mistaken for each other when a code is
    // copied by hand.
    EXPECT_EQ(code.find_first_not_of("ABCDEFGHJKLMNPQRSTUVWXYZ23456789"), std::string::npos) << code;
    serve();
    EngineClient client(caFile());
    test::Outcome signIn = read(client, code, column("username"));
    EXPECT_EQ(signIn.status, 200) << signIn.failure;
    EXPECT_EQ(signIn.body, "Alice");
    // Well formed, with 20 characters of the right alphabet, but no account has it: the answer is
    // a 404 about an unknown code, not a complaint about its form.
    test::Outcome unknown = read(client, "ABCDEFGHJKLMNPQRSTUV", column("username"));
    EXPECT_EQ(unknown.status, 404);
    EXPECT_EQ(unknown.body, "Couldn't find that");
    // Stopped before the search, so that the files are no longer being written while they are
    // read.
    server->kill(SIGTERM);

    // Neither the code nor the digest the game sends is kept anywhere in the data folder: not in
    // the store, its journal, or the log.
    std::string digest = codeDigest(code);
    for (const auto& entry : fs::recursive_directory_iterator(data))
    {
        if (!entry.is_regular_file())
        {
            continue;
        }
        std::string bytes = test::readWhole(entry.path());
        EXPECT_EQ(bytes.find(code), std::string::npos) << entry.path();
        EXPECT_EQ(bytes.find(digest), std::string::npos) << entry.path();
    }
    // The log lies beside the data folder, so the loop above has not covered it.
    std::string log = test::readWhole(scratch / "serve.log");
    // Shows that the request was logged at all; without it, an empty log would satisfy the two
    // checks below.
    EXPECT_NE(log.find("POST /getinfo column=username status=200"), std::string::npos) << log;
    EXPECT_EQ(log.find(code), std::string::npos);
    EXPECT_EQ(log.find(digest), std::string::npos);
}

TEST_F(ProgramTest, addPlayerRefusesTakenAndBadNames)
{
    addPlayer("Alice");
    struct Case
    {
        const char* name;
        const char* message;
    };
    // One case per rule: a name in use, the name that boards show in place of a blocked player, a
    // character a name can't have, and the empty name. The first needs Alice to have been added
    // above.
    for (const Case& c : {Case{"Alice", "the name \"Alice\" is taken"}, Case{"Blocked Player", "is reserved"},
                          Case{"a,b", "cannot hold"}, Case{"", "at least one character"}})
    {
        ProgramRun refused = run({"add-player", c.name});
        // Status 1, not the 2 of a wrong command line: the line is in order and the name is what
        // is refused.
        EXPECT_EQ(refused.status, 1) << c.name;
        EXPECT_EQ(refused.out, "") << "no code for a refused name";
        EXPECT_NE(refused.err.find(c.message), std::string::npos) << refused.err;
    }
}

TEST_F(ProgramTest, codeFileHoldsTheCodeAndTheOutputDoesNot)
{
    fs::path file = scratch / "bob.lumcode";
    ProgramRun added = run({"add-player", "Bob", "--code-file", file.string()});
    ASSERT_EQ(added.status, 0) << added.err;
    std::string content = test::readWhole(file);
    // 20 characters of code and a newline, just as add-player prints it without --code-file.
    ASSERT_EQ(content.size(), 21u);
    EXPECT_EQ(content.back(), '\n');
    std::string code = content.substr(0, 20);
    EXPECT_EQ(added.out.find(code), std::string::npos) << added.out;
    struct stat info
    {
    };
    ASSERT_EQ(::stat(file.c_str(), &info), 0);
    // The file must be readable and writable by its owner alone, since the code in it is all that
    // is needed to sign in.
    EXPECT_EQ(info.st_mode & 0777, 0600u);

    // A refused name leaves the earlier file as it was.
    ProgramRun again = run({"add-player", "Bob", "--code-file", file.string()});
    // The name has to be refused before the file is opened for writing. Otherwise Bob's code,
    // which was not printed, would be lost.
    EXPECT_EQ(again.status, 1);
    EXPECT_EQ(test::readWhole(file), content);

    serve();
    EngineClient client(caFile());
    EXPECT_EQ(read(client, code, column("username")).body, "Bob");
}

TEST_F(ProgramTest, lockedAccountIsToldSoOnEveryRequest)
{
    std::string code = addPlayer("Carol");
    // Locked before the server starts; the unlock further down happens while it runs.
    ASSERT_EQ(run({"lock-player", "Carol"}).status, 0);
    serve();
    EngineClient client(caFile());
    // Two unrelated columns, because the lock has to be noticed before the server looks at what is
    // asked for.
    for (const std::string& fields : {column("username"), column("teamsize")})
    {
        test::Outcome locked = read(client, code, fields);
        EXPECT_EQ(locked.status, 403);
        EXPECT_EQ(locked.body, "Your account is locked");
    }
    test::Outcome write = client.post(
        url("/updateinfo"), test::gameBody(codeDigest(code), column("teamsize") + ",\n        \"value\": 4"));
    EXPECT_EQ(write.body, "Your account is locked");
    // Another process changes the store under the running server, and the very next read succeeds.
    // A server that remembered the lock from its start or from the earlier requests would fail
    // here.
    ASSERT_EQ(run({"unlock-player", "Carol"}).status, 0);
    EXPECT_EQ(read(client, code, column("username")).body, "Carol");
    EXPECT_EQ(run({"lock-player", "Nobody"}).status, 1);
}

// Sets up the relations with the commands, then opens the store in the test process and reads the
// boards directly; no server takes part.
TEST_F(ProgramTest, friendsAreBothWaysAndBlocksHideTheName)
{
    addPlayer("Dora");
    addPlayer("Emil");
    addPlayer("Finn");
    // Given in one direction only, so the check from Emil's side below proves that the friendship
    // works both ways.
    ASSERT_EQ(run({"add-friend", "Dora", "Emil"}).status, 0);
    ASSERT_EQ(run({"block-player", "Dora", "Finn"}).status, 0);
    ProgramRun self = run({"add-friend", "Dora", "Dora"});
    EXPECT_EQ(self.status, 1);
    EXPECT_EQ(run({"add-friend", "Dora", "Nobody"}).status, 1);

    StoreOptions options;
    options.dataFolder = data;
    std::unique_ptr<Store> store = openStore(options);
    store->write(
        [](Transaction& t)
        {
            for (const char* name : {"Dora", "Emil", "Finn"})
            {
                // Gives each of the three the same time on level 1, so that they all have
                // something to be listed for on the boards.
                t.recordLevelTime(t.accountByName(name)->id, 1, 100);
            }
        });
    auto names = [](const Rows& rows)
    {
        std::vector<std::string> out;
        for (const auto& row : rows)
        {
            // The player's name is the second cell of a board row; at() throws if a row is shorter
            // than that.
            out.push_back(row.at(1));
        }
        return out;
    };
    store->read(
        [&](Transaction& t)
        {
            AccountId dora = t.accountByName("Dora")->id;
            AccountId emil = t.accountByName("Emil")->id;
            AccountId finn = t.accountByName("Finn")->id;
            // Two rows are Emil and Dora. Finn has a time as well but is nobody's friend, so a
            // board that ignored the friends flag would have three.
            EXPECT_EQ(names(t.levelBoard(emil, true)).size(), 2u) << "Emil sees Dora as a friend too";
            EXPECT_EQ(names(t.levelBoard(dora, true)).size(), 2u);
            std::vector<std::string> seenByFinn = names(t.timeBoard(finn, 1, false));
            EXPECT_NE(std::find(seenByFinn.begin(), seenByFinn.end(), "Blocked Player"), seenByFinn.end());
            EXPECT_EQ(std::find(seenByFinn.begin(), seenByFinn.end(), "Dora"), seenByFinn.end());
        });
}

// Makes a real PNG in memory, in one plain grey. For 12 by 9 pixels at 3 bytes each that is 324
// bytes of pixels, in rows of 36.
std::string pngBytes(int width, int height)
{
    std::vector<unsigned char> pixels(static_cast<size_t>(width * height * 3), 0x40);
    std::string out;
    stbi_write_png_to_func(
        [](void* context, void* bytes, int size)
        { static_cast<std::string*>(context)->append(static_cast<char*>(bytes), static_cast<size_t>(size)); },
        &out, width, height, 3, pixels.data(), width * 3);
    return out;
}

TEST_F(ProgramTest, setPictureServesTheBytesUnderItsId)
{
    std::string code = addPlayer("Gina");
    fs::path picture = scratch / "gina.png";
    std::string bytes = pngBytes(12, 9);
    std::ofstream(picture, std::ios::binary) << bytes;
    ProgramRun set = run({"set-picture", "Gina", picture.string()});
    ASSERT_EQ(set.status, 0) << set.err;

    fs::path text = scratch / "note.png";
    std::ofstream(text, std::ios::binary) << "not a picture";
    // The .png ending does not help: the content decides.
    EXPECT_EQ(run({"set-picture", "Gina", text.string()}).status, 1);
    fs::path huge = scratch / "huge.png";
    // The file starts with the very picture accepted above, so its size is the only thing wrong
    // with it.
    std::ofstream(huge, std::ios::binary) << bytes << std::string(1024 * 1024, '\0');
    ProgramRun tooLarge = run({"set-picture", "Gina", huge.string()});
    EXPECT_EQ(tooLarge.status, 1);
    EXPECT_NE(tooLarge.err.find("larger than 1 MiB"), std::string::npos) << tooLarge.err;

    serve();
    EngineClient client(caFile());
    test::Outcome id = read(client, code, column("picture"));
    ASSERT_EQ(id.status, 200);
    // 32 characters of id and the 4 of ".png".
    EXPECT_EQ(id.body.size(), 36u) << id.body;
    EXPECT_EQ(id.body.substr(32), ".png");
    EXPECT_NE(set.out.find(id.body), std::string::npos);
    test::Outcome address =
        read(client, code, column("pictureurl") + ",\n        \"picture\": \"" + id.body + "\"");
    // The server was started without --site, so the address is built from its own host and port.
    EXPECT_EQ(address.body, url("/pictures/" + id.body)) << "the site defaults to this server's address";
    // The bytes exactly, as a browser or the game's download reads them.
    test::RawTlsClient raw(port, caFile());
    // "Connection: close" makes the server end the connection after the reply, so the end of the
    // body is the end of the stream.
    ASSERT_TRUE(
        raw.send("GET /pictures/" + id.body + " HTTP/1.1\r\nHost: 127.0.0.1\r\nConnection: close\r\n\r\n"));
    std::string reply = raw.receiveReply();
    EXPECT_EQ(reply.rfind("HTTP/1.1 200", 0), 0u) << reply.substr(0, 100);
    // Keeps the subtraction below from wrapping around when the reply is shorter than the picture.
    ASSERT_GE(reply.size(), bytes.size());
    // The body is the tail of the reply, so it can be compared without parsing the headers. As
    // both refused pictures came after the accepted one, this also shows that they did not replace
    // it.
    EXPECT_EQ(reply.substr(reply.size() - bytes.size()), bytes);
}

TEST_F(ProgramTest, serverIsReachedByAddressAndLocalhostAndStopsOnSigterm)
{
    serve();
    {
        // The client keeps its connections open between requests; it goes first, so that the
        // server's stop is timed without an idle connection of ours.
        EngineClient client(caFile());
        // init puts both of these names into the server certificate without being asked, so a
        // client that trusts the deployment's authority can use either.
        for (const char* host : {"127.0.0.1", "localhost"})
        {
            test::Outcome page = client.send(zid::Net::HttpMethods::GET, url("/", host), "");
            EXPECT_EQ(page.status, 200) << host << " " << page.failure;
        }
    }
    auto started = std::chrono::steady_clock::now();
    // Status 0 means that the server caught the signal and ended by itself; a process ended by the
    // signal would give 128 plus its number, as FrontEndsTest expects for SIGKILL.
    EXPECT_EQ(server->kill(SIGTERM), 0);
    EXPECT_LT(std::chrono::steady_clock::now() - started, std::chrono::seconds(5));
    EXPECT_NE(test::readWhole(scratch / "serve.log").find("stopped"), std::string::npos);
}

TEST_F(ProgramTest, secondServerOnATakenPortEndsWithAnError)
{
    serve();
    ProgramRun second = run({"serve", "--port", std::to_string(port)});
    EXPECT_EQ(second.status, 1);
    EXPECT_FALSE(second.err.empty());
    // A failed start must not disturb the server that holds the port.
    EXPECT_TRUE(server->running()) << "the first server goes on";
}

// Two servers of one data folder on other ports would each run a match half over its store.
TEST_F(ProgramTest, secondServerOfTheSameFolderEndsWithAnError)
{
    serve();
    // A second server that started would serve until stopped: it is given 10 s to say no.
    ProgramRun second = test::runProgramFor(
        scratch,
        {"--data", data.string(), "serve", "--port", std::to_string(test::freePort()), "--match-port", "0"},
        10000);
    EXPECT_EQ(second.status, 1) << second.err;
    // The ports differ from those of the first server, so the refusal has to come from the shared
    // store, as the message says.
    EXPECT_NE(second.err.find("another match half serves this store"), std::string::npos) << second.err;
    EXPECT_TRUE(server->running()) << "the first server goes on";
}

// Each of the match server's caps is read from its setting; a bad one stops serve before it
// listens, with one line naming the setting.
TEST_F(ProgramTest, serveRefusesAMatchCapThatIsNotAWholeNumberInRange)
{
    for (const char* variable :
         {"SKYLOFTBALL_MATCH_PENDING_PER_ADDRESS", "SKYLOFTBALL_MATCH_UNAUTHENTICATED_PER_ADDRESS",
          "SKYLOFTBALL_MATCH_UNAUTHENTICATED_SESSIONS"})
    {
        // Names the setting in any failure below, as the three rounds are otherwise alike.
        SCOPED_TRACE(variable);
        ::setenv(variable, "0", 1);
        // The child inherits the variable, which is unset again right after, so each round tests
        // one setting alone. 0 is the nearest value below the allowed range. The time limit ends a
        // server that took the value and went on serving.
        ProgramRun refused = test::runProgramFor(
            scratch, {"--data", data.string(), "serve", "--port", std::to_string(port), "--match-port", "0"},
            10000);
        ::unsetenv(variable);
        EXPECT_EQ(refused.status, 1) << refused.err;
        EXPECT_NE(
            refused.err.find(std::string(variable) + " must be a whole number from 1 to 1000000, not \"0\""),
            std::string::npos)
            << refused.err;
    }
}

TEST_F(ProgramTest, initTakesTheOldPasswordNameWithOneWarningLine)
{
    ::setenv("SKYLOFTBALL_KEYSTORE_PASSWORD", "older-secret", 1);
    // Uses a folder of its own, because SetUp has already made a deployment in `data`.
    ProgramRun init = test::runProgram(scratch, {"--data", (scratch / "old-name").string(), "init"});
    ::unsetenv("SKYLOFTBALL_KEYSTORE_PASSWORD");
    EXPECT_EQ(init.status, 0) << init.err;
    // Compared as a whole, so a second warning or a repeated one would fail too.
    EXPECT_EQ(init.err,
              "Warning: SKYLOFTBALL_KEYSTORE_PASSWORD is the old name of the key-store password setting; "
              "set SKYLOFTBALL_KEYSTOREPASSWORD, which the game reads too\n");
}

TEST_F(ProgramTest, serveNeedsAPki)
{
    // Two stages of an unprepared deployment, each with its own message: first a folder that does
    // not exist, then one that exists but is empty.
    ProgramRun refused = test::runProgram(scratch, {"--data", (scratch / "empty").string(), "serve"});
    EXPECT_EQ(refused.status, 1);
    EXPECT_NE(refused.err.find("no data folder"), std::string::npos) << refused.err;
    fs::create_directory(scratch / "bare");
    ::chmod((scratch / "bare").c_str(), 0700);
    refused = test::runProgram(scratch, {"--data", (scratch / "bare").string(), "serve"});
    EXPECT_EQ(refused.status, 1);
    EXPECT_NE(refused.err.find("no PKI"), std::string::npos) << refused.err;
}

TEST_F(ProgramTest, badCommandLinesShowTheUsage)
{
    // In turn: no command, an unknown command, a port that is no number, a missing operand, an
    // unknown store, a site with a trailing slash and a site that is not https.
    for (std::vector<std::string> line : {std::vector<std::string>{},
                                          {"dance"},
                                          {"serve", "--port", "x"},
                                          {"add-player"},
                                          {"--store", "oracle", "serve"},
                                          {"serve", "--site", "https://example.org/"},
                                          {"serve", "--site", "http://a"}})
    {
        ProgramRun refused = test::runProgram(scratch, line);
        // Status 2 sets a line that can't be understood apart from a command that was understood
        // and failed, which gives 1.
        EXPECT_EQ(refused.status, 2);
        EXPECT_NE(refused.err.find("usage: skyloftball-server"), std::string::npos) << refused.err;
    }
}

// One command line over the control socket; gives the answer line.
std::string control(const fs::path& socketPath, const std::string& line)
{
    int client = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    // Copies at most one byte less than the field holds; as the address was zeroed, the path stays
    // terminated.
    std::strncpy(address.sun_path, socketPath.c_str(), sizeof address.sun_path - 1);
    std::string reply;
    // If nothing listens on the socket the reply stays empty, which matches no answer a test
    // expects.
    if (::connect(client, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0)
    {
        std::string sent = line + "\n";
        ::send(client, sent.data(), sent.size(), MSG_NOSIGNAL);
        char chunk[4096];
        ssize_t n = 0;
        // An answer may arrive in pieces, so reading goes on until a newline is in. recv gives 0
        // when the server closes and a negative value on an error, and both end the loop.
        while (reply.find('\n') == std::string::npos && (n = ::recv(client, chunk, sizeof chunk, 0)) > 0)
        {
            reply.append(chunk, static_cast<size_t>(n));
        }
    }
    ::close(client);
    return reply;
}

TEST_F(ProgramTest, testModeScriptsItsOwnPortAndRoutesTheRest)
{
    std::string code = addPlayer("Hana");
    serve();
    fs::path socketPath = DataFolder(data).testControlSocket();
    EXPECT_FALSE(fs::exists(socketPath)) << "no test mode without the flag";
    // The first server has to be gone before the next one is made: the assignment below builds the
    // new object before it destroys the old one, so the two would otherwise run at once on one
    // port and one store.
    server->kill(SIGTERM);

    int testPort = test::freePort();
    server = std::make_unique<ServedProgram>(
        scratch / "serve.log",
        std::vector<std::string>{"--data", data.string(), "serve", "--port", std::to_string(port),
                                 "--match-port", "0", "--test-mode", "--test-port",
                                 std::to_string(testPort)});
    ASSERT_TRUE(server->waitForLog("test mode on https://127.0.0.1:" + std::to_string(testPort), 10000))
        << test::readWhole(scratch / "serve.log");
    // Scripts a single answer for reads of teamsize. The reply is compared with its newline, which
    // control() keeps.
    EXPECT_EQ(control(socketPath,
                      R"({"command": "script", "path": "/getinfo", "column": "teamsize", "status": 503,)"
                      R"( "body": "Service unavailable"})"),
              "{\"ok\": true}\n");
    EngineClient client(caFile());
    std::string testSite = "https://localhost:" + std::to_string(testPort);
    test::Outcome scripted =
        client.post(testSite + "/getinfo", test::gameBody(codeDigest(code), column("teamsize")));
    EXPECT_EQ(scripted.status, 503);
    EXPECT_EQ(scripted.body, "Service unavailable");
    // The same request again: the scripted answer was used up by the first one, so this one
    // reaches the real server.
    test::Outcome routed =
        client.post(testSite + "/getinfo", test::gameBody(codeDigest(code), column("teamsize")));
    EXPECT_EQ(routed.status, 200);
    EXPECT_EQ(routed.body, "3") << "a new account's team size";
    test::Outcome main = read(client, code, column("teamsize"));
    // The same column read on the ordinary port.
    EXPECT_EQ(main.body, "3") << "the main port is not scripted";
    std::string recordings = control(socketPath, R"({"command": "recordings"})");
    // Looks for the separator between two strings of the list, which is there only if at least two
    // requests were recorded.
    EXPECT_NE(recordings.find("\", \""), std::string::npos) << "two recordings: " << recordings;
    EXPECT_EQ(server->kill(SIGTERM), 0);
    EXPECT_FALSE(fs::exists(socketPath)) << "the socket goes with the server";
}

// The same commands against PostgreSQL: the account made by add-player signs in through a
// server on that store, lock works, and a dump of the database holds neither code nor digest.
TEST_F(ProgramTest, commandsAndServeWorkOnPostgresql)
{
    test::PostgresCluster& cluster = test::PostgresCluster::shared();
    // Without PostgreSQL on the machine the test is skipped; if it is there but its cluster did
    // not start, the test fails.
    if (!cluster.binariesFound())
    {
        GTEST_SKIP() << cluster.reason();
    }
    ASSERT_TRUE(cluster.available()) << cluster.reason();
    std::string conninfo = cluster.createDatabase();
    std::vector<std::string> store = {"--store", "postgresql", "--pg", conninfo};
    // Puts the store options before the command, and run() then puts --data before those: --data,
    // --store, --pg, add-player, Ines.
    auto withStore = [&](std::vector<std::string> arguments)
    {
        arguments.insert(arguments.begin(), store.begin(), store.end());
        return run(arguments);
    };
    ProgramRun added = withStore({"add-player", "Ines"});
    ASSERT_EQ(added.status, 0) << added.err;
    std::string code = added.out.substr(0, 20);
    ProgramRun jon = withStore({"add-player", "Jon"});
    ASSERT_EQ(jon.status, 0) << jon.err;
    ASSERT_EQ(withStore({"lock-player", "Jon"}).status, 0);

    // The arguments are put together by hand because serve() starts a server without store
    // options.
    std::vector<std::string> arguments = {"--data", data.string()};
    arguments.insert(arguments.end(), store.begin(), store.end());
    for (const char* a : {"serve", "--port"})
    {
        arguments.emplace_back(a);
    }
    arguments.push_back(std::to_string(port));
    // Any free match port: the default one may be in use by a server outside the test.
    arguments.emplace_back("--match-port");
    arguments.emplace_back("0");
    server = std::make_unique<ServedProgram>(scratch / "serve.log", arguments);
    ASSERT_TRUE(server->waitForLog("serving https://127.0.0.1:", 10000))
        << test::readWhole(scratch / "serve.log");
    EngineClient client(caFile());
    EXPECT_EQ(read(client, code, column("username")).body, "Ines");
    // Jon was locked by a separate command, so this answer shows that the commands and the server
    // use the same database.
    EXPECT_EQ(read(client, jon.out.substr(0, 20), column("username")).body, "Your account is locked");
    server->kill(SIGTERM);

    // Takes what follows "dbname=", which is 7 characters long, up to the end of the string; this
    // relies on the database name being the last item of the connection string.
    std::string dump = cluster.runTool("pg_dump", "-d " + conninfo.substr(conninfo.rfind("dbname=") + 7));
    // An empty or failed dump would pass the two checks below, so the dump must first be seen to
    // hold an account.
    EXPECT_NE(dump.find("Ines"), std::string::npos) << "the dump holds the accounts";
    EXPECT_EQ(dump.find(code), std::string::npos);
    EXPECT_EQ(dump.find(codeDigest(code)), std::string::npos);
    // Had any of the commands or the server missed the store options, it would have fallen back to
    // SQLite and left this file.
    EXPECT_FALSE(fs::exists(DataFolder(data).sqliteFile())) << "no SQLite store was made";
}

// Writes answered 200 are on disk: a server killed in the middle of 200 of them and started
// again still has every one.
TEST_F(ProgramTest, everyWriteAnsweredBeforeAKillIsThereAfterTheRestart)
{
    std::vector<std::string> codes;
    for (int i = 0; i < 10; ++i)
    {
        codes.push_back(addPlayer("Writer" + std::to_string(i)));
    }
    serve();
    EngineClient client(caFile());
    const std::string newMatch =
        column("newmatch") +
        ",\n        \"teamsize\": 3,\n        \"scorelimit\": 5,\n        \"player1_starts\": true";
    std::mutex lock;
    // Only what the server confirmed goes in here. The main thread reads it after the writer has
    // been joined.
    std::vector<std::pair<std::string, std::string>> answered; // code, match id
    // Counts finished attempts, answered or not, so the main thread's wait ends even if requests
    // fail.
    std::atomic<int> count{0};
    std::thread writer(
        [&]
        {
            for (int i = 0; i < 200; ++i)
            {
                // The ten players take turns, so each asks for up to 20 matches: write 0 and write
                // 10 are both Writer0's.
                const std::string& code = codes[static_cast<size_t>(i % 10)];
                test::Outcome outcome =
                    client.post(url("/updateinfo"), test::gameBody(codeDigest(code), newMatch), 3000);
                // A write cut off by the kill has no answer, and the store may hold it or not; the
                // promise covers just those answered 200.
                if (outcome.answered && outcome.status == 200)
                {
                    std::lock_guard<std::mutex> held(lock);
                    answered.emplace_back(code, outcome.body);
                }
                ++count;
            }
        });
    while (count.load() < 100)
    {
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
    // SIGKILL can't be caught, so the server gets no chance to flush or close its store. About
    // half of the 200 writes are still to come, so the kill falls among them.
    server->kill(SIGKILL);
    writer.join();
    // An answer is noted before the count goes up, so at a count of 100 the first 100 attempts are
    // all in the list if they succeeded. Fewer means that writes had failed before the kill.
    ASSERT_GE(answered.size(), 100u);

    // Opens the store just as the kill left it, on the same port, so the client from before can be
    // used again.
    serve();
    for (const auto& [code, id] : answered)
    {
        // Each match is asked for by the player who made it, under the id from the answer to the
        // write.
        test::Outcome info = read(client, code, "        \"match_id\": " + id + ",\n" + column("matchinfo"));
        EXPECT_EQ(info.status, 200) << "match " << id << " answered 200 but is gone";
    }
}

} // namespace
} // namespace skyloftball::server
