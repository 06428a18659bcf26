#pragma once

// The PostgreSQL store (libpq): one connection per worker to the database a connection string
// names; front-ends may share the database (and then share secret.key too). Transactions run at
// READ COMMITTED; races are settled by conditional updates and, where a count must hold until an
// insert, by a row lock.

#include "store/SqlConnection.hpp"
#include "store/Store.hpp"

#include <memory>
#include <string>

namespace skyloftball::server
{

// One connection; throws StoreError when the server cannot be reached.
std::unique_ptr<SqlConnection> openPostgresConnection(const std::string& conninfo);

// The store in that database, created and migrated when needed, with at most `connections` open
// at once (0: one per running transaction; see StoreOptions::connections).
std::unique_ptr<Store> openPostgresStore(const std::string& conninfo, size_t connections = 0);

} // namespace skyloftball::server
