#pragma once

// The kinds of store a typed suite runs over, each made fresh for one test: the memory store,
// SQLite in a temporary folder and PostgreSQL in a database of the throw-away cluster.

#include "server/store/PostgresCluster.hpp"
#include "server/store/TempFolder.hpp"
#include "store/Store.hpp"

#include <cstdlib>
#include <filesystem>
#include <memory>
#include <stdexcept>
#include <string>

#include <gtest/gtest.h>

namespace skyloftball::server::test
{

struct MemoryKind
{
    static StoreOptions options(const TempFolder&, std::string&)
    {
        StoreOptions o;
        o.kind = StoreKind::Memory;
        return o;
    }
};

struct SqliteKind
{
    static StoreOptions options(const TempFolder& folder, std::string&)
    {
        StoreOptions o;
        o.kind = StoreKind::Sqlite;
        o.dataFolder = folder.path();
        return o;
    }
};

struct PostgresKind
{
    // Empty `skip` with options to use; a reason in `skip` when PostgreSQL is not installed.
    static StoreOptions options(const TempFolder&, std::string& skip)
    {
        StoreOptions o;
        o.kind = StoreKind::Postgresql;
        PostgresCluster& cluster = PostgresCluster::shared();
        if (!cluster.binariesFound())
        {
            skip = cluster.reason();
            return o;
        }
        // Present but broken is a failure, not a reason to skip.
        if (!cluster.available())
        {
            throw std::runtime_error(cluster.reason());
        }
        o.conninfo = cluster.createDatabase();
        return o;
    }
};

// A fixture holding one fresh store of kind K; the test is skipped, with the reason, when K's
// server is not there.
template <class K> class StoreFixture : public ::testing::Test
{
protected:
    void SetUp() override
    {
        std::string skip;
        options = K::options(folder, skip);
        if (!skip.empty())
        {
            GTEST_SKIP() << skip;
        }
        store = openStore(options);
    }

    // A new account named `name` whose key is derived from the name.
    AccountId account(const std::string& name)
    {
        auto id = store->write([&](Transaction& t) { return t.addAccount(name, "key-" + name); });
        if (!id)
        {
            throw std::runtime_error("account name taken: " + name);
        }
        return *id;
    }

    TempFolder folder;
    StoreOptions options;
    std::unique_ptr<Store> store;
};

} // namespace skyloftball::server::test
