#include <gtest/gtest.h>

#include <unistd.h>

#include <fstream>

#include "temp_dir.h"
#include "velmora/engine/storage.h"

namespace velmora::engine {
namespace {

class StorageTest : public ::testing::Test {
 protected:
  TempDir tmp;
  Storage s;
  void SetUp() override {
    s.setRoot(BaseDir::documents, tmp.path() / "documents");
    s.setRoot(BaseDir::temporary, tmp.path() / "tmp");
    s.setRoot(BaseDir::resource, tmp.path() / "resources");
  }
};

TEST_F(StorageTest, write_then_read_back_in_each_writable_folder) {
  EXPECT_EQ(s.writeText("playerInfo.txt", "{\"a\":1}"), StorageError::ok);
  EXPECT_EQ(s.readText("playerInfo.txt"), "{\"a\":1}");
  // The length is given because the data begins with a zero byte, which would otherwise end the
  // string at once.
  EXPECT_EQ(s.writeText("cache.png", std::string("\0\x01", 2), BaseDir::temporary), StorageError::ok);
  EXPECT_EQ(s.readText("cache.png", BaseDir::temporary)->size(), 2u);
  EXPECT_FALSE(s.readText("cache.png"));  // folders are apart
  EXPECT_EQ(s.writeText("x.txt", "1", BaseDir::resource), StorageError::readOnly);
}

TEST_F(StorageTest, a_write_interrupted_before_rename_leaves_the_old_document) {
  ASSERT_EQ(s.writeText("doll_data.txt", "old"), StorageError::ok);
  for (WriteStep failAt : {WriteStep::openTemp, WriteStep::writeData, WriteStep::sync, WriteStep::rename}) {
    // The hook is asked at each step, and answering false makes that step fail. Whichever step
    // breaks, the old text must survive and the temp file must be gone.
    s.setWriteFault([failAt](WriteStep step) { return step != failAt; });
    EXPECT_EQ(s.writeText("doll_data.txt", "new and longer"), StorageError::ioError);
    EXPECT_EQ(s.readText("doll_data.txt"), "old");
    EXPECT_EQ(s.list(""), (std::vector<std::string>{"doll_data.txt"})) << "no temp file is left behind";
  }
  s.setWriteFault({});
  EXPECT_EQ(s.writeText("doll_data.txt", "new"), StorageError::ok);
  EXPECT_EQ(s.readText("doll_data.txt"), "new");
}

TEST_F(StorageTest, a_document_that_already_holds_the_bytes_is_not_written_again) {
  ASSERT_EQ(s.writeText("charge_data.txt", "{\"num\":3}"), StorageError::ok);
  const auto stamp = std::filesystem::last_write_time(tmp.path() / "documents" / "charge_data.txt");
  // Any write now would fail: one that is left out cannot.
  s.setWriteFault([](WriteStep) { return false; });
  EXPECT_EQ(s.writeText("charge_data.txt", "{\"num\":3}"), StorageError::ok);
  EXPECT_EQ(s.unchangedWrites(), 1u);
  EXPECT_EQ(std::filesystem::last_write_time(tmp.path() / "documents" / "charge_data.txt"), stamp);
  struct Case {
    const char* what;
    std::string bytes;
  };
  for (const Case& c : {Case{"same size, other bytes", "{\"num\":4}"}, Case{"longer", "{\"num\":30}"},
                        Case{"a prefix", "{\"num\""}, Case{"empty", ""}}) {
    EXPECT_EQ(s.writeText("charge_data.txt", c.bytes), StorageError::ioError) << c.what << ": written, so it fails";
  }
  s.setWriteFault({});
  EXPECT_EQ(s.writeText("charge_data.txt", "{\"num\":4}"), StorageError::ok);
  EXPECT_EQ(s.readText("charge_data.txt"), "{\"num\":4}");
  EXPECT_EQ(s.writes(), 2u);
  // Changed on disk behind the game's back: the file is what counts.
  { std::ofstream(tmp.path() / "documents" / "charge_data.txt", std::ios::binary) << "{\"num\":5}"; }
  EXPECT_EQ(s.writeText("charge_data.txt", "{\"num\":4}"), StorageError::ok);
  EXPECT_EQ(s.readText("charge_data.txt"), "{\"num\":4}");
  EXPECT_EQ(s.writes(), 3u);
}

TEST_F(StorageTest, a_rename_replaces_the_target_and_refuses_what_it_cannot_do) {
  ASSERT_EQ(s.writeText("doll_data.txt", "new"), StorageError::ok);
  ASSERT_EQ(s.writeText("doll_data.txt.prev", "old"), StorageError::ok);
  EXPECT_EQ(s.rename("doll_data.txt", "doll_data.txt.prev"), StorageError::ok);
  EXPECT_EQ(s.readText("doll_data.txt.prev"), "new");
  EXPECT_FALSE(s.exists("doll_data.txt"));
  EXPECT_EQ(s.rename("doll_data.txt", "x.txt"), StorageError::notFound);
  EXPECT_EQ(s.rename("doll_data.txt.prev", "../x.txt"), StorageError::badName);
  EXPECT_EQ(s.rename("a.txt", "b.txt", BaseDir::resource), StorageError::readOnly);
}

TEST_F(StorageTest, a_crash_s_half_made_copies_are_swept_and_nothing_else) {
  ASSERT_EQ(s.writeText("playerInfo.txt", "{}"), StorageError::ok);
  const auto docs = tmp.path() / "documents";
  // Left by a process that died mid-write (pid 1 is never this test), and one of this process.
  std::ofstream(docs / ".playerInfo.txt.tmp-1-0") << "{\"lev";
  // Same name pattern as above: a dot, the document's name, ".tmp-", the process id and a number.
  // The id is what sets a dead process's remains apart from a write still running here.
  const std::string own = ".doll_data.txt.tmp-" + std::to_string(::getpid()) + "-9";
  std::ofstream(docs / own) << "[";
  std::ofstream(docs / ".hidden") << "x";
  // The result is the number of files removed: one of the three planted above.
  EXPECT_EQ(s.sweepInterruptedWrites(), 1);
  EXPECT_FALSE(std::filesystem::exists(docs / ".playerInfo.txt.tmp-1-0"));
  EXPECT_TRUE(std::filesystem::exists(docs / own)) << "a write of this process may be in flight";
  EXPECT_TRUE(std::filesystem::exists(docs / ".hidden"));
  EXPECT_EQ(s.readText("playerInfo.txt"), "{}");
}

TEST_F(StorageTest, folders_are_listed_made_and_documents_removed) {
  EXPECT_EQ(s.writeText("deal/t1", "x"), StorageError::ioError);  // the folder must exist first
  EXPECT_FALSE(s.isDirectory("deal"));
  EXPECT_EQ(s.makeDirectory("deal"), StorageError::ok);
  // Making a folder that already exists counts as success, so callers need not check first.
  EXPECT_EQ(s.makeDirectory("deal"), StorageError::ok);
  EXPECT_EQ(s.writeText("deal/t2", "x"), StorageError::ok);
  EXPECT_EQ(s.writeText("deal/t1", "y"), StorageError::ok);
  // t2 was written before t1, so the expected order is by name and not by creation.
  EXPECT_EQ(s.list("deal"), (std::vector<std::string>{"t1", "t2"}));
  EXPECT_EQ(s.remove("deal/t1"), StorageError::ok);
  EXPECT_EQ(s.remove("deal/t1"), StorageError::notFound);
  EXPECT_EQ(s.remove("deal"), StorageError::badName);  // not a document
  EXPECT_EQ(s.makeDirectories("a/b/c"), StorageError::ok);
  EXPECT_TRUE(s.isDirectory("a/b/c"));
  EXPECT_TRUE(s.list("missing").empty());
}

TEST_F(StorageTest, names_that_leave_the_folder_are_refused) {
  for (const char* bad : {"../escape.txt", "/etc/passwd", "deal/../../x", ""}) {
    EXPECT_EQ(s.writeText(bad, "x"), StorageError::badName) << bad;
    EXPECT_FALSE(s.readText(bad)) << bad;
    EXPECT_FALSE(s.pathFor(bad) && std::string(bad).size() > 0) << bad;
  }
  // "../escape.txt" taken from the documents folder would land exactly here, so this proves that
  // the refused write left nothing on disk.
  EXPECT_FALSE(std::filesystem::exists(tmp.path() / "escape.txt"));
}

}  // namespace
}  // namespace velmora::engine
