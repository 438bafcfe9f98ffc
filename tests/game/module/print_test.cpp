/*
 * Checks which print calls produce output and how a line is laid out. The sink and the load()
 * switch outlive a test, so SetUp() redirects the sink into lines and TearDown() puts both back
 * for the tests that follow.
 */
#include "game/module/print.h"

#include <gtest/gtest.h>

namespace velmora::game {
namespace {

class PrintTest : public ::testing::Test {
 protected:
  void SetUp() override {
    print::setSink([this](const std::string& line) { lines.push_back(line); });
  }
  void TearDown() override {
    print::load(false);
    print::setSink([](const std::string& line) { std::fprintf(stderr, "%s\n", line.c_str()); });
  }
  std::vector<std::string> lines;
};

TEST_F(PrintTest, a_release_build_writes_nothing) {
  print::load(false);
  VPRINT("anything", 1);
  VPRINT(Json{{"a", 1}});
  EXPECT_TRUE(lines.empty());
  print::notice("operators still see this");
  EXPECT_EQ(lines.size(), 1u);
}

TEST_F(PrintTest, a_line_is_the_location_and_nine_fields) {
  print::load(true);
  print::write("/src/game/module/network.cpp", 42, {"network error!!", 3, Json()});
  ASSERT_EQ(lines.size(), 1u);
  // Three fields are given and six stay empty, which makes nine tabs; a null prints as nil.
  EXPECT_EQ(lines[0], "network.cpp:42:\tnetwork error!!\t3\tnil\t\t\t\t\t\t");
}

TEST_F(PrintTest, a_table_is_dumped_with_nested_tables_indented) {
  print::load(true);
  print::write("a/b.cpp", 7, {Json{{"uid", "17"}, {"profile", {{"item", 3}}}}, "ignored"});
  // Keys come out in insertion order, and a table as the first field drops the field after it.
  EXPECT_EQ(lines, (std::vector<std::string>{"b.cpp:7:", "### uid: 17", "### profile", "### {", "###    item: 3",
                                             "### }"}));
}

}  // namespace
}  // namespace velmora::game
