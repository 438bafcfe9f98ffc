// The SQLite log under a steady write load with readers beside it: it stays bounded (the writer
// rewinds it once it passes its restart size) and every committed write is still there after a
// reopen. Bounded by count, not time.
#include "server/store/store.h"
#include "tests/server/test_server.h"

#include <gtest/gtest.h>

#include <atomic>
#include <filesystem>
#include <thread>
#include <vector>

namespace velmora::server::test {
namespace {

TEST(WalBound, ASteadyWriteLoadWithReadersKeepsTheLogBoundedAndDurable) {
  ScratchDir scratch;
  const std::string file = scratch.path() + "/wal.db";
  constexpr int kWriters = 8;
  constexpr int kWritesEach = 400;
  constexpr std::int64_t kRestartBytes = 1 << 20;
  std::vector<std::vector<std::int64_t>> ids(kWriters);
  std::uintmax_t peak = 0;
  std::int64_t restarts = 0;
  {
    auto store = Store::open("sqlite:" + file, 16);
    store->setWalRestartBytes(kRestartBytes);
    std::atomic<bool> writing{true};
    std::atomic<std::int64_t> lastId{0};
    std::vector<std::thread> threads;
    for (int w = 0; w < kWriters; ++w) {
      threads.emplace_back([&, w] {
        for (int i = 0; i < kWritesEach; ++i) {
          const std::int64_t id = store->createPlayer("hash", 3, DeviceFields{}, 1000 + i);
          store->grantOnce(id, "share", 1, 1000 + i);
          ids[w].push_back(id);
          lastId = id;
        }
      });
    }
    // Readers that never stop while the writers run keep a snapshot of the log open at all times.
    std::vector<std::thread> readers;
    for (int r = 0; r < 4; ++r) {
      readers.emplace_back([&] {
        while (writing) store->grantedTotal(std::max<std::int64_t>(1, lastId.load()));
      });
    }
    std::thread sampler([&] {
      while (writing) {
        std::error_code ec;
        const std::uintmax_t size = std::filesystem::file_size(file + "-wal", ec);
        if (!ec) peak = std::max(peak, size);
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
      }
    });
    for (auto &t : threads) t.join();
    writing = false;
    for (auto &t : readers) t.join();
    sampler.join();
    restarts = store->walRestarts();
  }
  EXPECT_GT(restarts, 0);
  // The restart size, plus what arrives between two checks of the checkpoint thread.
  EXPECT_LE(peak, std::uintmax_t{8} << 20) << "peak WAL " << peak << " bytes";
  auto reopened = Store::open("sqlite:" + file, 2);
  for (const auto &list : ids) {
    ASSERT_EQ(list.size(), static_cast<std::size_t>(kWritesEach));
    for (std::int64_t id : list) ASSERT_EQ(reopened->grantedTotal(id), 4) << "player " << id;
  }
}

}  // namespace
}  // namespace velmora::server::test
