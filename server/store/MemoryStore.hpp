#pragma once

// The in-memory store, for the router's fuzz target and fast tests: a private in-memory SQLite
// database behind one connection, so it runs exactly the statements of the other stores.
// Transactions take turns on that connection; nothing outlives the store.

#include "store/Store.hpp"

#include <memory>

namespace skyloftball::server
{

std::unique_ptr<Store> openMemoryStore();

} // namespace skyloftball::server
