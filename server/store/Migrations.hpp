#pragma once

// The schema and its numbered migrations. `schema_version` holds the version a store is at;
// opening applies the missing migrations in order, in one transaction, and refuses a store whose
// version is newer than this program's.

#include "store/SqlConnection.hpp"

namespace skyloftball::server
{

// The version the migrations of this program lead to.
int latestSchemaVersion();

// The version of the store behind the connection, 0 for an empty database.
int schemaVersion(SqlConnection& connection);

// Brings the store up to `target` (by default the latest). Throws StoreError when its version is
// newer than this program's, or when it needs migrating but `readOnly` is set.
void prepareSchema(SqlConnection& connection, bool readOnly, int target = 0);

} // namespace skyloftball::server
