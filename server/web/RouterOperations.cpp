/*
 * Turns a column word into the rules its request body must meet and the function that answers it.
 * findOperation() looks the word up in a table built once and then only read; the body is checked
 * against the operation's rules before its run function is called with an OperationContext. The
 * handlers rely on that order: they fetch fields without testing that they are present. Each one
 * works through the context's transaction and account, then maps the store's result to a
 * WebResponse, many of the writes through fromOutcome(). A new column needs an entry in
 * makeCatalogue(), or a place in one of the families that findOperation() tests.
 */
#include "web/RouterOperations.hpp"

#include <cstdint>
#include <limits>
#include <map>
#include <string>

namespace skyloftball::server
{
namespace
{

constexpr int64_t INT32_TOP = std::numeric_limits<int32_t>::max();
constexpr int64_t INT64_TOP = std::numeric_limits<int64_t>::max();

// Asks for the form only. What the text may say is left to the handler, which is why levels go
// through decimal() and order words are compared there.
FieldRule text(std::string_view key)
{
    return FieldRule{key, FieldForm::text, 0, 0};
}

FieldRule integer(std::string_view key, int64_t min, int64_t max)
{
    return FieldRule{key, FieldForm::integer, min, max};
}

FieldRule boolean(std::string_view key)
{
    return FieldRule{key, FieldForm::boolean, 0, 0};
}

// Ids start at 1, so a zero or negative id fails the body check and no handler or store call sees
// it.
FieldRule id(std::string_view key)
{
    return integer(key, 1, INT64_TOP);
}

// Puts the common keys before the operation's own: the "leveltime" read ends up with lumcode,
// game, column and level. `write` picks the kind of transaction, not the wording of refusals,
// which follows OperationContext::read; the deny is a write whose refusals still give their
// reason.
Router::Operation make(bool write, std::vector<FieldRule> extra, WebResponse (*run)(OperationContext&),
                       bool hasColumn = true)
{
    Router::Operation operation;
    operation.write = write;
    operation.hasColumn = hasColumn;
    operation.rules = {text("lumcode"), text("game")};
    if (hasColumn)
    {
        operation.rules.push_back(text("column"));
    }
    operation.rules.insert(operation.rules.end(), extra.begin(), extra.end());
    operation.run = run;
    return operation;
}

// --- answers ----------------------------------------------------------------------------------

WebResponse ok(std::string body = {})
{
    WebResponse answer;
    answer.body = std::move(body);
    return answer;
}

// The body is the same for reads and writes, and no reason is set, unlike in a refusal.
WebResponse notFound()
{
    WebResponse answer;
    answer.status = 404;
    answer.body = Router::NOT_FOUND;
    return answer;
}

// Shares status 403 with many refusals, so the body is what tells the game that the match is over
// rather than the request refused.
WebResponse matchEnded()
{
    WebResponse answer;
    answer.status = 403;
    answer.body = Router::MATCH_ENDED;
    answer.reason = "match ended";
    return answer;
}

// Done and Unchanged are both a success for the client.
WebResponse fromOutcome(const OperationContext& c, Outcome outcome, const char* refusedWhy,
                        int refusedStatus = 403)
{
    switch (outcome)
    {
    case Outcome::Done:
    case Outcome::Unchanged:
        return ok();
    case Outcome::Refused:
        // Callers pass 400 when the store turns down a value and keep the default 403 when it
        // turns down an action, such as taking a seat.
        return refusal(c.read, refusedStatus, refusedWhy);
    case Outcome::NotFound:
        return notFound();
    case Outcome::Ended:
        return matchEnded();
    }
    // Reached only by an Outcome value without a case above; it counts as a refusal, so a newly
    // added outcome is not reported as a success by accident.
    return refusal(c.read, 403, refusedWhy);
}

// Commas part the fields and semicolons the rows, with no separator at the end: rows {a, 1} and
// {b, 2} become "a,1;b,2". No rows give an empty string, so an empty board is a success with an
// empty body, not a 404.
std::string joinRows(const Rows& rows)
{
    std::string out;
    for (size_t r = 0; r < rows.size(); ++r)
    {
        if (r > 0)
        {
            out += ';';
        }
        for (size_t f = 0; f < rows[r].size(); ++f)
        {
            if (f > 0)
            {
                out += ',';
            }
            out += rows[r][f];
        }
    }
    return out;
}

const char* flag(bool value) noexcept
{
    return value ? "true" : "false";
}

// Decimal digits only, 1 to 18 of them: the text form of levels and times.
std::optional<int64_t> decimal(std::string_view text) noexcept
{
    // Eighteen digits give at most 999999999999999999, well below the int64_t maximum of about
    // 9.2e18, so the multiplication below cannot overflow. Signs and spaces are refused, leading
    // zeros are not: "007" gives 7.
    if (text.empty() || text.size() > 18)
    {
        return std::nullopt;
    }
    int64_t value = 0;
    for (const char c : text)
    {
        if (c < '0' || c > '9')
        {
            return std::nullopt;
        }
        value = value * 10 + (c - '0');
    }
    return value;
}

// The key must be one of the operation's rules, because the result of find() is used without a
// test. The same holds for integerOf() and booleanOf(), whose key must also have been declared
// with that form.
const std::string& textOf(const OperationContext& c, std::string_view key)
{
    return c.body.find(key)->text;
}

int64_t integerOf(const OperationContext& c, std::string_view key)
{
    return c.body.find(key)->integer;
}

bool booleanOf(const OperationContext& c, std::string_view key)
{
    return c.body.find(key)->boolean;
}

// "friendsleaderboard_x" or "leaderboard_x".
bool friendsForm(std::string_view column) noexcept
{
    return column.starts_with("friends");
}

// --- reads ------------------------------------------------------------------------------------

WebResponse username(OperationContext& c)
{
    return ok(c.account.name);
}

// The column word itself names the stored value. One operation serves the whole family, since
// findOperation() lets only readable columns through to it.
WebResponse profileValue(OperationContext& c)
{
    std::optional<std::string> value = c.tx.value(c.account.id, c.column);
    if (value)
    {
        return ok(std::move(*value));
    }
    // A colour never chosen: the game then picks and saves colours of its own.
    if (isColourColumn(c.column))
    {
        return ok("none");
    }
    return notFound();
}

// The flags go out without names, so a reader can tell them apart only by position. The order of
// the store's array is therefore part of the answer's format.
WebResponse notifications(OperationContext& c)
{
    const std::array<bool, 15> flags = c.tx.notifications(c.account.id);
    std::string out;
    for (size_t i = 0; i < flags.size(); ++i)
    {
        if (i > 0)
        {
            out += ',';
        }
        out += flag(flags[i]);
    }
    return ok(out);
}

// Serves both the general and the friends' board; the column's prefix is the only difference
// between the two requests.
WebResponse levelBoard(OperationContext& c)
{
    return ok(joinRows(c.tx.levelBoard(c.account.id, friendsForm(c.column))));
}

WebResponse ownLevelTime(OperationContext& c)
{
    const std::optional<int64_t> level = decimal(textOf(c, "level"));
    // The level arrives as text, so the body check sets no lower bound. "0" passes decimal() and
    // is stopped here, while "-1" already fails in decimal().
    if (!level || *level < 1)
    {
        return refusal(c.read, 400, "level is not a level number");
    }
    const std::optional<int64_t> frames = c.tx.levelTime(c.account.id, *level);
    return frames ? ok(std::to_string(*frames)) : notFound();
}

WebResponse timeBoard(OperationContext& c)
{
    const std::optional<int64_t> level = decimal(textOf(c, "level"));
    if (!level || *level < 1)
    {
        return refusal(c.read, 400, "level is not a level number");
    }
    return ok(joinRows(c.tx.timeBoard(c.account.id, *level, friendsForm(c.column))));
}

WebResponse onlineBoard(OperationContext& c)
{
    const std::string& order = textOf(c, "prioritize");
    // Only these two words get past this test, so the choice below can treat everything that is
    // not "wld" as "tourneyswon".
    if (order != "wld" && order != "tourneyswon")
    {
        return refusal(c.read, 400, "unknown order");
    }
    const OnlineOrder by = order == "wld" ? OnlineOrder::WonMinusLost : OnlineOrder::TournamentsWon;
    return ok(joinRows(c.tx.onlineBoard(c.account.id, friendsForm(c.column), by)));
}

// Returns none for an unknown word, which each caller turns into a 400.
std::optional<MatchOrder> matchOrder(const OperationContext& c)
{
    const std::string& order = textOf(c, "prioritize");
    if (order == "teamsize")
    {
        return MatchOrder::TeamSize;
    }
    if (order == "scorelimit")
    {
        return MatchOrder::ScoreLimit;
    }
    return std::nullopt;
}

WebResponse openMatches(OperationContext& c)
{
    const std::optional<MatchOrder> order = matchOrder(c);
    if (!order)
    {
        return refusal(c.read, 400, "unknown order");
    }
    return ok(joinRows(c.tx.openMatches(c.account.id, friendsForm(c.column), *order)));
}

WebResponse openTournaments(OperationContext& c)
{
    const std::optional<MatchOrder> order = matchOrder(c);
    if (!order)
    {
        return refusal(c.read, 400, "unknown order");
    }
    return ok(joinRows(c.tx.openTournaments(c.account.id, friendsForm(c.column), *order)));
}

WebResponse yourTournaments(OperationContext& c)
{
    // The order word must be a known one, although the store call below takes no order and the
    // rows do not depend on it.
    if (!matchOrder(c))
    {
        return refusal(c.read, 400, "unknown order");
    }
    return ok(joinRows(c.tx.yourTournaments(c.account.id)));
}

WebResponse yourMatches(OperationContext& c)
{
    const std::string& type = textOf(c, "matchtype");
    if (type != "Independent" && type != "Tournaments")
    {
        return refusal(c.read, 400, "unknown match type");
    }
    return ok(joinRows(c.tx.yourMatches(c.account.id, type == "Tournaments")));
}

// The answer is one line of six fields: opponent, match id, host, team size, score limit and
// whether player 1 starts, for example "ann,41,bob,3,5,true". The fields have no names, so their
// order must stay as it is.
WebResponse nextOpponent(OperationContext& c)
{
    const std::optional<NextMatch> next = c.tx.nextOpponent(c.account.id, integerOf(c, "tourney_id"));
    if (!next)
    {
        return notFound();
    }
    return ok(next->opponent + "," + std::to_string(next->id) + "," + next->host + "," +
              std::to_string(next->teamSize) + "," + std::to_string(next->scoreLimit) + "," +
              flag(next->player1Starts));
}

WebResponse pictureUrl(OperationContext& c)
{
    const std::string& picture = textOf(c, "picture");
    // Only ids that set-picture made are stored; anything else is simply not found.
    if (picture.empty() || picture.find_first_of("/\\:") != std::string::npos || !c.tx.pictureBytes(picture))
    {
        return notFound();
    }
    // The site option has no trailing slash, so the slash must come from here.
    return ok(c.router.options().site + "/pictures/" + picture);
}

WebResponse highestLevelReached(OperationContext& c)
{
    return ok(std::to_string(c.tx.highestLevelReached()));
}

// Answers both "opponent" and "host". The column is not looked at, so both words give the same
// name for the same caller and match.
WebResponse otherMember(OperationContext& c)
{
    const NameResult result = c.tx.otherMember(c.account.id, integerOf(c, "match_id"));
    switch (result.outcome)
    {
    case Outcome::Done:
        return ok(result.name);
    case Outcome::Ended:
        return matchEnded();
    default:
        return notFound();
    }
}

// Gives host, team size, score limit and whether player 1 starts, in that order, such as
// "bob,3,5,true". Outcomes other than Done and Ended become a 404.
WebResponse matchInfo(OperationContext& c)
{
    const MatchInfoResult result = c.tx.matchInfo(c.account.id, integerOf(c, "match_id"));
    switch (result.outcome)
    {
    case Outcome::Done:
        return ok(result.info.host + "," + std::to_string(result.info.teamSize) + "," +
                  std::to_string(result.info.scoreLimit) + "," + flag(result.info.player1Starts));
    case Outcome::Ended:
        return matchEnded();
    default:
        return notFound();
    }
}

// Has no not-found branch: whatever text the store returns is sent as a success.
WebResponse tournamentWinner(OperationContext& c)
{
    return ok(c.tx.tournamentWinner(integerOf(c, "match_id")));
}

WebResponse deny(OperationContext& c)
{
    // The body must name the caller's own account, so nobody can decline in another player's name.
    if (textOf(c, "player") != c.account.name)
    {
        return refusal(c.read, 403, "player is not the caller");
    }
    const Outcome outcome = c.tx.declineMatchRequest(c.account.id, integerOf(c, "matchid"));
    // Stricter than fromOutcome(): only Done is a success here, and Unchanged or Ended also answer
    // 404.
    return outcome == Outcome::Done ? ok() : notFound();
}

// --- writes -----------------------------------------------------------------------------------

WebResponse numberValue(OperationContext& c)
{
    // The range of the column was checked with the body; a refusal here is a minimum above its
    // maximum.
    return fromOutcome(c, c.tx.setNumber(c.account.id, c.column, integerOf(c, "value")), "out of range", 400);
}

WebResponse colourValue(OperationContext& c)
{
    const std::string& value = textOf(c, "value");
    // Starts from the length test and can only turn false in the loop, so an empty value fails
    // too. "ff8800cc" passes; "FF8800CC" does not, because of its capitals.
    bool hex = value.size() == 8;
    for (const char ch : value)
    {
        hex = hex && ((ch >= '0' && ch <= '9') || (ch >= 'a' && ch <= 'f'));
    }
    if (!hex)
    {
        return refusal(c.read, 400, "colour is not 8 lower-case hex digits");
    }
    return fromOutcome(c, c.tx.setColour(c.account.id, c.column, value), "bad colour", 400);
}

// The body carries no value; the column word alone says which kind to flip.
WebResponse flipNotification(OperationContext& c)
{
    return fromOutcome(c, c.tx.flipNotification(c.account.id, c.column), "unknown kind", 400);
}

WebResponse levelTimeWrite(OperationContext& c)
{
    const std::optional<int64_t> frames = decimal(textOf(c, "value"));
    const std::optional<int64_t> level = decimal(textOf(c, "level"));
    // Only the text form is tested here. The range is the store's to judge: a level of "0" gets
    // past this line, and a Refused from recordLevelTime() then becomes a 400 as well.
    if (!frames || !level)
    {
        return refusal(c.read, 400, "level or time is not a decimal number");
    }
    return fromOutcome(c, c.tx.recordLevelTime(c.account.id, *level, *frames), "level or time out of range",
                       400);
}

WebResponse hspl(OperationContext& c)
{
    c.tx.raiseHspl(c.account.id);
    return ok();
}

WebResponse emailLosers(OperationContext&)
{
    // Checked like every write; this service sends no mail.
    return ok();
}

WebResponse takeSeat(OperationContext& c)
{
    // Only "player1" and "player2" lead here, so anything else can mean side 2. Another seat word
    // in the catalogue would need a change here, and likewise in dropPlayer().
    const int side = c.column == "player1" ? 1 : 2;
    return fromOutcome(c, c.tx.takeSeat(c.account.id, integerOf(c, "match_id"), side), "seat not free");
}

WebResponse dropPlayer(OperationContext& c)
{
    const int side = c.column == "dropplayer1" ? 1 : 2;
    return fromOutcome(c, c.tx.dropPlayer(c.account.id, integerOf(c, "match_id"), side), "not a member");
}

WebResponse deleteMatch(OperationContext& c)
{
    return fromOutcome(c, c.tx.deleteMatch(c.account.id, integerOf(c, "match_id")), "not deletable");
}

WebResponse newMatch(OperationContext& c)
{
    // The casts to int lose nothing, because the rules have already held the team size to 2 to 7
    // and the score limit to 1 to 15.
    const IdResult result =
        c.tx.newMatch(c.account.id, static_cast<int>(integerOf(c, "teamsize")),
                      static_cast<int>(integerOf(c, "scorelimit")), booleanOf(c, "player1_starts"));
    // Every outcome other than Done gets this same reason.
    if (result.outcome != Outcome::Done)
    {
        return refusal(c.read, 403, "too many open matches");
    }
    // The id alone, without a line end: the game reads it as a number.
    return ok(std::to_string(result.id));
}

WebResponse newTournament(OperationContext& c)
{
    const IdResult result = c.tx.newTournament(c.account.id, static_cast<int>(integerOf(c, "teamsize")),
                                               static_cast<int>(integerOf(c, "scorelimit")),
                                               static_cast<int>(integerOf(c, "brackets")));
    // Unlike newMatch(), the success has an empty body; the new tournament's id is not sent.
    return result.outcome == Outcome::Done ? ok() : refusal(c.read, 403, "tournament refused");
}

WebResponse joinTournament(OperationContext& c)
{
    // The last place pairs round 1 in the same transaction. Its events are for the players'
    // notices, which this service does not send.
    const JoinResult joined = c.router.tournaments().join(c.tx, c.account.id, integerOf(c, "tourney_id"),
                                                          booleanOf(c, "player1_starts"));
    return fromOutcome(c, joined.outcome, "full or started");
}

// --- the tables -------------------------------------------------------------------------------

struct Catalogue
{
    // Reads and writes need separate maps because "leveltime" is in both, with different keys and
    // handlers. std::less<> lets find() take a string_view without building a std::string.
    std::map<std::string, Router::Operation, std::less<>> reads;
    std::map<std::string, Router::Operation, std::less<>> writes;
    Router::Operation profileRead;
    // Indexed by the numbers in findOperation()'s numberRanges: 0 for team sizes and brackets, 1
    // for score limits, 2 for the level shift. Changing the order in one place means changing it
    // in the other.
    Router::Operation numberWrite[3];
    Router::Operation colourWrite;
    Router::Operation notificationWrite;
    Router::Operation deny;
};

Catalogue makeCatalogue()
{
    Catalogue c;
    c.reads["username"] = make(false, {}, username);
    c.reads["username"].answersUnknownCodeWithNotFound = true;
    c.reads["notifications"] = make(false, {}, notifications);
    c.reads["leaderboard_level"] = make(false, {}, levelBoard);
    c.reads["friendsleaderboard_level"] = make(false, {}, levelBoard);
    c.reads["leveltime"] = make(false, {text("level")}, ownLevelTime);
    c.reads["leaderboard_time"] = make(false, {text("level")}, timeBoard);
    c.reads["friendsleaderboard_time"] = make(false, {text("level")}, timeBoard);
    c.reads["leaderboard_online"] = make(false, {text("prioritize")}, onlineBoard);
    c.reads["friendsleaderboard_online"] = make(false, {text("prioritize")}, onlineBoard);
    c.reads["leaderboard_matches"] = make(false, {text("prioritize")}, openMatches);
    c.reads["friendsleaderboard_matches"] = make(false, {text("prioritize")}, openMatches);
    c.reads["leaderboard_tournaments"] = make(false, {text("prioritize")}, openTournaments);
    c.reads["friendsleaderboard_tournaments"] = make(false, {text("prioritize")}, openTournaments);
    c.reads["leaderboard_yourtournaments"] = make(false, {text("prioritize")}, yourTournaments);
    c.reads["leaderboard_yourmatches"] = make(false, {text("matchtype")}, yourMatches);
    c.reads["nextopponent"] = make(false, {id("tourney_id")}, nextOpponent);
    c.reads["pictureurl"] = make(false, {text("picture")}, pictureUrl);
    c.reads["highestlevelreached"] = make(false, {}, highestLevelReached);
    c.reads["opponent"] = make(false, {id("match_id")}, otherMember);
    c.reads["host"] = make(false, {id("match_id")}, otherMember);
    c.reads["matchinfo"] = make(false, {id("match_id")}, matchInfo);
    c.reads["tournamentwinner"] = make(false, {id("match_id")}, tournamentWinner);
    c.profileRead = make(false, {}, profileValue);

    c.writes["leveltime"] = make(true, {text("value"), text("level")}, levelTimeWrite);
    c.writes["hspl"] = make(true, {}, hspl);
    c.writes["emaillosers"] =
        make(true, {boolean("send_notifications"), integer("level", 1, INT32_TOP)}, emailLosers);
    for (const char* seat : {"player1", "player2"})
    {
        c.writes[seat] = make(true, {id("match_id")}, takeSeat);
    }
    for (const char* drop : {"dropplayer1", "dropplayer2"})
    {
        c.writes[drop] = make(true, {id("match_id")}, dropPlayer);
    }
    c.writes["deletematch"] = make(true, {id("match_id")}, deleteMatch);
    c.writes["newmatch"] = make(
        true, {integer("teamsize", 2, 7), integer("scorelimit", 1, 15), boolean("player1_starts")}, newMatch);
    c.writes["newtournament"] =
        make(true, {integer("teamsize", 2, 7), integer("scorelimit", 1, 15), integer("brackets", 2, 7)},
             newTournament);
    c.writes["jointournament"] = make(true, {id("tourney_id"), boolean("player1_starts")}, joinTournament);
    c.numberWrite[0] = make(true, {integer("value", 2, 7)}, numberValue);
    c.numberWrite[1] = make(true, {integer("value", 1, 15)}, numberValue);
    c.numberWrite[2] = make(true, {integer("value", 1, 10)}, numberValue);
    c.colourWrite = make(true, {text("value")}, colourValue);
    c.notificationWrite = make(true, {}, flipNotification);

    // A read for the game (its refusals say why), a write for the store.
    c.deny = make(true, {text("player"), id("matchid")}, deny, false);
    return c;
}

const Catalogue& catalogue()
{
    // C++ initialises a local static once even when several threads arrive together, and the table
    // is const afterwards. That is why requests on many threads can share it without a lock, and
    // why pointers to its operations stay valid while the service runs.
    static const Catalogue table = makeCatalogue();
    return table;
}

} // namespace

const Router::Operation* findOperation(bool write, std::string_view column)
{
    const Catalogue& c = catalogue();
    const auto& fixed = write ? c.writes : c.reads;
    // Words with an entry of their own win over the families below, so a word in both would get
    // its own entry.
    if (const auto found = fixed.find(column); found != fixed.end())
    {
        return &found->second;
    }
    if (!write)
    {
        return isReadableColumn(column) ? &c.profileRead : nullptr;
    }
    // Team sizes and brackets run from 2 to 7, score limits from 1 to 15, the level shift from 1 to
    // 10.
    static const std::map<std::string_view, int> numberRanges = {
        {"teamsize", 0},   {"minteamsize", 0},   {"maxteamsize", 0},   {"brackets", 0},
        {"scorelimit", 1}, {"minscorelimit", 1}, {"maxscorelimit", 1}, {"levelshifter", 2},
    };
    // For example, "maxscorelimit" maps to 1 and so to numberWrite[1], whose rule accepts a value
    // from 1 to 15. The handler still gets the full column word, which tells the store what to
    // set.
    if (const auto found = numberRanges.find(column); found != numberRanges.end())
    {
        return &c.numberWrite[found->second];
    }
    if (isColourColumn(column))
    {
        return &c.colourWrite;
    }
    if (isNotificationKind(column))
    {
        return &c.notificationWrite;
    }
    // No match in the catalogue or a family: the caller must test for null before using the
    // result.
    return nullptr;
}

// The deny has no column word, so findOperation() cannot reach it and it has its own way in.
const Router::Operation& denyOperation()
{
    return catalogue().deny;
}

const std::vector<FieldRule>& rulesOf(const Router::Operation& operation)
{
    return operation.rules;
}

WebResponse refusal(bool read, int status, std::string reason)
{
    WebResponse answer;
    answer.status = status;
    // The body must be built before the reason is moved into the answer on the next line. For
    // "unknown order" a read gets "Nice try, hacker. unknown order", a write only "Nice try,
    // hacker".
    answer.body = read ? std::string(Router::REFUSED_READ) + reason : std::string(Router::REFUSED_WRITE);
    answer.reason = std::move(reason);
    return answer;
}

WebResponse withColumn(WebResponse answer, std::string_view column)
{
    // Copies the word, so the answer does not depend on the buffer that the view points into.
    answer.column = std::string(column);
    return answer;
}

} // namespace skyloftball::server
