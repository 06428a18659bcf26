/*
 * Sorts column and notification names into the groups the router may read or set, names outcomes
 * as text, and opens the store that the options choose. The name checks are exact lookups in fixed
 * lists and touch no store.
 */
#include "store/Store.hpp"

#include "store/MemoryStore.hpp"
#include "store/PostgresStore.hpp"
#include "store/SqliteStore.hpp"

#include <algorithm>

namespace skyloftball::server
{

namespace
{

// Keep the array size equal to the names listed: a larger one leaves empty entries, which would
// match an empty column name.
constexpr std::array<std::string_view, 8> NUMBER_COLUMNS = {"teamsize",      "scorelimit",   "brackets",
                                                            "levelshifter",  "maxteamsize",  "minteamsize",
                                                            "maxscorelimit", "minscorelimit"};
constexpr std::array<std::string_view, 6> COLOUR_COLUMNS = {"color1", "color2",       "color3",
                                                            "color4", "frisbeecolor", "fieldcolor"};
// Readable, but taken by neither setNumber() nor setColour(); send_notifications is also a
// notification kind, so it can be flipped.
constexpr std::array<std::string_view, 5> OTHER_READABLE = {"send_notifications", "picture", "hspl",
                                                            "onlinegameswon", "onlinegameslost"};

template <size_t N> bool contains(const std::array<std::string_view, N>& list, std::string_view word)
{
    return std::find(list.begin(), list.end(), word) != list.end();
}

} // namespace

// The default for stores whose queuesWrites() is false; one that returns true must override this.
void Store::queueWrite(QueuedWrite&)
{
    throw zid::StateError("This store does not queue writes");
}

const char* toString(Outcome outcome)
{
    switch (outcome)
    {
    case Outcome::Done:
        return "done";
    case Outcome::Unchanged:
        return "unchanged";
    case Outcome::Refused:
        return "refused";
    case Outcome::NotFound:
        return "not found";
    case Outcome::Ended:
        return "ended";
    }
    // Reached only by a value outside the enumerators, such as a bad cast.
    return "?";
}

bool isNumberColumn(std::string_view column)
{
    return contains(NUMBER_COLUMNS, column);
}

bool isColourColumn(std::string_view column)
{
    return contains(COLOUR_COLUMNS, column);
}

bool isReadableColumn(std::string_view column)
{
    return isNumberColumn(column) || isColourColumn(column) || contains(OTHER_READABLE, column);
}

bool isNotificationKind(std::string_view kind)
{
    return contains(NOTIFICATION_KINDS, kind);
}

std::unique_ptr<Store> openStore(const StoreOptions& options)
{
    switch (options.kind)
    {
    case StoreKind::Memory:
        return openMemoryStore();
    case StoreKind::Sqlite:
    {
        // The fields not set here stay false, so this opens an ordinary database file, neither in
        // memory nor scratch.
        SqliteOptions sqlite;
        sqlite.readOnly = options.readOnly;
        sqlite.maxPageCount = options.maxPageCount;
        return openSqliteStore(options.dataFolder / "store.sqlite3", sqlite);
    }
    case StoreKind::Postgresql:
        return openPostgresStore(options.conninfo, options.connections);
    }
    throw StoreError("Unknown store kind");
}

} // namespace skyloftball::server
