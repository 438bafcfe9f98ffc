#pragma once
/// \file
/// The three base folders (documents, temporary, resource) and the file operations the game
/// needs. Every write is atomic: the text goes to a temporary file beside the target, is flushed
/// to disk, and is renamed over the target, so a crash leaves either the old or the new document,
/// never a half-written one. Names are relative paths with "/" between folders; a name that is
/// absolute or climbs out of its base folder ("..") is refused.

#include <cstdint>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace velmora::engine {

enum class BaseDir { documents, temporary, resource };

/// Why a storage operation failed (`ok` when it did not).
enum class StorageError { ok, badName, readOnly, ioError, notFound };
std::string_view storageErrorName(StorageError e);

/// Steps of an atomic write, for fault injection in tests.
enum class WriteStep { openTemp, writeData, sync, rename };

class Storage {
 public:
  /// Roots default to "<cwd>/documents", "<cwd>/tmp", "<cwd>/resources"; set them before use.
  Storage();

  void setRoot(BaseDir base, std::filesystem::path root);
  const std::filesystem::path& root(BaseDir base) const;

  /// Full path of `name` inside `base`; nullopt for a name that is unsafe (absolute, "..", empty).
  std::optional<std::filesystem::path> pathFor(std::string_view name, BaseDir base = BaseDir::documents) const;

  /// The whole content, or nullopt when it cannot be read.
  std::optional<std::string> readText(std::string_view name, BaseDir base = BaseDir::documents) const;
  /// Atomically replaces the document. Folders on the path are not created (see makeDirectories).
  /// A document that already holds exactly these bytes is left alone (no write, no fsync).
  StorageError writeText(std::string_view name, std::string_view text, BaseDir base = BaseDir::documents);
  bool exists(std::string_view name, BaseDir base = BaseDir::documents) const;
  bool isDirectory(std::string_view name, BaseDir base = BaseDir::documents) const;
  /// Names of the entries of a folder ("" = the base folder itself), sorted; empty when missing.
  std::vector<std::string> list(std::string_view folder, BaseDir base = BaseDir::documents) const;
  /// Renames a document over another one (atomically, in one folder); the rename is made durable
  /// with the folder's next write. notFound when there is no `from`.
  StorageError rename(std::string_view from, std::string_view to, BaseDir base = BaseDir::documents);
  /// Removes a document (not a folder). notFound when there was none.
  StorageError remove(std::string_view name, BaseDir base = BaseDir::documents);
  /// Creates one folder (its parent must exist); an existing folder is fine.
  StorageError makeDirectory(std::string_view name, BaseDir base = BaseDir::documents);
  /// Creates every missing folder on the path.
  StorageError makeDirectories(std::string_view name, BaseDir base = BaseDir::documents);

  /// Removes what writes interrupted by a crash left behind in `folder` ("" = the base folder):
  /// the temp files of processes other than this one. Returns how many went.
  int sweepInterruptedWrites(std::string_view folder = "", BaseDir base = BaseDir::documents);

  /// Test hook: called before each step of an atomic write; returning false makes that step
  /// fail as if the process had died there (the target is left untouched).
  void setWriteFault(std::function<bool(WriteStep)> hook) { writeFault_ = std::move(hook); }

  /// Documents written, and writes left out because the document already held those bytes.
  std::uint64_t writes() const { return writes_; }
  std::uint64_t unchangedWrites() const { return unchangedWrites_; }

 private:
  void ensureRoot(BaseDir base) const;
  std::filesystem::path roots_[3];
  std::function<bool(WriteStep)> writeFault_{};
  std::uint64_t writes_ = 0;
  std::uint64_t unchangedWrites_ = 0;
};

/// Atomically writes bytes to an absolute path (temp file + fsync + rename). Shared by storage,
/// downloads and captures.
StorageError writeFileAtomic(const std::filesystem::path& target, std::string_view bytes,
                             const std::function<bool(WriteStep)>& fault = {});

}  // namespace velmora::engine
