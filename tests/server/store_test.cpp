// The store below the HTTP layer, where the HTTP tests cannot reach: SQLite's group commit keeps the
// transactions of one batch apart, and the schema survives a restart at its version.
#include "server/store/group_commit.h"
#include "server/store/player_cache.h"
#include "server/store/sqlite_connection.h"
#include "server/store/store.h"
#include "tests/server/test_server.h"

#include <gtest/gtest.h>

#include <thread>

namespace velmora::server::test {
namespace {

constexpr Statement kInsert{900, "INSERT INTO t (v) VALUES ($1)"};
constexpr Statement kCount{901, "SELECT COUNT(*) FROM t"};

TEST(GroupCommit, AFailingTransactionRollsBackAloneInItsBatch) {
  ScratchDir scratch;
  SqliteDatabase db(scratch.path() + "/g.db");
  db.connect()->script("CREATE TABLE t (v INTEGER NOT NULL)");
  GroupCommit group(db.connect(), db.connect());
  std::vector<std::thread> threads;
  std::atomic<int> failures{0};
  for (int i = 0; i < 40; ++i) {
    threads.emplace_back([&, i] {
      try {
        group.run([&](Connection &c) {
          c.run(kInsert, {std::int64_t{i}});
          if (i % 4 == 0) throw StoreError("refused");
        });
      } catch (const StoreError &) {
        ++failures;
      }
    });
  }
  for (auto &t : threads) t.join();
  EXPECT_EQ(failures.load(), 10);
  EXPECT_EQ(db.connect()->run(kCount, {}).at(0).integer(0), 30);
}

// A copy read before a change must never be kept after it: the reader that lost the race keeps
// nothing, and the next read finds the database.
TEST(PlayerCache, ACopyReadBeforeAChangeIsNotKept) {
  PlayerCache cache(64);
  auto record = [](std::int64_t item) {
    PlayerRecord p;
    p.id = 7;
    p.item = item;
    return p;
  };
  PlayerRecord before = record(3);
  std::uint64_t seen = cache.changes(7);
  cache.forget(7);  // a use of an item commits meanwhile
  cache.keep(before, seen);
  EXPECT_FALSE(cache.find(7)) << "the stale copy was kept";

  seen = cache.changes(7);
  cache.keep(record(2), seen);
  ASSERT_TRUE(cache.find(7));
  EXPECT_EQ(cache.find(7)->item, 2);
  cache.forget(7);
  EXPECT_FALSE(cache.find(7));
}

TEST(PlayerCache, KeepsPlayersOnlyForSqlite) {
  ScratchDir scratch;
  auto store = Store::open("sqlite:" + scratch.path() + "/c.db", 2);
  std::int64_t id = store->createPlayer("hash", 3, {}, 100);
  EXPECT_FALSE(store->knownPlayer(id)) << "never read yet";
  ASSERT_TRUE(store->player(id, true));
  ASSERT_TRUE(store->knownPlayer(id));
  EXPECT_EQ(store->knownPlayer(id)->item, 3);
  store->grantOnce(id, "share", 1, 100);
  EXPECT_FALSE(store->knownPlayer(id)) << "a grant changes the player";
  EXPECT_TRUE(store->keepsPlayers());
}

TEST(StoreSchema, ReopeningKeepsTheDataAndRefusesANewerSchema) {
  ScratchDir scratch;
  const std::string url = "sqlite:" + scratch.path() + "/s.db";
  std::int64_t id;
  {
    auto store = Store::open(url, 2);
    id = store->createPlayer("hash", 3, {}, 1);
  }
  {
    auto store = Store::open(url, 2);
    ASSERT_TRUE(store->player(id));
    EXPECT_EQ(store->player(id)->item, 3);
  }
  SqliteDatabase(scratch.path() + "/s.db").connect()->script("UPDATE schema_version SET version = 99");
  EXPECT_THROW(Store::open(url, 2), StoreError);
}

}  // namespace
}  // namespace velmora::server::test
