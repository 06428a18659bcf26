/*
 * Turns parsed JSON into plain snapshot and result structs, refusing the whole datagram at the
 * first member that breaks a rule. Both readers look each key up with member(), pass the node to a
 * small typed reader that writes its output only on success, and then apply any range rule to the
 * value just written. Fields are therefore filled in order, and a caller may use the struct only
 * when the returned text is empty. The fault texts are literals, so the returned views outlive the
 * call.
 */
#include "game/link/SnapshotCheck.hpp"

#include "utils/JsonValue.hpp"

#include <cmath>
#include <limits>

namespace skyloftball::link
{

namespace
{

using zid::JsonValue;

// Takes integer and floating-point nodes alike; precision beyond a float is lost, so 16777217 is
// read as 16777216.
bool readNumber(const JsonValue& value, float& out) noexcept
{
    if (!value.isNumber())
    {
        return false;
    }
    // Both number forms convert without throwing.
    const double d = value.isLong() ? static_cast<double>(value.asLong()) : value.asDouble();
    // The range is tested before the cast because converting a double beyond the float range is
    // undefined: 1e39 is finite as a double but far above the float maximum of about 3.4e38.
    if (!std::isfinite(d) || std::fabs(d) > static_cast<double>(std::numeric_limits<float>::max()))
    {
        return false;
    }
    out = static_cast<float>(d);
    return true;
}

bool readInt(const JsonValue& value, int32_t& out) noexcept
{
    if (!value.isLong())
    {
        return false;
    }
    const int64_t v = value.asLong();
    // Without this test 2147483648 would be narrowed to a different number and could then pass an
    // index check.
    if (v < std::numeric_limits<int32_t>::min() || v > std::numeric_limits<int32_t>::max())
    {
        return false;
    }
    out = static_cast<int32_t>(v);
    return true;
}

// The first `count` elements of an array, each read by `read`; false when the array is shorter
// (or exactly `count` long, when `exact`) or an element does not read.
template <typename T, typename Read>
bool readArray(const JsonValue* array, int32_t count, bool exact, T* out, Read read) noexcept
{
    // The null test lets callers pass the result of member() straight in, so a missing key fails
    // like a wrong type. `out` must have room for `count` values.
    if (array == nullptr || !array->isArray() || array->size < count || (exact && array->size != count))
    {
        return false;
    }
    const JsonValue* element = array->child;
    for (int32_t i = 0; i < count; ++i, element = element->next)
    {
        // Elements are linked siblings, so the walk tests each link as well as the stated size.
        // Values read before a failing element stay in `out`.
        if (element == nullptr || !read(*element, out[i]))
        {
            return false;
        }
    }
    return true;
}

bool readString(const JsonValue& value, std::u16string_view& out) noexcept
{
    if (!value.isString())
    {
        return false;
    }
    out = value.stringView();
    return true;
}

// An empty array passes, since no element fails the test; a missing key or another type does not.
template <typename Test> bool everyElement(const JsonValue* array, Test test) noexcept
{
    if (array == nullptr || !array->isArray())
    {
        return false;
    }
    for (const JsonValue* element = array->child; element != nullptr; element = element->next)
    {
        if (!test(*element))
        {
            return false;
        }
    }
    return true;
}

} // namespace

const JsonValue* SnapshotCheck::member(const JsonValue& object, std::u16string_view name) noexcept
{
    for (const JsonValue* child = object.child; child != nullptr; child = child->next)
    {
        // The name pointer is tested first because a node may carry none. The search is linear and
        // looks at direct children only.
        if (child->name_ && *child->name_ == name)
        {
            return child;
        }
    }
    return nullptr;
}

std::u16string_view SnapshotCheck::readSnapshot(const JsonValue& json, int32_t teamSize,
                                                Snapshot& out) noexcept
{
    if (!json.isObject())
    {
        return u"not an object";
    }
    // Must come before any array is read: `positions` has room for 28 floats, exactly 7 a side,
    // while 8 a side would write 32.
    if (teamSize < MIN_TEAM_SIZE || teamSize > MAX_TEAM_SIZE)
    {
        return u"no online match of 2 to 7 a side is set";
    }
    // For 2 a side this is 4, so member indexes run from 0 to 3 and 8 position numbers are needed;
    // a longer positions array passes and its extra numbers are ignored.
    const int32_t members = 2 * teamSize;
    out.teamSize = teamSize;

    const JsonValue* matchId = member(json, u"match_id");
    if (matchId == nullptr || !matchId->isLong())
    {
        return u"\"match_id\" is not an integer";
    }
    // The id is only read here, not compared with the match being played.
    out.matchId = matchId->asLong();
    if (!readArray(member(json, u"positions"), 2 * members, false, out.positions.data(), readNumber))
    {
        return u"\"positions\" does not hold 4n numbers";
    }
    if (!readArray(member(json, u"frisbee"), 2, true, out.frisbee.data(), readNumber))
    {
        return u"\"frisbee\" is not two numbers";
    }
    // readArray() stands first so that the range tests look at indexes just read, never at values
    // left in `out`.
    if (!readArray(member(json, u"humans"), 2, true, out.humans.data(), readInt) || out.humans[0] < 0 ||
        out.humans[0] >= members || out.humans[1] < 0 || out.humans[1] >= members)
    {
        return u"\"humans\" is not two member indexes";
    }
    const JsonValue* holder = member(json, u"holder");
    // There is no lower bound: with 4 members 3 passes and 4 fails, but -1 and -5 both pass, so
    // code using the index should test for below 0, not for -1 alone.
    if (holder == nullptr || !readInt(*holder, out.holder) || out.holder >= members)
    {
        return u"\"holder\" is not an index below 2n";
    }
    const JsonValue* chosen = member(json, u"chosen");
    if (chosen == nullptr || !readInt(*chosen, out.chosen) || out.chosen >= members)
    {
        return u"\"chosen\" is not an index below 2n";
    }
    if (!readArray(member(json, u"scores"), 2, true, out.scores.data(), readInt))
    {
        return u"\"scores\" is not two integers";
    }
    const JsonValue* stall = member(json, u"stall");
    if (stall == nullptr || !readInt(*stall, out.stall))
    {
        return u"\"stall\" is not an integer";
    }
    const JsonValue* randDir = member(json, u"randDir");
    if (randDir == nullptr || !readInt(*randDir, out.randDir) || out.randDir < -1 || out.randDir > 7)
    {
        return u"\"randDir\" is not -1 to 7";
    }
    const JsonValue* direction = member(json, u"direction");
    if (direction == nullptr || !readString(*direction, out.direction))
    {
        return u"\"direction\" is not a string";
    }
    if (!readArray(member(json, u"stallDirs"), 2, true, out.stallDirs.data(), readString))
    {
        return u"\"stallDirs\" is not two strings";
    }
    // Stored before it is checked, so after a failure here the pointer may be null or name
    // something other than an array.
    out.successful = member(json, u"successful");
    if (!everyElement(out.successful,
                      [](const JsonValue& v)
                      {
                          // The number is read only to prove that it fits 32 bits; users of the
                          // array read the elements again from the document.
                          int32_t ignored = 0;
                          return readInt(v, ignored);
                      }))
    {
        return u"\"successful\" is not an array of integers";
    }
    const JsonValue* canMove = member(json, u"humansCanMove");
    if (canMove == nullptr || !canMove->isBoolean())
    {
        return u"\"humansCanMove\" is not a boolean";
    }
    out.humansCanMove = canMove->asBoolean();
    out.events = member(json, u"events");
    if (!everyElement(out.events, [](const JsonValue& v) { return v.isString(); }))
    {
        return u"\"events\" is not an array of strings";
    }
    return {};
}

std::u16string_view SnapshotCheck::readResult(const JsonValue& json, Result& out) noexcept
{
    if (!json.isObject())
    {
        return u"not an object";
    }
    const JsonValue* matchId = member(json, u"match_id");
    if (matchId == nullptr || !matchId->isLong())
    {
        return u"\"match_id\" is not an integer";
    }
    out.matchId = matchId->asLong();
    const JsonValue* winning = member(json, u"winningTeam");
    // The 0 that a fresh Result holds is not a valid team, so a draw cannot be expressed.
    if (winning == nullptr || !readInt(*winning, out.winningTeam) ||
        (out.winningTeam != 1 && out.winningTeam != 2))
    {
        return u"\"winningTeam\" is not 1 or 2";
    }
    if (!readArray(member(json, u"scores"), 2, true, out.scores.data(), readInt))
    {
        return u"\"scores\" is not two integers";
    }
    const JsonValue* reason = member(json, u"reason");
    if (reason == nullptr || !readString(*reason, out.reason))
    {
        return u"\"reason\" is not a string";
    }
    return {};
}

} // namespace skyloftball::link
