#pragma once

// The deployment's one match half: a lock in its store that the match half holds while it runs,
// so that a second one over the same store is refused at start. Two would each run the notice
// sweep, whose tournament expiry must have one caller, and split the games' sessions.
//
// PostgreSQL: a session advisory lock on a connection of its own, released when the connection
// ends (the process ending or the server dropping it). SQLite: an exclusive flock on
// <dataFolder>/match-half.lock, released when the process ends however it ends. The memory store
// lives in one process and needs none.
//
// Threads: make and destroy it on one thread; it does nothing in between.

#include "store/Store.hpp"

#include <memory>

namespace skyloftball::server
{

class MatchHalfLock
{
public:
    virtual ~MatchHalfLock() = default;

    // The lock of the store `options` names; nullptr when another process holds it. Throws
    // StoreError when the store cannot be reached or the lock file cannot be opened.
    static std::unique_ptr<MatchHalfLock> take(const StoreOptions& options);

protected:
    MatchHalfLock() = default;
};

} // namespace skyloftball::server
