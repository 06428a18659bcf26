/*
 * Turns the game's reads and writes into web-service requests built on the main thread, and
 * applies their outcomes there in posted tasks. A public method builds a body with the one shared
 * `body` builder; it then passes through sendRead, sendWrite or the match-write queue, or in
 * addMatch goes straight to send. send lists the label, puts the request and its listener in
 * `inFlight` and hands both to the HTTP client. The listener logs and posts the effects, the
 * label's removal among them, then marks itself done so that a later sweep can free the entry.
 * start() must run before a client built without settings can reach the service.
 */
#include "game/online/OnlineClient.hpp"

#include "Application.hpp"
#include "Zid.hpp"
#include "backends/desktop/Platform.hpp"
#include "game/Skyloftball.hpp"
#include "game/online/GameSettings.hpp"
#include "utils/Errors.hpp"
#include "utils/Text.hpp"

#include <algorithm>
#include <exception>
#include <string>
#include <thread>
#include <utility>

namespace skyloftball
{

namespace
{

// The game-side listener of a read, behind the common first step: a refusal's log line, then the
// listener's own reply (which posts the one task, the label's removal first).
class ReadReply : public InFlightListener
{
public:
    ReadReply(std::unique_ptr<ReplyListener> listener_, std::u16string failureTag_)
        : listener(std::move(listener_)), failureTag(std::move(failureTag_))
    {
    }

    // Passes a refusal's status and body on to the listener as well, so a listener has to check
    // the status itself; only the log line is decided here.
    void handleHttpResponse(zid::Net::HttpResponse& response) override
    {
        const int32_t status = response.getStatus().getStatusCode();
        const std::u16string result = response.getResultAsString();
        if (status != 200)
        {
            zid::Zid::app->log(u"getData", readRefusalLine(result, listener->getLabel()));
        }
        listener->replied(status, result);
        // Has to be the last step: once the flag is set, the main thread's sweep may go on to free
        // this object and the listener it owns.
        markDone();
    }

    // The listener is told only that the read failed; the reason goes no further than the log.
    void failed(std::exception_ptr error) override
    {
        bool hasMessage = false;
        const std::u16string message = messageOf(error, hasMessage);
        zid::Zid::app->log(failureTag, failureLine(message, hasMessage));
        listener->failed();
        markDone();
    }

    // Has the same effect on the listener as a failure, but writes no log line.
    void cancelled() override
    {
        listener->failed();
        markDone();
    }

    // Leaves out markDone, because send either has not put this reply in the table yet or removes
    // it straight after this call.
    void notSent() override { listener->failed(); }

private:
    std::unique_ptr<ReplyListener> listener;
    std::u16string failureTag;
};

// The reply of addMatch: its body is the new match's id, read on the worker. A body that is not a
// whole number counts as a failed write.
class MatchAddedReply : public InFlightListener
{
public:
    void handleHttpResponse(zid::Net::HttpResponse& response) override
    {
        const int32_t status = response.getStatus().getStatusCode();
        const std::u16string result = response.getResultAsString();
        if (status != 200)
        {
            zid::Zid::app->log(TAG, writeRefusalLine(result));
            zid::Zid::app->postRunnable([] { lost(); });
        }
        else if (const std::optional<int64_t> id = readWholeNumber(result))
        {
            // The id is copied into the task, which uses nothing of this reply. Unlisting the
            // label and setting the id in one task means no other main-thread task sees one
            // without the other.
            zid::Zid::app->postRunnable(
                [matchId = *id]
                {
                    unlist(Skyloftball::savingData, LABEL);
                    Skyloftball::currentMatchId = matchId;
                });
        }
        else
        {
            // Reached with status 200 and a body such as "abc": the write is shown as not saved,
            // and currentMatchId keeps the 0 that addMatch gave it.
            zid::Zid::app->log(TAG, u"Failed: The new match's id is not a number: " + loggableBody(result));
            zid::Zid::app->postRunnable([] { lost(); });
        }
        // Shared by all three branches above, after each has posted its task.
        markDone();
    }
    void failed(std::exception_ptr error) override
    {
        bool hasMessage = false;
        const std::u16string message = messageOf(error, hasMessage);
        zid::Zid::app->log(TAG, failureLine(message, hasMessage));
        zid::Zid::app->postRunnable([] { lost(); });
        markDone();
    }
    void cancelled() override
    {
        zid::Zid::app->postRunnable([] { lost(); });
        markDone();
    }
    // Runs inside send on the main thread, yet posts its effects like the other outcomes, so they
    // do not happen in the middle of the caller's work.
    void notSent() override
    {
        zid::Zid::app->postRunnable([] { lost(); });
    }

    static constexpr std::u16string_view LABEL = u"newmatch";
    static constexpr std::u16string_view TAG = u"addMatch";

private:
    // Static, so the posted tasks need no pointer to a reply that may be gone when they run. Runs
    // on the main thread, as it changes the game's shared state.
    static void lost()
    {
        unlist(Skyloftball::savingData, LABEL);
        Skyloftball::notSavedFrames = Skyloftball::NOT_SAVED_FRAMES;
    }
};

} // namespace

// Takes the label and callback as arguments because the tasks that call it hold copies, not the
// reply. The callback comes last, when the label is gone and the notice is already set.
void WriteReply::lose(const std::u16string& label_, const std::function<void()>& onLost_)
{
    unlist(Skyloftball::savingData, label_);
    Skyloftball::notSavedFrames = Skyloftball::NOT_SAVED_FRAMES;
    // Calling an empty std::function throws, and most writes give no onLost.
    if (onLost_)
    {
        onLost_();
    }
}

std::u16string WriteReply::withSubject(std::u16string line) const
{
    if (!subject.empty())
    {
        line += u" (";
        line += subject;
        line += u')';
    }
    return line;
}

// Only 200 counts as stored; another success status such as 204 takes the refusal path. Each path
// posts one task and then marks the entry done.
void WriteReply::handleHttpResponse(zid::Net::HttpResponse& response)
{
    const int32_t status = response.getStatus().getStatusCode();
    if (status == 200)
    {
        // Copies the label and callback, so the task stays valid however long it waits behind the
        // reply's own lifetime.
        zid::Zid::app->postRunnable(
            [label_ = label, onSaved_ = onSaved]
            {
                unlist(Skyloftball::savingData, label_);
                if (onSaved_)
                {
                    onSaved_();
                }
            });
        markDone();
        return;
    }
    // A refused write does not end the program: a server could otherwise end every client.
    zid::Zid::app->log(refusalTag, withSubject(writeRefusalLine(response.getResultAsString())));
    zid::Zid::app->postRunnable([label_ = label, onLost_ = onLost] { lose(label_, onLost_); });
    markDone();
}

// Logs under failureTag where a refusal uses refusalTag; the two differ for configureNotification,
// for example.
void WriteReply::failed(std::exception_ptr error)
{
    bool hasMessage = false;
    const std::u16string message = messageOf(error, hasMessage);
    zid::Zid::app->log(failureTag, withSubject(failureLine(message, hasMessage)));
    zid::Zid::app->postRunnable([label_ = label, onLost_ = onLost] { lose(label_, onLost_); });
    markDone();
}

// Has no markDone for the same reason as the read's reply: the entry is either not in the table or
// about to be taken out by send.
void WriteReply::notSent()
{
    zid::Zid::app->postRunnable([label_ = label, onLost_ = onLost] { lose(label_, onLost_); });
}

// A cancelled write is still a lost one, so it shows the notice and runs onLost, though nothing is
// logged.
void WriteReply::cancelled()
{
    zid::Zid::app->postRunnable([label_ = label, onLost_ = onLost] { lose(label_, onLost_); });
    markDone();
}

OnlineClient::OnlineClient(zid::Net& net_, OnlineSettings settings_)
    : net(&net_), settings(std::move(settings_))
{
}

// Leaves `net` null, which makes send look up zid::Zid::net at each request. The site stays empty
// until start() fills it in.
OnlineClient::OnlineClient(TrustCa trustCa_) : trustCa(std::move(trustCa_))
{
}

// Replaces the site and time-out held so far, even those given to the constructor, then sets up
// the CA and publishes the site last.
void OnlineClient::start()
{
    std::vector<std::u16string> notes;
    const GameSettings read = GameSettings::read(
        [](std::string_view name) { return zid::Platform::system().environment(name); }, notes);
    for (const std::u16string& note : notes)
    {
        zid::Zid::app->log(u"Settings", note);
    }
    settings.tolvaneSite = read.tolvaneSite;
    settings.webTimeOutMillis = read.webTimeOutMillis;
    gamePageSetting = read.gamePage;
    makerSiteSetting = read.makerSite;
    // The folder is used only when there is also a callback to hand the CA file to; the
    // constructor that takes a `net` sets none.
    if (read.keyStoreFolder && trustCa)
    {
        try
        {
            // An exception from the folder's check or from the callback ends in the same handler
            // below.
            trustCa(trustedCaFile(*read.keyStoreFolder));
        }
        catch (const std::exception& e)
        {
            zid::Zid::app->error(u"Error", zid::fromUtf8(e.what()));
            // With an empty site, send turns every request into a notSent, so the game runs
            // offline instead of without the CA it was told to use.
            settings.tolvaneSite.clear();
        }
    }
    // Comes after the CA step so that a site cleared there is published as empty too.
    Skyloftball::tolvaneSite = settings.tolvaneSite;
}

OnlineClient::~OnlineClient() = default;

std::u16string OnlineClient::gamePage() const
{
    // The fallback is put together at each call, so it follows whatever site start() has left in
    // the settings.
    return gamePageSetting.value_or(settings.tolvaneSite + std::u16string(GameSettings::GAME_PAGE_PATH));
}

std::u16string OnlineClient::makerSite() const
{
    return makerSiteSetting.value_or(settings.tolvaneSite);
}

std::u16string OnlineClient::currentCode()
{
    // Loaded once, so the null test and the dereference look at the same pointer even if the code
    // is replaced in between.
    const auto code = Skyloftball::lumcode.load();
    return code == nullptr ? std::u16string(Skyloftball::UNSET) : *code;
}

void OnlineClient::send(std::u16string_view path, std::u16string_view text,
                        std::vector<std::u16string>& pending, std::u16string_view label,
                        std::unique_ptr<InFlightListener> listener, bool listed)
{
    // Every send clears out old entries first, which keeps the table from growing with the number
    // of requests made.
    sweep();
    if (listed)
    {
        // Listed before any way to fail, because each failure posts a task that removes this label
        // again.
        list(pending, label);
    }
    if (!isSecureSite(settings.tolvaneSite))
    {
        // Nothing leaves the program for a site that is not https; the reply's failure step
        // unlists the label.
        zid::Zid::app->log(u"Error", u"The web service's site is not an https address");
        // The listener is still owned by the parameter here and is destroyed on return; its posted
        // task has its own copies.
        listener->notSent();
        return;
    }
    Entry entry;
    // Compares the list's address, not its content, so a save counts as a write even when `listed`
    // is false. flushPendingWrites waits for the entries marked here.
    entry.write = &pending == &Skyloftball::savingData;
    entry.request = getHttpRequest(settings.tolvaneSite, path, text, settings.webTimeOutMillis);
    entry.listener = std::move(listener);
    // These references are to the objects behind the entry's unique_ptrs. They stay valid when the
    // entry is moved and when the vector grows; a reference to the entry itself would not.
    zid::Net::HttpRequest& request = *entry.request;
    InFlightListener& replyListener = *entry.listener;
    // Stored before sending, since the listener may be called during the send or soon after and
    // must already have its owner in the table.
    inFlight.push_back(std::move(entry));
    // A request that cannot start reaches the listener here, on this thread.
    zid::Net* client = net != nullptr ? net : zid::Zid::net;
    if (client == nullptr)
    {
        inFlight.back().listener->notSent();
        // Removes the entry pushed just above, which is still the last one.
        inFlight.pop_back();
        return;
    }
    client->sendHttpRequest(request, replyListener);
}

// Works in two steps with one time stamp: it notes when an entry is first seen done, then erases
// those noted at least RETIRE_AFTER ago. The wait runs from the sweep that noticed, not from the
// reply: an entry first seen done at 5.0 s is freed by the first sweep at 6.0 s or later.
size_t OnlineClient::sweep()
{
    const auto now = std::chrono::steady_clock::now();
    for (Entry& entry : inFlight)
    {
        if (!entry.doneNoted && entry.listener->isDone())
        {
            entry.doneNoted = true;
            entry.doneSeen = now;
        }
    }
    std::erase_if(inFlight, [now](const Entry& entry)
                  { return entry.doneNoted && now - entry.doneSeen >= RETIRE_AFTER; });
    return inFlight.size();
}

void OnlineClient::sendRead(std::u16string_view text, std::unique_ptr<ReplyListener> listener)
{
    sendReadTo(GETINFO_PATH, text, std::move(listener), u"getData");
}

void OnlineClient::sendReadTo(std::u16string_view path, std::u16string_view text,
                              std::unique_ptr<ReplyListener> listener, std::u16string_view failureTag)
{
    // Copied out before the listener is moved; reading it inside the call below could come after
    // the move, as the order of arguments is not fixed.
    const std::u16string label = listener->getLabel();
    send(path, text, Skyloftball::loadingData, label,
         std::make_unique<ReadReply>(std::move(listener), std::u16string(failureTag)));
}

// The same label goes to send, which lists it, and to the reply, which removes it; if they
// differed, the label would stay in savingData.
void OnlineClient::sendWrite(std::u16string_view text, std::u16string_view label,
                             std::u16string_view refusalTag, std::u16string_view failureTag,
                             std::function<void()> onSaved, std::function<void()> onLost,
                             std::u16string_view subject)
{
    send(UPDATEINFO_PATH, text, Skyloftball::savingData, label,
         std::make_unique<WriteReply>(std::u16string(label), std::u16string(refusalTag),
                                      std::u16string(failureTag), std::move(onSaved), std::move(onLost),
                                      std::u16string(subject)));
}

void OnlineClient::sendSeatDrop(int64_t matchId, std::u16string_view column, bool own)
{
    MatchWrite write;
    write.matchId = matchId;
    // The text is copied into the write, so it can wait in a queue while `body` is used for other
    // requests.
    write.text = body.begin(currentCode()).number(u"match_id", matchId).text(u"column", column).finish();
    write.label = column;
    write.subject = std::u16string(column) + u" of match " + zid::fromUtf8(std::to_string(matchId));
    // Marks the drop as one to keep and send again when the service does not answer.
    write.held = true;
    // Dropping the other player leaves onSaved empty, so the record is not read again for that.
    if (own)
    {
        // Stored, the player's own seat given up has ended the match on the service.
        write.onSaved = [this, matchId] { readOnlineRecord(matchId); };
    }
    queueMatchWrite(std::move(write));
}

// Holds both scenes by value and compares when the reply's task runs. With 33 and 34, the player
// still on 33 is taken to 34; one who went to scene 1 stays there.
std::function<void()> OnlineClient::sceneChangeFrom(int32_t from, int32_t to)
{
    // A late reply must not pull the player out of the screen they moved on to.
    return [from, to]
    {
        if (Skyloftball::scene == from)
        {
            Skyloftball::changeScene(to);
        }
    };
}

void OnlineClient::getUser(const std::u16string& code, std::unique_ptr<ReplyListener> listener)
{
    // Uses the code passed in, where the other requests use the code in effect.
    sendRead(body.begin(code).text(u"column", u"username").finish(), std::move(listener));
}

void OnlineClient::getData(std::u16string_view column, std::unique_ptr<ReplyListener> listener)
{
    sendRead(body.begin(currentCode()).text(u"column", column).finish(), std::move(listener));
}

// A value that starts with "time:" is a level's time: `column` is then sent as the level, and the
// column becomes "leveltime". Any other value is written to `column` as it stands.
void OnlineClient::updateData(std::u16string_view column, std::u16string_view value)
{
    if (Skyloftball::noSave)
    {
        return;
    }
    constexpr std::u16string_view timePrefix = u"time:";
    if (value.starts_with(timePrefix))
    {
        std::u16string time;
        // Copies the value without any "time:" in it. For "time:1234" the first pass finds the
        // prefix at 0, adds nothing and moves to 5; the second finds none, adds "1234" and ends at
        // 9.
        for (size_t from = 0; from < value.size();)
        {
            const size_t at = value.find(timePrefix, from);
            time.append(value.substr(from, at == std::u16string_view::npos ? at : at - from));
            from = at == std::u16string_view::npos ? value.size() : at + timePrefix.size();
        }
        const std::u16string_view text = body.begin(currentCode())
                                             .text(u"column", u"leveltime")
                                             .text(u"value", time)
                                             .text(u"level", column)
                                             .finish();
        // The label listed is the whole value, prefix included, not the column. updatedTime is set
        // only once the time is stored.
        sendWrite(text, value, u"updateData", u"updateData", [] { Skyloftball::updatedTime = true; });
        return;
    }
    // Lists the bare column, while the other overloads list "set " and the column; code that looks
    // for a label in savingData must use the right form.
    sendWrite(body.begin(currentCode()).text(u"column", column).text(u"value", value).finish(), column,
              u"updateData", u"updateData", nullptr);
}

void OnlineClient::updateData(std::u16string_view column, std::u16string_view value, int32_t nextScene)
{
    if (Skyloftball::noSave)
    {
        return;
    }
    const std::u16string label = u"set " + std::u16string(column);
    // The scene is read now, at the call, so the later check is against the screen the player made
    // the change on.
    sendWrite(body.begin(currentCode()).text(u"column", column).text(u"value", value).finish(), label,
              u"updateData", u"updateData", sceneChangeFrom(Skyloftball::scene, nextScene));
}

void OnlineClient::updateData(std::u16string_view column, int32_t value)
{
    if (Skyloftball::noSave)
    {
        return;
    }
    const std::u16string label = u"set " + std::u16string(column);
    // Written with number() where the text overloads use text(), so the choice of overload decides
    // how the value is put in the body.
    sendWrite(body.begin(currentCode()).text(u"column", column).number(u"value", value).finish(), label,
              u"updateData", u"updateData", nullptr);
}

void OnlineClient::updateData(std::u16string_view column, int32_t value, int32_t nextScene)
{
    if (Skyloftball::noSave)
    {
        return;
    }
    const std::u16string label = u"set " + std::u16string(column);
    sendWrite(body.begin(currentCode()).text(u"column", column).number(u"value", value).finish(), label,
              u"updateData", u"updateData", sceneChangeFrom(Skyloftball::scene, nextScene));
}

void OnlineClient::updateHSPL()
{
    // The body names the column but carries no level. The flag is set when the 200 reply's task
    // runs, not when the write is sent.
    sendWrite(body.begin(currentCode()).text(u"column", u"hspl").finish(), u"hspl", u"updateHSPL",
              u"updateHSPL", [] { Skyloftball::otherPlayerAcceptsLevelNotifications = true; });
}

void OnlineClient::updateColors()
{
    // Holds the addresses of the optionals, so the loop reads the colours as they are now.
    const std::pair<std::u16string_view, const std::optional<zid::Color>*> colours[] = {
        {u"color1", &Skyloftball::col},
        {u"color2", &Skyloftball::col2},
        {u"color3", &Skyloftball::col3},
        {u"color4", &Skyloftball::col4},
        {u"frisbeecolor", &Skyloftball::frisbeeCol},
        {u"fieldcolor", &Skyloftball::screenCol},
    };
    for (const auto& [column, colour] : colours)
    {
        if (colour->has_value())
        {
            // Each colour is a write of its own, so one may be lost while the others are stored.
            // The temporary string lives until the call returns, by which time the body has been
            // built from it.
            updateData(column, std::u16string_view((*colour)->toString()));
        }
    }
}

void OnlineClient::updateMembership(bool player1, bool playerLeft)
{
    const int64_t matchId = matchIdFor(u"match membership");
    if (matchId == 0)
    {
        return;
    }
    if (playerLeft)
    {
        // The host is player 1, so the seat is the player's own when both flags agree. For a host,
        // player1 true gives up their own seat and false drops the other player; for a guest it is
        // the other way round.
        sendSeatDrop(matchId, player1 ? u"dropplayer1" : u"dropplayer2", player1 == Skyloftball::matchHost);
        return;
    }
    MatchWrite write;
    write.matchId = matchId;
    write.label = player1 ? u"player1" : u"player2";
    // Reads write.label as the column, so the label has to be set first.
    write.text = body.begin(currentCode()).number(u"match_id", matchId).text(u"column", write.label).finish();
    // Joining is not marked as held, so unlike a seat drop it is not kept for another try.
    write.onSaved = sceneChangeFrom(Skyloftball::scene, 23);
    queueMatchWrite(std::move(write));
}

void OnlineClient::configureNotification(std::u16string_view kind)
{
    if (Skyloftball::noSave)
    {
        return;
    }
    const std::u16string label = u"set " + std::u16string(kind);
    // Sends only the kind, with no on or off value, so the game does not state which way the
    // setting should go.
    sendWrite(body.begin(currentCode()).text(u"column", kind).finish(), label, u"configureNotification",
              u"updateData", sceneChangeFrom(Skyloftball::scene, 43));
}

void OnlineClient::emailLosers(int32_t level)
{
    sendWrite(body.begin(currentCode())
                  .text(u"column", u"emaillosers")
                  .boolean(u"send_notifications", Skyloftball::sendNotifications)
                  .number(u"level", level)
                  .finish(),
              u"emaillosers", u"emaillosers", u"emaillosers", nullptr);
}

// Returns 0 for "no match", so a caller has to stop on 0 before it builds a body.
int64_t OnlineClient::matchIdFor(std::u16string_view what)
{
    const int64_t matchId = Skyloftball::currentMatchId;
    if (matchId == 0)
    {
        // The id of a new match arrives with its reply; until then there is no match to name.
        zid::Zid::app->log(u"Warning", u"No current match: the " + std::u16string(what) + u" was not sent");
    }
    return matchId;
}

void OnlineClient::addMatch(bool player1Starts)
{
    // Until the reply's task sets the new id, updateMembership, deleteMatch and ensureMatchLeft
    // log a warning and send nothing. A lost write leaves the id at 0.
    Skyloftball::currentMatchId = 0;
    const std::u16string_view text = body.begin(currentCode())
                                         .text(u"column", u"newmatch")
                                         .number(u"teamsize", Skyloftball::teamSize)
                                         .number(u"scorelimit", Skyloftball::scoreLimit)
                                         .boolean(u"player1_starts", player1Starts)
                                         .finish();
    // Goes past sendWrite because WriteReply drops the body of a 200 reply, and here that body
    // carries the match's id.
    send(UPDATEINFO_PATH, text, Skyloftball::savingData, MatchAddedReply::LABEL,
         std::make_unique<MatchAddedReply>());
}

void OnlineClient::addTournament()
{
    // The scene to leave is fixed at 33, not read at the call, so the confirmation appears only if
    // that screen is showing when the reply is handled.
    sendWrite(body.begin(currentCode())
                  .text(u"column", u"newtournament")
                  .number(u"teamsize", Skyloftball::teamSize)
                  .number(u"scorelimit", Skyloftball::scoreLimit)
                  .number(u"brackets", Skyloftball::brackets)
                  .finish(),
              u"newtournament", u"addTournament", u"addTournament", sceneChangeFrom(33, 34));
}

void OnlineClient::joinTournament(bool player1Starts)
{
    sendWrite(body.begin(currentCode())
                  .text(u"column", u"jointournament")
                  .number(u"tourney_id", Skyloftball::tourneyId)
                  .boolean(u"player1_starts", player1Starts)
                  .finish(),
              u"jointournament", u"joinTournament", u"joinTournament", sceneChangeFrom(31, 35),
              []
              {
                  // The question goes; the board shows its rows again from the table it holds.
                  if (Skyloftball::scene == 31 && Skyloftball::confirmJoin)
                  {
                      // Cleared before the scene is shown again, so the board does not come back
                      // with the question still set.
                      Skyloftball::confirmJoin = false;
                      Skyloftball::changeScene(31);
                  }
              });
}

// Everything the later steps need is captured now: the datagram is built from the code, name and
// match id in effect at the call, even if they change before the reply.
void OnlineClient::deleteMatch()
{
    const int64_t matchId = matchIdFor(u"match deletion");
    if (matchId == 0)
    {
        return;
    }
    const std::u16string code = currentCode();
    // Kept in a local because the datagram call views the string it points to; a null name is sent
    // as an empty one.
    const auto user = Skyloftball::name.load();
    std::string datagram = matchDeletedDatagram(CodeDigest::compute(code),
                                                user == nullptr ? std::u16string_view() : *user, matchId);
    // Takes a copy of the sender, so one set after this call does not affect this deletion.
    auto sender = sendDatagram ? sendDatagram : [](std::string_view bytes) {
        Skyloftball::matchLink().sendUdpPacket(bytes);
    };
    const int32_t from = Skyloftball::scene;
    // Runs only once the deletion is stored. The online flag and the datagram do not depend on the
    // screen; only the change to scene 1 does.
    std::function<void()> onSaved = [from, datagram = std::move(datagram), sender = std::move(sender)]
    {
        Skyloftball::online = false;
        sender(datagram);
        if (Skyloftball::scene == from)
        {
            Skyloftball::changeScene(1);
        }
    };
    const std::u16string_view text =
        body.begin(code).number(u"match_id", matchId).text(u"column", u"deletematch").finish();
    MatchWrite write;
    write.matchId = matchId;
    // Copies the text out of the shared builder, since the write may have to wait behind others
    // for the same match.
    write.text = text;
    write.label = u"match deletion";
    write.tag = u"deleteMatch";
    write.onSaved = std::move(onSaved);
    queueMatchWrite(std::move(write));
}

// Blocks the main thread until the writes in flight are done or the limit passes, and returns
// whether all were done. Done means the outcome was reported, not that the write was stored. Tasks
// the listeners post meanwhile have not run when this returns.
bool OnlineClient::flushPendingWrites(int32_t limitMillis)
{
    // The held drops have one more try, whatever their wait: the program is ending.
    sendHeldHeads();
    const auto until = std::chrono::steady_clock::now() + std::chrono::milliseconds(limitMillis);
    for (;;)
    {
        // Reads are left out, so a slow one does not hold up the exit.
        const bool open =
            std::any_of(inFlight.begin(), inFlight.end(),
                        [](const Entry& entry) { return entry.write && !entry.listener->isDone(); });
        if (!open)
        {
            return true;
        }
        // Tested after the look at the table, so a limit of 0 still returns true when no write is
        // open.
        if (std::chrono::steady_clock::now() >= until)
        {
            return false;
        }
        // Waits by polling; the return can come a little after the limit because of this pause.
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
}

void OnlineClient::ensureMatchLeft()
{
    const int64_t matchId = matchIdFor(u"match leave");
    if (matchId == 0)
    {
        return;
    }
    // The host sits in seat 1 and the guest in seat 2, so this names the player's own seat and
    // passes `own` as true.
    sendSeatDrop(matchId, Skyloftball::matchHost ? u"dropplayer1" : u"dropplayer2", true);
}

} // namespace skyloftball
