// The pipeline that reads without a worker, on the shared PostgreSQL test cluster: answers in
// order for many statements at once, a failing statement that fails alone, and a connection the
// database ended that is opened again for the next statement.
#include "server/store/postgres_pipeline.h"
#include "tests/server/postgres_cluster.h"

#include <gtest/gtest.h>

#include <libpq-fe.h>

#include <future>
#include <string>
#include <vector>

namespace velmora::server::test {
namespace {

constexpr Statement kEcho{9001, "SELECT CAST($1 AS BIGINT) * 2"};
constexpr Statement kFails{9002, "SELECT 1 / CAST($1 AS INTEGER)"};
constexpr Statement kMyBackend{9003, "SELECT pg_backend_pid()"};

std::optional<Rows> runOne(PostgresPipeline &pipeline, const Statement &s, std::optional<std::string> param) {
  std::promise<std::optional<Rows>> answer;
  std::vector<std::optional<std::string>> params;
  if (param) params.push_back(std::move(param));
  pipeline.run(s, std::move(params), [&](std::optional<Rows> rows) { answer.set_value(std::move(rows)); });
  return answer.get_future().get();
}

TEST(PostgresPipeline, ManyStatementsAtOnceEachGetTheirOwnAnswer) {
  PostgresPipeline pipeline(sharedPostgresUrl(), 2);
  constexpr int kCount = 500;
  std::vector<std::promise<std::optional<Rows>>> answers(kCount);
  for (int i = 0; i < kCount; ++i) {
    pipeline.run(kEcho, {std::to_string(i)}, [&answers, i](std::optional<Rows> rows) { answers[i].set_value(std::move(rows)); });
  }
  for (int i = 0; i < kCount; ++i) {
    std::optional<Rows> rows = answers[i].get_future().get();
    ASSERT_TRUE(rows) << i;
    ASSERT_EQ(rows->size(), 1u);
    EXPECT_EQ(rows->at(0).integer(0), 2 * i);
  }
}

TEST(PostgresPipeline, AFailingStatementFailsAndTheNextOnesAreAnswered) {
  PostgresPipeline pipeline(sharedPostgresUrl(), 1);
  EXPECT_FALSE(runOne(pipeline, kFails, "0")) << "division by zero";
  std::optional<Rows> after = runOne(pipeline, kEcho, "21");
  ASSERT_TRUE(after);
  EXPECT_EQ(after->at(0).integer(0), 42);
}

TEST(PostgresPipeline, AConnectionTheDatabaseEndedIsOpenedAgain) {
  PostgresPipeline pipeline(sharedPostgresUrl(), 1);
  std::optional<Rows> pid = runOne(pipeline, kMyBackend, std::nullopt);
  ASSERT_TRUE(pid);
  PGconn *admin = PQconnectdb(sharedPostgresUrl().c_str());
  const std::string victim = pid->at(0).text(0);
  const char *values[] = {victim.c_str()};
  PQclear(PQexecParams(admin, "SELECT pg_terminate_backend(CAST($1 AS INTEGER))", 1, nullptr, values, nullptr, nullptr, 0));
  PQfinish(admin);
  // The first statement after it may still meet the dead connection (it fails, its caller takes
  // the long way); within a few the pipeline is on a new one.
  std::optional<Rows> again;
  for (int i = 0; i < 5 && !again; ++i) again = runOne(pipeline, kMyBackend, std::nullopt);
  ASSERT_TRUE(again);
  EXPECT_NE(again->at(0).text(0), victim);
}

}  // namespace
}  // namespace velmora::server::test
