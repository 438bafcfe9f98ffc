#include "velmora/engine/storage.h"

#include <fcntl.h>
#include <unistd.h>

#ifdef __EMSCRIPTEN__
#include <emscripten.h>
#endif

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <fstream>
#include <sstream>
#include <system_error>

namespace velmora::engine {
namespace fs = std::filesystem;

std::string_view storageErrorName(StorageError e) {
  switch (e) {
    case StorageError::ok: return "ok";
    case StorageError::badName: return "bad name";
    case StorageError::readOnly: return "read-only folder";
    case StorageError::ioError: return "i/o error";
    case StorageError::notFound: return "not found";
  }
  return "?";
}

namespace {

// The hook can make a chosen step fail, to try out the error paths; an empty hook allows every
// step.
bool allowed(const std::function<bool(WriteStep)>& fault, WriteStep step) { return !fault || fault(step); }

bool writeAll(int fd, std::string_view bytes) {
  while (!bytes.empty()) {
    // write() may take only part of the bytes, so the loop goes on with the rest. A signal that
    // interrupts it before any byte is written is no error, and the call is repeated.
    const ssize_t n = ::write(fd, bytes.data(), bytes.size());
    if (n < 0) {
      if (errno == EINTR) continue;
      return false;
    }
    bytes.remove_prefix(static_cast<std::size_t>(n));
  }
  return true;
}

void syncDirectory(const fs::path& dir) {
  // On POSIX systems a rename or removal is sure to outlast a power loss only when the directory
  // is synced too. Failure here is ignored, since the change itself is already made.
  const int fd = ::open(dir.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (fd >= 0) {
    ::fsync(fd);
    ::close(fd);
  }
#ifdef __EMSCRIPTEN__
  // In the browser the documents live in memory until the page copies them to IndexedDB.
  EM_ASM({ if (Module.velmoraPersist) Module.velmoraPersist(); });
#endif
}

// True when the file at `path` holds exactly `bytes` (a regular file of that size, read whole).
bool holds(const fs::path& path, std::string_view bytes) {
  std::error_code ec;
  if (!fs::is_regular_file(path, ec) || fs::file_size(path, ec) != bytes.size() || ec) return false;
  std::ifstream in(path, std::ios::binary);
  if (!in) return false;
  std::string current(bytes.size(), '\0');
  in.read(current.data(), static_cast<std::streamsize>(current.size()));
  return in.gcount() == static_cast<std::streamsize>(bytes.size()) && current == bytes;
}

}  // namespace

StorageError writeFileAtomic(const fs::path& target, std::string_view bytes, const std::function<bool(WriteStep)>& fault) {
  static std::atomic<unsigned> counter{0};
  // A bare file name has an empty parent path, which can't be opened as a directory, so "." takes
  // its place.
  const fs::path dir = target.parent_path().empty() ? fs::path(".") : target.parent_path();
  // The temp file sits beside the target so the rename never crosses file systems.
  fs::path temp = dir / ("." + target.filename().string() + ".tmp-" + std::to_string(::getpid()) + "-" +
                         std::to_string(counter.fetch_add(1)));
  // The process id and counter keep two writers of one target apart: "save.json" may use
  // ".save.json.tmp-812-0" and then ".save.json.tmp-812-1".
  if (!allowed(fault, WriteStep::openTemp)) return StorageError::ioError;
  const int fd = ::open(temp.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
  if (fd < 0) return StorageError::ioError;
  bool ok = allowed(fault, WriteStep::writeData) && writeAll(fd, bytes);
  // The data must reach the disk before the rename. In the other order a crash could leave the
  // target's name on an empty or partial file.
  ok = ok && allowed(fault, WriteStep::sync) && ::fsync(fd) == 0;
  // close() stands first in the expression so that it runs even after a failed step and the
  // descriptor is released. Its own error also counts, as some file systems report a failed write
  // only here.
  ok = (::close(fd) == 0) && ok;
  ok = ok && allowed(fault, WriteStep::rename) && ::rename(temp.c_str(), target.c_str()) == 0;
  // On failure the target still has its old content, and only the temp file is deleted.
  if (!ok) {
    std::error_code ec;
    fs::remove(temp, ec);
    return StorageError::ioError;
  }
  syncDirectory(dir);
  return StorageError::ok;
}

Storage::Storage() {
  std::error_code ec;
  const fs::path cwd = fs::current_path(ec);
  // The indexes must match the numeric BaseDir values, because root() and setRoot() use the cast
  // value as the index.
  roots_[0] = cwd / "documents";
  roots_[1] = cwd / "tmp";
  roots_[2] = cwd / "resources";
}

// A fresh install has no documents folder yet; the first write makes it.
void Storage::ensureRoot(BaseDir base) const {
  std::error_code ec;
  if (!fs::is_directory(root(base), ec)) fs::create_directories(root(base), ec);
}

void Storage::setRoot(BaseDir base, fs::path root) { roots_[static_cast<int>(base)] = std::move(root); }

const fs::path& Storage::root(BaseDir base) const { return roots_[static_cast<int>(base)]; }

std::optional<fs::path> Storage::pathFor(std::string_view name, BaseDir base) const {
  // System calls stop at a NUL, so the file opened would not be the one whose name was checked
  // here.
  if (name.find('\0') != std::string_view::npos) return std::nullopt;
  const fs::path rel(name);
  if (rel.is_absolute()) return std::nullopt;
  // Compared part by part: "a/../b" is refused, while "a..b" is an ordinary name.
  for (const auto& part : rel) {
    if (part == "..") return std::nullopt;
  }
  // An empty name means the root itself, which suits list(""); methods that need a file name
  // refuse it themselves.
  if (name.empty()) return root(base);
  return root(base) / rel;
}

std::optional<std::string> Storage::readText(std::string_view name, BaseDir base) const {
  const auto path = pathFor(name, base);
  if (!path || name.empty()) return std::nullopt;
  std::error_code ec;
  // A folder or a missing file gives nullopt, while an empty file gives an empty string, so
  // callers can tell them apart.
  if (!fs::is_regular_file(*path, ec)) return std::nullopt;
  std::ifstream in(*path, std::ios::binary);
  if (!in) return std::nullopt;
  std::ostringstream ss;
  ss << in.rdbuf();
  if (in.bad()) return std::nullopt;
  return std::move(ss).str();
}

StorageError Storage::writeText(std::string_view name, std::string_view text, BaseDir base) {
  if (base == BaseDir::resource) return StorageError::readOnly;
  const auto path = pathFor(name, base);
  if (!path || name.empty() || name.back() == '/') return StorageError::badName;
  if (holds(*path, text)) {
    ++unchangedWrites_;
    return StorageError::ok;
  }
  ensureRoot(base);
  const StorageError result = writeFileAtomic(*path, text, writeFault_);
  if (result == StorageError::ok) ++writes_;
  return result;
}

StorageError Storage::rename(std::string_view from, std::string_view to, BaseDir base) {
  if (base == BaseDir::resource) return StorageError::readOnly;
  const auto source = pathFor(from, base);
  const auto target = pathFor(to, base);
  if (!source || !target || from.empty() || to.empty()) return StorageError::badName;
  std::error_code ec;
  if (!fs::is_regular_file(*source, ec)) return StorageError::notFound;
  if (::rename(source->c_str(), target->c_str()) != 0) return StorageError::ioError;
  return StorageError::ok;
}

bool Storage::exists(std::string_view name, BaseDir base) const {
  const auto path = pathFor(name, base);
  std::error_code ec;
  return path && fs::exists(*path, ec);
}

bool Storage::isDirectory(std::string_view name, BaseDir base) const {
  const auto path = pathFor(name, base);
  std::error_code ec;
  return path && fs::is_directory(*path, ec);
}

std::vector<std::string> Storage::list(std::string_view folder, BaseDir base) const {
  std::vector<std::string> names;
  const auto path = pathFor(folder, base);
  std::error_code ec;
  if (!path || !fs::is_directory(*path, ec)) return names;
  for (const auto& entry : fs::directory_iterator(*path, ec)) {
    const std::string n = entry.path().filename().string();
    if (n.starts_with(".") && n.find(".tmp-") != std::string::npos) continue;  // writes in progress
    names.push_back(n);
  }
  // The directory iterator promises no order; sorting gives the same list on every system.
  std::sort(names.begin(), names.end());
  return names;
}

StorageError Storage::remove(std::string_view name, BaseDir base) {
  if (base == BaseDir::resource) return StorageError::readOnly;
  const auto path = pathFor(name, base);
  if (!path || name.empty()) return StorageError::badName;
  std::error_code ec;
  if (!fs::exists(*path, ec)) return StorageError::notFound;
  // Folders are refused even when empty, which fs::remove() would otherwise delete.
  if (fs::is_directory(*path, ec)) return StorageError::badName;
  if (!fs::remove(*path, ec)) return StorageError::ioError;
  syncDirectory(path->parent_path());
  return StorageError::ok;
}

int Storage::sweepInterruptedWrites(std::string_view folder, BaseDir base) {
  if (base == BaseDir::resource) return 0;
  const auto path = pathFor(folder, base);
  std::error_code ec;
  if (!path || !fs::is_directory(*path, ec)) return 0;
  // A temp file is named ".<target>.tmp-<pid>-<n>"; this process's own may be in flight.
  const std::string mine = ".tmp-" + std::to_string(::getpid()) + "-";
  int removed = 0;
  for (const auto& entry : fs::directory_iterator(*path, ec)) {
    const std::string n = entry.path().filename().string();
    // The dash that ends mine matters: process 12 must not take ".tmp-123-0" for its own. The temp
    // files of Platform::capture(), which end in ".tmp-capture", match as leftovers too.
    if (!n.starts_with(".") || n.find(".tmp-") == std::string::npos || n.find(mine) != std::string::npos) continue;
    if (entry.is_regular_file(ec) && fs::remove(entry.path(), ec)) ++removed;
  }
  return removed;
}

StorageError Storage::makeDirectory(std::string_view name, BaseDir base) {
  if (base == BaseDir::resource) return StorageError::readOnly;
  const auto path = pathFor(name, base);
  if (!path || name.empty()) return StorageError::badName;
  ensureRoot(base);
  std::error_code ec;
  // A folder that already exists is a success, so callers need not check first.
  if (fs::is_directory(*path, ec)) return StorageError::ok;
  // Makes the last level only; a missing parent gives ioError, where makeDirectories() would
  // create it.
  return fs::create_directory(*path, ec) ? StorageError::ok : StorageError::ioError;
}

StorageError Storage::makeDirectories(std::string_view name, BaseDir base) {
  if (base == BaseDir::resource) return StorageError::readOnly;
  const auto path = pathFor(name, base);
  if (!path) return StorageError::badName;
  std::error_code ec;
  fs::create_directories(*path, ec);
  // Judged by what is there afterwards, because create_directories() also returns false when the
  // folder already existed.
  return fs::is_directory(*path, ec) ? StorageError::ok : StorageError::ioError;
}

}  // namespace velmora::engine
