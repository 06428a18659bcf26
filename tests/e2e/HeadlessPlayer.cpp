/*
 * Drives one scripted player over two channels: web requests through an HTTPS client made at the
 * first request, and datagrams over a DTLS link that goOnline opens. Until that link stands, send
 * drops what it is given, so goOnline has to come before the lobby and match calls. Those calls
 * send once and note the match; pump then repeats from the noted state, reads what has come, sorts
 * snapshots from other datagrams and acknowledges notices. waitFor and the received lists work on
 * the datagrams that pump and goOnline store.
 */
#include "HeadlessPlayer.hpp"

#include "DtlsTestClient.hpp"
#include "LocalServer.hpp"
#include "game/base/Datagrams.hpp"
#include "game/link/LinkDatagrams.hpp"
#include "pki/Pki.hpp"
#include "server/support/EngineClient.hpp"
#include "server/support/ServerProgram.hpp"
#include "store/Credential.hpp"
#include "utils/JsonReader.hpp"
#include "utils/JsonValue.hpp"
#include "utils/Text.hpp"

#include <algorithm>
#include <thread>

namespace skyloftball::e2e
{

namespace
{

using namespace std::chrono_literals;

// How often a present player repeats its lobby presence or its inputs (the game does every frame;
// the lobby needs one every two seconds).
constexpr auto REPEAT_GAP = 50ms;
// goOnline compares this with the whole datagram, so another key order or an added space would not
// count as the answer.
const std::string PRESENCE_ANSWER = R"({"game":"skyloftball","online":true})";

// Flattens the top level of a JSON object into text values; text that is not an object yields no
// values. {"user":"bob","level":3} becomes user = bob and level = 3.
Received parse(std::string text)
{
    Received out;
    try
    {
        zid::JsonReader reader;
        std::unique_ptr<zid::JsonValue> root = reader.parseUtf8(text);
        if (root != nullptr && root->isObject())
        {
            for (zid::JsonValue* child : root->iterator())
            {
                if (!child->name())
                {
                    continue;
                }
                std::string value;
                if (child->isObject() || child->isArray())
                {
                    value = zid::toUtf8(child->toString());
                }
                else if (child->isNull())
                {
                    value = "null";
                }
                else
                {
                    value = zid::toUtf8(child->asString().value_or(u""));
                }
                // emplace keeps the first value when a key comes twice.
                out.values.emplace(zid::toUtf8(*child->name()), std::move(value));
            }
        }
    }
    catch (const std::exception&)
    {
        // Kept with its text and no values: a run that looks for it sees what came.
    }
    // Moved only here, after the reader is done with it and outside the try, so that text that
    // fails to parse is kept too.
    out.text = std::move(text);
    return out;
}

// An absent key gives an empty text, which stoll rejects, so absent, non-numeric and too large
// values all come back as 0.
int64_t number(const Received& notice, const std::string& key)
{
    try
    {
        return std::stoll(notice.value(key));
    }
    catch (const std::exception&)
    {
        return 0;
    }
}

} // namespace

std::string Received::value(const std::string& key) const
{
    const auto found = values.find(key);
    return found == values.end() ? std::string() : found->second;
}

bool Received::isNotice() const
{
    return has("user") && !has("positions");
}

HeadlessPlayer::HeadlessPlayer(const LocalServer& server_, std::string name,
                               const std::filesystem::path& codeFile)
    : server(server_), name_(std::move(name)), user(zid::fromUtf8(name_)),
      builder(std::make_unique<link::LinkDatagramBuilder>()), answers(std::make_unique<DatagramBuilder>())
{
    code = server::test::readWhole(codeFile);
    // Only the first line is the code; the digest must not cover the line break. Without a line
    // break find gives npos and the whole text stays.
    code = code.substr(0, code.find('\n'));
    digest_ = server::codeDigest(code);
}

HeadlessPlayer::~HeadlessPlayer() = default;

WebAnswer HeadlessPlayer::web(const std::string& path, const std::string& fields)
{
    if (!webClient)
    {
        webClient =
            std::make_unique<server::test::EngineClient>((server.keyStoreFolder() / "ca.pem").string());
    }
    const server::test::Outcome outcome =
        webClient->post("https://127.0.0.1:" + std::to_string(server.webPort()) + path,
                        server::test::gameBody(digest_, fields));
    // Status 0 stands for no answer, so callers that test for 200 treat it as a refusal.
    return {outcome.answered ? outcome.status : 0, outcome.body};
}

WebAnswer HeadlessPlayer::write(const std::string& column, const std::string& jsonValue)
{
    return web("/updateinfo", "        \"column\": \"" + column + "\",\n        \"value\": " + jsonValue);
}

std::optional<int64_t> HeadlessPlayer::newMatch(int teamSize, int scoreLimit)
{
    const WebAnswer made = web("/updateinfo", "        \"column\": \"newmatch\",\n        \"teamsize\": " +
                                                  std::to_string(teamSize) +
                                                  ",\n        \"scorelimit\": " + std::to_string(scoreLimit) +
                                                  ",\n        \"player1_starts\": true");
    if (made.status != 200)
    {
        return std::nullopt;
    }
    try
    {
        return std::stoll(made.body);
    }
    catch (const std::exception&)
    {
        return std::nullopt;
    }
}

bool HeadlessPlayer::takeGuestSeat(int64_t match)
{
    return web("/updateinfo",
               "        \"column\": \"player2\",\n        \"match_id\": " + std::to_string(match))
               .status == 200;
}

// The id comes from a second request that lists the player's tournaments, and the highest id
// counts as the newest. When that list cannot be read the result is none, although the tournament
// was made.
std::optional<int64_t> HeadlessPlayer::newTournament(int teamSize, int scoreLimit, int brackets)
{
    const WebAnswer made =
        web("/updateinfo",
            "        \"column\": \"newtournament\",\n        \"teamsize\": " + std::to_string(teamSize) +
                ",\n        \"scorelimit\": " + std::to_string(scoreLimit) +
                ",\n        \"brackets\": " + std::to_string(brackets));
    if (made.status != 200)
    {
        return std::nullopt;
    }
    // Rows "id,team size,score limit,brackets,..." apart by ';'.
    const WebAnswer rows =
        web("/getinfo",
            "        \"column\": \"leaderboard_yourtournaments\",\n        \"prioritize\": \"teamsize\"");
    std::optional<int64_t> newest;
    size_t start = 0;
    while (rows.status == 200 && start < rows.body.size())
    {
        // The last row may lack its ';': find then gives npos, min cuts it to the body's size, and
        // start passes the end, which stops the loop.
        const size_t end = std::min(rows.body.find(';', start), rows.body.size());
        try
        {
            // stoll stops at the first comma, so "4,2,5,8;9,1,3,4" gives 4 and then 9, and 9 is
            // returned. A row without a leading number is skipped.
            const int64_t id = std::stoll(rows.body.substr(start, end - start));
            newest = std::max(newest.value_or(id), id);
        }
        catch (const std::exception&)
        {
        }
        start = end + 1;
    }
    return newest;
}

std::optional<std::pair<std::string, int64_t>> HeadlessPlayer::nextOpponent(int64_t tourney)
{
    // "opponent,match,host,team size,score limit,player 1 starts".
    const WebAnswer next = web("/getinfo", "        \"column\": \"nextopponent\",\n        \"tourney_id\": " +
                                               std::to_string(tourney));
    const size_t comma = next.body.find(',');
    if (next.status != 200 || comma == std::string::npos)
    {
        return std::nullopt;
    }
    try
    {
        // "bob,17,..." gives bob and 17: the number ends at the next comma, so the later fields
        // need no cutting.
        return std::make_pair(next.body.substr(0, comma), std::stoll(next.body.substr(comma + 1)));
    }
    catch (const std::exception&)
    {
        return std::nullopt;
    }
}

bool HeadlessPlayer::joinTournament(int64_t tourney)
{
    return web("/updateinfo", "        \"column\": \"jointournament\",\n        \"tourney_id\": " +
                                  std::to_string(tourney) + ",\n        \"player1_starts\": true")
               .status == 200;
}

// The handshake gets the limit, and the wait for the answer counts it afresh, so a failing call
// can take about twice as long.
bool HeadlessPlayer::goOnline(std::chrono::milliseconds limit)
{
    const server::PkiFiles pki(server.keyStoreFolder());
    auto client = std::make_unique<server::test::DtlsTestClient>(server::test::ClientCredentials{
        pki.keyStore, server::Pki::keyStorePasswordSetting(), pki.caCertificate});
    if (!client->connect(server.matchPort(), limit))
    {
        return false;
    }
    // Set before the presence goes out, since send does nothing without a link.
    link = std::move(client);
    presence();
    const auto until = std::chrono::steady_clock::now() + limit;
    while (std::chrono::steady_clock::now() < until)
    {
        if (const std::optional<std::string> text = link->receive(20ms))
        {
            if (*text == PRESENCE_ANSWER)
            {
                return true;
            }
            // Kept for the run to find, but not acknowledged: pump acknowledges only what it reads
            // itself.
            datagrams.push_back(parse(*text));
        }
    }
    // Without an answer the link is dropped, so that online() does not report a player the server
    // never greeted.
    link.reset();
    return false;
}

void HeadlessPlayer::presence()
{
    send(answers->presence(digest_, &user));
}

void HeadlessPlayer::send(std::string_view text)
{
    if (link)
    {
        link->send(std::string(text));
    }
}

void HeadlessPlayer::enterLobby(int64_t match, bool request)
{
    lobbyMatch = match;
    send(builder->lobbyPresence(link::Sender{digest_, user}, match));
    if (request)
    {
        send(builder->lobbyNoticeRequest(link::Sender{digest_, user}, match));
    }
    // Counts as a repeat, so pump sends the next presence no sooner than REPEAT_GAP from now.
    lastRepeat = std::chrono::steady_clock::now();
}

void HeadlessPlayer::leaveLobby()
{
    if (lobbyMatch)
    {
        send(builder->lobbyLeave(link::Sender{digest_, user}, *lobbyMatch));
    }
    lobbyMatch.reset();
}

// The lobby match stays noted, but pump prefers the played one; after stopPlaying it goes back to
// the lobby presence unless leaveLobby was called.
void HeadlessPlayer::play(int64_t match)
{
    playedMatch = match;
    send(builder->matchInput(link::Sender{digest_, user}, match, 0, {}));
    lastRepeat = std::chrono::steady_clock::now();
}

// Sent once, and the inputs go on until stopPlaying.
void HeadlessPlayer::forfeit(int64_t match)
{
    send(builder->forfeit(link::Sender{digest_, user}, match));
}

void HeadlessPlayer::stopPlaying()
{
    playedMatch.reset();
}

void HeadlessPlayer::answer(int64_t match, bool coming)
{
    send(answers->answer(digest_, &user, match, coming));
}

void HeadlessPlayer::okay(int64_t match)
{
    send(builder->okay(link::Sender{digest_, user}, match));
}

void HeadlessPlayer::stopNotifications(int64_t match)
{
    send(builder->stopNotifications(link::Sender{digest_, user}, match));
}

// The first key that fits decides, so a notice with "coming" gets an okay whatever else it
// carries. Notices of no listed kind get nothing.
void HeadlessPlayer::acknowledge(const Received& notice)
{
    if (notice.has("coming"))
    {
        okay(number(notice, "match_id"));
    }
    else if (notice.value("add_notification") == "true" && notice.has("match_id"))
    {
        stopNotifications(number(notice, "match_id"));
    }
    else if (notice.has("check_beaten"))
    {
        send(builder->stopBeaten(link::Sender{digest_, user}, zid::fromUtf8(notice.value("user")),
                                 static_cast<int32_t>(number(notice, "level"))));
    }
    else if (notice.has("new_hspl"))
    {
        send(builder->stopNewLevel(link::Sender{digest_, user}, zid::fromUtf8(notice.value("user")),
                                   static_cast<int32_t>(number(notice, "level"))));
    }
}

void HeadlessPlayer::announceBeaten(int32_t level)
{
    send(builder->beatenAnnouncement(link::Sender{digest_, user}, level));
}

void HeadlessPlayer::announceNewLevel()
{
    send(builder->newLevelAnnouncement(link::Sender{digest_, user}));
}

void HeadlessPlayer::pump()
{
    if (!link)
    {
        return;
    }
    while (const std::optional<std::string> text = link->receive(0ms))
    {
        // Snapshots are told by their raw text and only counted, which spares parsing them and
        // keeps them out of the list.
        if (text->find("\"positions\"") != std::string::npos)
        {
            ++snapshots;
            continue;
        }
        // Stays true once set; clearReceived does not reset it.
        result = result || text->find("winningTeam") != std::string::npos;
        datagrams.push_back(parse(*text));
        if (acknowledging && datagrams.back().isNotice())
        {
            acknowledge(datagrams.back());
        }
    }
    const auto now = std::chrono::steady_clock::now();
    // Late calls are not made up for: after a pause of 180 ms one repeat goes out, not three.
    if (now - lastRepeat >= REPEAT_GAP)
    {
        lastRepeat = now;
        if (playedMatch)
        {
            send(builder->matchInput(link::Sender{digest_, user}, *playedMatch, 0, {}));
        }
        else if (lobbyMatch)
        {
            send(builder->lobbyPresence(link::Sender{digest_, user}, *lobbyMatch));
        }
    }
}

std::vector<Received> HeadlessPlayer::receivedWhere(const std::function<bool(const Received&)>& which) const
{
    std::vector<Received> out;
    for (const Received& r : datagrams)
    {
        if (which(r))
        {
            out.push_back(r);
        }
    }
    return out;
}

// Pumps at least once, even with a limit of zero, and checks the time only after the search, so a
// datagram read in the last round still counts. The result is a copy, which later pumps cannot
// invalidate.
std::optional<Received> HeadlessPlayer::waitFor(const std::function<bool(const Received&)>& which,
                                                std::chrono::milliseconds limit)
{
    const auto until = std::chrono::steady_clock::now() + limit;
    for (;;)
    {
        pump();
        for (const Received& r : datagrams)
        {
            if (which(r))
            {
                return r;
            }
        }
        if (std::chrono::steady_clock::now() >= until)
        {
            return std::nullopt;
        }
        std::this_thread::sleep_for(10ms);
    }
}

} // namespace skyloftball::e2e
