// The player's profile: the 19 items read after every sign-in, the colour chain (items 15 to 19
// follow colour 1), the colours chosen when the profile holds none, and the two randomisations
// that share `set`.
//
// Every reply task first unlists its label; a task of an earlier sign-in (signInGeneration has
// moved on) does nothing more, so an older load or another account never fills this profile.
// A value is clamped to what the screens can show before it is stored. An item whose request
// failed is asked once more; an item that still fails, or whose value does not read, takes its
// start value and is counted, so the menu is always built.

#include "Application.hpp"
#include "Zid.hpp"
#include "game/Skyloftball.hpp"
#include "game/online/OnlineClient.hpp"
#include "game/online/ReplyRows.hpp"
#include "utils/Numbers.hpp"
#include "utils/Text.hpp"

#include <algorithm>
#include <array>
#include <utility>

namespace skyloftball
{

namespace
{

enum class Form : uint8_t
{
    Flag,
    Text,
    Number,
    Colour,
};

struct Item
{
    std::u16string_view key;
    Form form;
    std::u16string_view message;
};

// In the order of their requests; items 0 to 13 go out together, 14 to 18 after colour 1.
constexpr std::array<Item, 19> ITEMS = {{
    {u"send_notifications", Form::Flag, u"Game has loaded notification send preference."},
    {u"picture", Form::Text, u"Game has loaded profile picture."},
    {u"hspl", Form::Number, u"Game has loaded hspl."},
    {u"levelshifter", Form::Number, u"Game has loaded level shifter."},
    {u"teamsize", Form::Number, u"Game has loaded team size."},
    {u"brackets", Form::Number, u"Game has loaded brackets."},
    {u"maxteamsize", Form::Number, u"Game has loaded maximum team size."},
    {u"minteamsize", Form::Number, u"Game has loaded minimum team size."},
    {u"scorelimit", Form::Number, u"Game has loaded score limit."},
    {u"minscorelimit", Form::Number, u"Game has loaded minimum score limit."},
    {u"maxscorelimit", Form::Number, u"Game has loaded maximum score limit."},
    {u"onlinegameswon", Form::Number, u"Game has loaded number of won online games."},
    {u"onlinegameslost", Form::Number, u"Game has loaded number of lost online games."},
    {u"color1", Form::Colour, u"Game has loaded color 1."},
    {u"color2", Form::Colour, u"Game has loaded color 2."},
    {u"color3", Form::Colour, u"Game has loaded color 3."},
    {u"color4", Form::Colour, u"Game has loaded color 4."},
    {u"frisbeecolor", Form::Colour, u"Game has loaded frisbee color."},
    {u"fieldcolor", Form::Colour, u"Game has loaded field color."},
}};

constexpr size_t FIRST_COLOUR = 13;
// "onlinegameswon" and "onlinegameslost".
constexpr size_t RECORD_WON = 11;
constexpr size_t RECORD_LOST = 12;
static_assert(ITEMS[RECORD_WON].key == u"onlinegameswon" && ITEMS[RECORD_LOST].key == u"onlinegameslost");
constexpr size_t LAST_ITEM = ITEMS.size() - 1;
constexpr std::u16string_view UNKNOWN_PICTURE = u"UnknownUser.png";
constexpr std::u16string_view LOCKED_BODY = u"Your account is locked";
constexpr std::array<std::u16string_view, 6> COLOUR_KEYS = {u"color1", u"color2",       u"color3",
                                                            u"color4", u"frisbeecolor", u"fieldcolor"};

bool isCurrent(uint64_t generation)
{
    return generation == Skyloftball::signInGeneration;
}

bool isLoaded(std::u16string_view key)
{
    const auto& loaded = Skyloftball::loadedObjects;
    return std::find(loaded.begin(), loaded.end(), key) != loaded.end();
}

// Counts `item` once, with its "Load" line the first time.
void count(const Item& item)
{
    if (!isLoaded(item.key))
    {
        Skyloftball::loadedObjects.emplace_back(item.key);
        zid::Zid::app->log(u"Load", item.message);
    }
}

// The colour field of items 13 to 18.
std::optional<zid::Color>& colourField(size_t index)
{
    switch (index)
    {
    case 13:
        return Skyloftball::col;
    case 14:
        return Skyloftball::col2;
    case 15:
        return Skyloftball::col3;
    case 16:
        return Skyloftball::col4;
    case 17:
        return Skyloftball::frisbeeCol;
    default:
        return Skyloftball::screenCol;
    }
}

// A palette colour that none of the six colours holds (the palette has more than six).
zid::Color unusedPaletteColour()
{
    const std::optional<zid::Color>* held[] = {&Skyloftball::col,        &Skyloftball::col2,
                                               &Skyloftball::col3,       &Skyloftball::col4,
                                               &Skyloftball::frisbeeCol, &Skyloftball::screenCol};
    for (int32_t index = 0; index < 18; ++index)
    {
        const zid::Color candidate = Skyloftball::makeColor(index);
        const bool used = std::any_of(std::begin(held), std::end(held),
                                      [&](const std::optional<zid::Color>* c)
                                      { return c->has_value() && **c == candidate; });
        if (!used)
        {
            return candidate;
        }
    }
    return Skyloftball::makeColor(0);
}

// Keeps a bound pair in order once both ends are in.
void orderBounds(int32_t& low, int32_t& high, std::u16string_view lowKey, std::u16string_view highKey)
{
    if (isLoaded(lowKey) && isLoaded(highKey) && low > high)
    {
        std::swap(low, high);
    }
}

// Stores a whole number with the bounds the screens rely on: a team of 2 to 7 (the menu places
// every member), a score limit of 1 to 15, a level step of 1 to 10 (it is a divisor and a
// logarithm's argument), counts never below 0.
void storeNumber(size_t index, int32_t value)
{
    switch (index)
    {
    case 2:
        Skyloftball::hspl = std::max(value, 0);
        break;
    case 3:
        Skyloftball::levelShifter = std::clamp(value, 1, 10);
        break;
    case 4:
        Skyloftball::teamSize = std::clamp(value, 2, 7);
        break;
    case 5:
        Skyloftball::brackets = std::clamp(value, 2, 7);
        break;
    case 6:
        Skyloftball::maxTeamSize = value;
        break;
    case 7:
        Skyloftball::minTeamSize = value;
        break;
    case 8:
        Skyloftball::scoreLimit = std::clamp(value, 1, 15);
        break;
    case 9:
        Skyloftball::minScoreLimit = value;
        break;
    case 10:
        Skyloftball::maxScoreLimit = value;
        break;
    case 11:
        Skyloftball::onlineGamesWon = std::max(value, 0);
        break;
    case 12:
        Skyloftball::onlineGamesLost = std::max(value, 0);
        break;
    default:
        break;
    }
}

// An item's value as read on the worker.
struct Value
{
    bool readable = false;
    bool flag = false;
    int32_t number = 0;
    std::u16string text;
    zid::Color colour;
};

Value readValue(Form form, std::u16string_view body)
{
    Value value;
    switch (form)
    {
    case Form::Flag:
        value.readable = true;
        value.flag = readFlag(body);
        break;
    case Form::Text:
        value.readable = true;
        value.text = body;
        break;
    case Form::Number:
        if (const std::optional<int32_t> number = readNumber32(body))
        {
            value.readable = true;
            value.number = *number;
        }
        break;
    case Form::Colour:
        if (const std::optional<zid::Color> colour = readColour(body))
        {
            value.readable = true;
            value.colour = *colour;
        }
        break;
    }
    return value;
}

// The start value of an item that could not be had: the values at program start, clamped; the
// unknown picture; a colour held, else one the other colours do not use.
Value startValue(size_t index)
{
    Value value;
    value.readable = true;
    switch (ITEMS[index].form)
    {
    case Form::Flag:
        break;
    case Form::Text:
        value.text = UNKNOWN_PICTURE;
        break;
    case Form::Number:
        break;
    case Form::Colour:
    {
        const std::optional<zid::Color>& held = colourField(index);
        value.colour = held ? *held : unusedPaletteColour();
        break;
    }
    }
    return value;
}

// Main thread: stores a readable value of item `index` and counts it.
void store(size_t index, const Value& value)
{
    const Item& item = ITEMS[index];
    switch (item.form)
    {
    case Form::Flag:
        Skyloftball::sendNotifications = value.flag;
        break;
    case Form::Text:
        Skyloftball::profilePic = value.text;
        break;
    case Form::Number:
        storeNumber(index, value.number);
        break;
    case Form::Colour:
        colourField(index) = value.colour;
        break;
    }
    count(item);
    orderBounds(Skyloftball::minTeamSize, Skyloftball::maxTeamSize, u"minteamsize", u"maxteamsize");
    orderBounds(Skyloftball::minScoreLimit, Skyloftball::maxScoreLimit, u"minscorelimit", u"maxscorelimit");
}

// Six different palette colours for the six colours, in the order col, col2, col3, col4,
// frisbeeCol, screenCol.
void sixRandomColours()
{
    std::array<int32_t, 6> drawn{};
    for (size_t i = 0; i < drawn.size(); ++i)
    {
        int32_t index = 0;
        do
        {
            index = zid::toInt(Skyloftball::random() * 18);
        } while (std::find(drawn.begin(), drawn.begin() + static_cast<ptrdiff_t>(i), index) !=
                 drawn.begin() + static_cast<ptrdiff_t>(i));
        drawn[i] = index;
    }
    Skyloftball::col = Skyloftball::makeColor(drawn[0]);
    Skyloftball::col2 = Skyloftball::makeColor(drawn[1]);
    Skyloftball::col3 = Skyloftball::makeColor(drawn[2]);
    Skyloftball::col4 = Skyloftball::makeColor(drawn[3]);
    Skyloftball::frisbeeCol = Skyloftball::makeColor(drawn[4]);
    Skyloftball::screenCol = Skyloftball::makeColor(drawn[5]);
}

// The profile holds no colours yet: the colours held (those of the signed-out menu), else six
// random ones, are saved and the six colour items counted at once.
void coloursNotSet(OnlineClient& client)
{
    if (isLoaded(u"color1"))
    {
        return;
    }
    if (!Skyloftball::col)
    {
        sixRandomColours();
    }
    client.updateColors();
    for (const std::u16string_view key : COLOUR_KEYS)
    {
        Skyloftball::loadedObjects.emplace_back(key);
    }
    zid::Zid::app->log(u"Load", u"Game has loaded all the colors.");
}

bool isLockedBody(std::u16string_view body)
{
    while (!body.empty() && (body.back() == u' ' || body.back() == u'\n' || body.back() == u'\r'))
    {
        body.remove_suffix(1);
    }
    return body == LOCKED_BODY;
}

} // namespace

// The reader of one profile item of one sign-in; `retried` once its request was sent again.
class ProfileItemReader : public ReplyListener
{
public:
    ProfileItemReader(OnlineClient& client_, size_t index_, uint64_t generation_, bool retried_)
        : ReplyListener(labelOf(index_)), client(client_), index(index_), generation(generation_),
          retried(retried_)
    {
    }

    static std::u16string labelOf(size_t index) { return std::u16string(ITEMS[index].key) + u" from set"; }

    void replied(int32_t status, std::u16string_view body) override
    {
        if (status != 200)
        {
            zid::Zid::app->postRunnable(
                [label_ = getLabel(), &client_ = client, generation_ = generation,
                 locked = isLockedBody(body)]
                {
                    removeLabel(label_);
                    if (isCurrent(generation_))
                    {
                        client_.profileRefused(generation_, locked);
                    }
                });
            return;
        }
        Value value = readValue(ITEMS[index].form, body);
        const bool firstColour = index == FIRST_COLOUR;
        if (!value.readable)
        {
            if (firstColour)
            {
                zid::Zid::app->log(u"Colors", u"Not set yet");
            }
            else
            {
                zid::Zid::app->log(u"getData", u"Failed: Unreadable value when getting " + getLabel() +
                                                   u": " + loggableBody(body));
            }
        }
        zid::Zid::app->postRunnable(
            [label_ = getLabel(), &client_ = client, index_ = index, generation_ = generation, firstColour,
             value = std::move(value)]
            {
                removeLabel(label_);
                if (!isCurrent(generation_))
                {
                    return;
                }
                if (!value.readable && firstColour)
                {
                    coloursNotSet(client_);
                    return;
                }
                store(index_, value.readable ? value : startValue(index_));
                if (firstColour)
                {
                    client_.requestProfileItems(FIRST_COLOUR + 1, LAST_ITEM, generation_);
                }
            });
    }

    void failed() override
    {
        zid::Zid::app->postRunnable(
            [label_ = getLabel(), &client_ = client, index_ = index, generation_ = generation,
             retried_ = retried]
            {
                removeLabel(label_);
                if (!isCurrent(generation_))
                {
                    return;
                }
                if (!retried_)
                {
                    client_.getData(ITEMS[index_].key,
                                    std::make_unique<ProfileItemReader>(client_, index_, generation_, true));
                    return;
                }
                store(index_, startValue(index_));
                if (index_ == FIRST_COLOUR)
                {
                    client_.requestProfileItems(FIRST_COLOUR + 1, LAST_ITEM, generation_);
                }
            });
    }

private:
    OnlineClient& client;
    size_t index;
    uint64_t generation;
    bool retried;
};

void OnlineClient::requestProfileItems(size_t first, size_t last, uint64_t generation)
{
    for (size_t index = first; index <= last; ++index)
    {
        getData(ITEMS[index].key, std::make_unique<ProfileItemReader>(*this, index, generation, false));
    }
}

void OnlineClient::readOnlineRecord(int64_t matchId)
{
    // Every way a match ends may ask (its result's copies, the own seat stored, the result
    // screen left): one read for it.
    if (matchId != 0 && matchId == recordReadFor)
    {
        return;
    }
    recordReadFor = matchId;
    if (Skyloftball::signedIn())
    {
        requestProfileItems(RECORD_WON, RECORD_LOST, Skyloftball::signInGeneration);
    }
}

void OnlineClient::profileRefused(uint64_t generation, bool locked)
{
    if (locked)
    {
        Skyloftball::lumcodeError = ACCOUNT_LOCKED;
        Skyloftball::signIn(std::u16string(Skyloftball::UNSET));
        return;
    }
    if (restarts.pending && restarts.pendingFor == generation)
    {
        // Another item of the same load was refused: one restart serves them all.
        return;
    }
    if (generation != restarts.restartedInto)
    {
        // A sign-in of the player's own, not a restart: its load has its own restarts.
        restarts.count = 0;
    }
    if (restarts.count >= MAX_PROFILE_RESTARTS)
    {
        Skyloftball::lumcodeError = PROFILE_UNAVAILABLE;
        Skyloftball::signIn(std::u16string(Skyloftball::UNSET));
        return;
    }
    restarts.pending = true;
    restarts.pendingFor = generation;
    restartProfileWhenDue(generation);
}

void OnlineClient::restartProfileWhenDue(uint64_t generation)
{
    if (!isCurrent(generation))
    {
        // The player signed in or out meanwhile.
        restarts.pending = false;
        return;
    }
    const auto now = std::chrono::steady_clock::now();
    if (restarts.count > 0 && now - restarts.last < PROFILE_RESTART_GAP)
    {
        // Looked at again on the next pass of the main loop.
        zid::Zid::app->postRunnable([this, generation] { restartProfileWhenDue(generation); });
        return;
    }
    restarts.pending = false;
    restarts.last = now;
    const int32_t made = restarts.count + 1;
    Skyloftball::signIn(currentCode());
    restarts.restartedInto = Skyloftball::signInGeneration;
    restarts.count = made;
}

void OnlineClient::set(bool flag)
{
    const int32_t scene = Skyloftball::scene;
    if (flag && scene != 1)
    {
        Skyloftball::teamSize = 2 + zid::toInt(Skyloftball::random() * 6);
        Skyloftball::scoreLimit = 1 + zid::toInt(Skyloftball::random() * 15);
        if (scene == 33)
        {
            Skyloftball::brackets = 2 + zid::toInt(Skyloftball::random() * 6);
            updateData(u"brackets", Skyloftball::brackets);
        }
        updateData(u"teamsize", Skyloftball::teamSize);
        updateData(u"scorelimit", Skyloftball::scoreLimit);
    }
    else if (scene == 1 && Skyloftball::loadedObjects.empty() && Skyloftball::signedIn())
    {
        // Once per sign-in: coming back to the menu while the load is under way sends nothing.
        const uint64_t generation = Skyloftball::signInGeneration;
        if (restarts.loadSent && restarts.loadSentFor == generation)
        {
            return;
        }
        restarts.loadSent = true;
        restarts.loadSentFor = generation;
        requestProfileItems(0, FIRST_COLOUR, generation);
        return;
    }
    else if (!flag)
    {
        Skyloftball::levelShifter = 1 + zid::toInt(Skyloftball::random() * 10);
        updateData(u"levelshifter", Skyloftball::levelShifter);
    }
    if (scene != 1)
    {
        sixRandomColours();
    }
}

} // namespace skyloftball
