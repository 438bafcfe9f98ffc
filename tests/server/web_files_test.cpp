// The browser build's files: only names inside the folder, the right type for each, gzip only for
// browsers that take it, and a reload that revalidates.
#include "server/pages/web_files.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

namespace velmora::server {
namespace {

// Gives each test a fresh folder holding a page, a wasm file with a gzip twin, and a file in a
// subfolder, plus one file beside the folder. The twin's text is not real gzip data, so a body
// shows at once which of the two was served.
class WebFilesTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // The process id keeps test processes running at the same time out of each other's folders.
    root = std::filesystem::temp_directory_path() / ("velmora-web-files-" + std::to_string(::getpid()));
    std::filesystem::create_directories(root / "sub");
    write("index.html", "<!doctype html>page");
    write("velmora.wasm", "asm-plain");
    write("velmora.wasm.gz", "gzipped-wasm");
    write("sub/secret.txt", "no");
    std::ofstream(root.parent_path() / "outside.txt") << "no";
  }
  void TearDown() override { std::filesystem::remove_all(root); }
  // The temporary stream closes at the end of the statement, so the text is on disk before the
  // next step; an existing file is replaced.
  void write(const std::string& name, const std::string& text) { std::ofstream(root / name, std::ios::binary) << text; }
  std::filesystem::path root;
};

TEST_F(WebFilesTest, only_plain_names_inside_the_folder_are_served) {
  WebFiles files(root);
  // The empty name stands for the index page. The .gz file exists yet is not found under its own
  // name, and "%00" here is three literal characters, not a null byte.
  struct Case {
    std::string name;
    bool found;
  } cases[] = {
      {"", true},  {"index.html", true},      {"velmora.wasm", true},      {"velmora.wasm.gz", false},
      {"../outside.txt", false}, {"sub/secret.txt", false}, {"..", false}, {".hidden", false},
      {"missing.js", false},     {"index.html%00", false},  {"sub", false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(files.get(c.name, "", "").has_value(), c.found);
  }
  // A default-constructed object has no folder and finds nothing, not even the page.
  EXPECT_FALSE(WebFiles().get("index.html", "", ""));
}

TEST_F(WebFilesTest, gzip_goes_only_to_browsers_that_accept_it) {
  WebFiles files(root);
  // "gzip;q=0" names gzip but refuses it, so looking for the word alone would fail this case;
  // "gzip;q=0.8" still accepts it.
  struct Case {
    std::string acceptEncoding;
    std::string body;
  } cases[] = {
      {"gzip, deflate, br", "gzipped-wasm"}, {"br;q=1.0, gzip;q=0.8", "gzipped-wasm"},
      {"gzip;q=0", "asm-plain"}, {"deflate", "asm-plain"},
      {"", "asm-plain"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.acceptEncoding);
    auto file = files.get("velmora.wasm", c.acceptEncoding, "");
    ASSERT_TRUE(file);
    EXPECT_EQ(file->body, c.body);
    EXPECT_EQ(file->contentType, "application/wasm");
    // Checked in both directions: the gzip body must carry the header, and the plain body must
    // not, or a browser would try to unpack plain bytes.
    const bool coded = std::any_of(file->headers.begin(), file->headers.end(),
                                   [](const auto& h) { return h.first == "Content-Encoding" && h.second == "gzip"; });
    EXPECT_EQ(coded, c.body == "gzipped-wasm");
  }
  // No precompressed copy: the plain page, whatever the browser accepts.
  auto page = files.get("", "gzip", "");
  ASSERT_TRUE(page);
  EXPECT_EQ(page->contentType, "text/html; charset=utf-8");
  EXPECT_EQ(page->body, "<!doctype html>page");
}

TEST_F(WebFilesTest, a_current_copy_revalidates_with_304_and_a_changed_file_does_not) {
  WebFiles files(root);
  auto first = files.get("velmora.wasm", "gzip", "");
  ASSERT_TRUE(first);
  std::string tag;
  for (const auto& [name, value] : first->headers) {
    if (name == "ETag") tag = value;
  }
  ASSERT_FALSE(tag.empty());
  // Sending the tag back with the same accepted encoding selects the same copy, so the answer is
  // 304 with no body.
  auto again = files.get("velmora.wasm", "gzip", tag);
  ASSERT_TRUE(again);
  EXPECT_EQ(again->status, 304);
  EXPECT_TRUE(again->body.empty());
  // The plain copy has a tag of its own.
  EXPECT_EQ(files.get("velmora.wasm", "", tag)->status, 200);
  // The same WebFiles object has to notice the rewrite. The text grows from 12 to 23 bytes, so the
  // size differs even if both writes share a timestamp.
  write("velmora.wasm.gz", "a new build of the game");
  EXPECT_EQ(files.get("velmora.wasm", "gzip", tag)->status, 200);
}

TEST_F(WebFilesTest, links_out_of_the_folder_are_not_followed_even_when_made_after_start) {
  WebFiles files(root);
  ASSERT_TRUE(files.get("index.html", "", ""));
  // Made while the server runs: a link in place of the page, links to files elsewhere, and a
  // precompressed copy that is a link (the plain file is served instead).
  std::filesystem::remove(root / "index.html");
  std::filesystem::create_symlink("/etc/passwd", root / "index.html");
  std::filesystem::create_symlink("/etc/passwd", root / "passwd.txt");
  std::filesystem::create_symlink(root.parent_path() / "outside.txt", root / "outside.txt");
  std::filesystem::create_symlink(root / "sub", root / "folder.js");
  write("game.js", "plain-js");
  std::filesystem::create_symlink("/etc/passwd", root / "game.js.gz");
  for (const char* name : {"", "index.html", "passwd.txt", "outside.txt", "folder.js"}) {
    SCOPED_TRACE(name);
    EXPECT_FALSE(files.get(name, "gzip", "")) << "a link is not served";
  }
  auto js = files.get("game.js", "gzip", "");
  ASSERT_TRUE(js);
  EXPECT_EQ(js->body, "plain-js");
}

}  // namespace
}  // namespace velmora::server
