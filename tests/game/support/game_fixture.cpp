/*
 * Carries what the game tests share: a headless platform with its own directories for each test,
 * tiny pictures, an event recorder, a scripted HTTP server, and wrappers that run the real server
 * and a driver program as child processes. GameTest installs its platform globally in SetUp and
 * withdraws it in TearDown, so tests do not see each other's state. The servers listen on a
 * loopback port chosen by the system, which lets several run side by side. Each wrapper's
 * destructor stops or waits for what its constructor started.
 */
#include "support/game_fixture.h"

#include "game/main.h"
#include "game/module/game_config.h"
#include "game/module/main_config.h"
#include "game/module/package.h"
#include "game/module/platform.h"

#include <velmora/engine/fatal.h>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <signal.h>
#include <sys/socket.h>
#include <fcntl.h>
#include <sys/prctl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cctype>
#include <chrono>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <thread>

namespace velmora::game::testing {

TempDir::TempDir() {
  std::string pattern = (std::filesystem::temp_directory_path() / "velmora-game-XXXXXX").string();
  // mkdtemp replaces the X's in place, so it needs the string's own writable buffer.
  char* made = mkdtemp(pattern.data());
  if (made == nullptr) throw std::runtime_error("mkdtemp failed");
  path_ = made;
}

TempDir::~TempDir() {
  // With an error code the removal reports failure quietly. An exception leaving a destructor
  // would end the process.
  std::error_code ignored;
  std::filesystem::remove_all(path_, ignored);
}

namespace {
// Turns a fatal error into an exception, so that a test can expect it and carry on.
void throwingFatal(std::string_view message) { throw FatalError(std::string(message)); }
}  // namespace

void GameTest::SetUp() {
  // Installed first, so that a fatal error during the rest of the set-up is thrown too.
  engine::setFatalHandler(throwingFatal);
  headless_ = std::make_unique<engine::Headless>();
  std::filesystem::create_directories(documents());
  std::filesystem::create_directories(temporary());
  std::filesystem::create_directories(resources());
  engine::Storage& storage = platform().storage();
  storage.setRoot(engine::BaseDir::documents, documents());
  storage.setRoot(engine::BaseDir::temporary, temporary());
  storage.setRoot(engine::BaseDir::resource, resources());
  // The storage roots are in place before the game gets to see the platform. The configuration is
  // then reset, so a value changed by an earlier test, such as urlBase, does not carry over.
  setPlatform(&platform());
  resetMainConfig();
  resetGameConfig();
}

void GameTest::TearDown() {
  package::unloadAll();
  // The global pointer is cleared before the platform behind it is destroyed, so it is not left
  // dangling.
  setPlatform(nullptr);
  headless_.reset();
  resetMainConfig();
  resetGameConfig();
  engine::setFatalHandler(nullptr);
}

void GameTest::addPicture(const std::string& name, int w, int h) { writePicture(resources() / name, w, h); }

void writePicture(const std::filesystem::path& file, int w, int h) {
  // The smallest PNG the engine sizes by its IHDR chunk.
  std::string png("\x89PNG\r\n\x1a\n", 8);
  // PNG stores its integers with the highest byte first: 600 becomes 00 00 02 58.
  auto be32 = [](std::uint32_t v) {
    std::string out(4, '\0');
    for (int i = 0; i < 4; ++i) out[static_cast<std::size_t>(i)] = static_cast<char>((v >> (24 - 8 * i)) & 0xff);
    return out;
  };
  // The length 13 covers the width, the height and the five bytes on the next line: 4 + 4 + 5. No
  // image data chunk follows, so the picture has a size but no pixels.
  png += be32(13) + "IHDR" + be32(static_cast<std::uint32_t>(w)) + be32(static_cast<std::uint32_t>(h));
  png += std::string("\x08\x06\x00\x00\x00", 5) + be32(0);
  png += be32(0) + "IEND" + be32(0xae426082);
  std::filesystem::create_directories(file.parent_path());
  std::ofstream(file, std::ios::binary) << png;
}

// A missing file gives an empty string, just as an empty one does. hasDocument tells the two
// apart.
std::string GameTest::document(const std::string& name) const {
  std::ifstream in(documents() / name, std::ios::binary);
  std::stringstream text;
  text << in.rdbuf();
  return text.str();
}

bool GameTest::hasDocument(const std::string& name) const { return std::filesystem::exists(documents() / name); }

// ASSERT_TRUE returns from this helper alone, so the calling test runs on after a failure here.
void GameTest::settle() { ASSERT_TRUE(headless().settleNetwork(10000)); }

// Events are copied as they arrive and can be inspected later. The recorder keeps a reference, so
// the observed object has to outlive it.
EventRecorder::EventRecorder(EventObject& object)
    : object_(object), listener_(makeListener([this](const Event& event) { events_.push_back(event); })) {
  object_.addEventListener(listener_);
}

// The listener captures `this`, so it must be gone before the recorder is.
EventRecorder::~EventRecorder() { object_.removeEventListener(listener_); }

std::vector<std::string> EventRecorder::names() const {
  std::vector<std::string> out;
  for (const Event& event : events_) out.push_back(event.name);
  return out;
}

// A deliberately small HTTP/1.1 server on raw sockets: it keeps each request body byte for byte
// (an HTTP library would parse the multipart body away) and closes every connection after one answer.
struct ScriptedServer::Impl {
  int listener = -1;
  int port = 0;
  // Written by the destructor and read by the accepting thread, hence atomic.
  std::atomic<bool> stopping{false};
  std::thread acceptor;
  std::vector<std::thread> connections;
  Script script;
  // Guards `connections` and `received`, which the accepting thread, the connection threads and
  // the test share.
  mutable std::mutex mutex;
  std::vector<Received> received;

  // Finds a header whatever its case and returns the value with its original case. Lowering keeps
  // positions the same, so an offset found in the copy is valid in the original. The line break in
  // front of the key prevents a match on the tail of a longer header name. An absent header gives
  // an empty string.
  static std::string headerValue(const std::string& head, const std::string& name) {
    std::string lower = head;
    std::transform(lower.begin(), lower.end(), lower.begin(), [](unsigned char c) { return std::tolower(c); });
    std::string key = "\r\n" + name + ":";
    std::transform(key.begin(), key.end(), key.begin(), [](unsigned char c) { return std::tolower(c); });
    std::size_t at = lower.find(key);
    if (at == std::string::npos) return "";
    std::size_t start = at + key.size();
    std::size_t end = head.find("\r\n", start);
    std::string value = head.substr(start, end - start);
    while (!value.empty() && value.front() == ' ') value.erase(value.begin());
    return value;
  }

  void serve(int fd) {
    std::string data;
    char buffer[4096];
    std::size_t headEnd = std::string::npos;
    // The head may arrive in several pieces. A connection that ends before the blank line is
    // dropped and leaves no record.
    while ((headEnd = data.find("\r\n\r\n")) == std::string::npos) {
      ssize_t n = recv(fd, buffer, sizeof buffer, 0);
      if (n <= 0) {
        close(fd);
        return;
      }
      data.append(buffer, static_cast<std::size_t>(n));
    }
    std::string head = data.substr(0, headEnd);
    // Without a Content-Length the value is empty and atoll gives 0, so a GET is served without
    // waiting for a body.
    std::size_t length = static_cast<std::size_t>(std::atoll(headerValue(head, "Content-Length").c_str()));
    std::string body = data.substr(headEnd + 4);
    // Part of the body may have come with the head, so reading continues just until the announced
    // length is there.
    while (body.size() < length) {
      ssize_t n = recv(fd, buffer, sizeof buffer, 0);
      if (n <= 0) break;
      body.append(buffer, static_cast<std::size_t>(n));
    }
    // The path lies between the first two spaces: "POST /user/init.php HTTP/1.1" gives
    // "/user/init.php".
    std::size_t pathStart = head.find(' ') + 1;
    std::string path = head.substr(pathStart, head.find(' ', pathStart) - pathStart);
    Received got{path, body, headerValue(head, "Content-Type"), headerValue(head, "Content-Length"),
                 headerValue(head, "MIME-Version")};
    int index = 0;
    {
      std::lock_guard<std::mutex> lock(mutex);
      // Taking the index and storing the request under one lock keeps them matched: index 0 is
      // received[0], even when connections overlap.
      index = static_cast<int>(received.size());
      received.push_back(got);
    }
    // The script runs without the lock. It may block for a long time, as the fault server's hang
    // does, and other requests and `received` must still work.
    Answer answer = script(got, index);
    std::string reply = "HTTP/1.1 " + std::to_string(answer.status) + " X\r\nContent-Type: application/json\r\n" +
                        "Content-Length: " + std::to_string(answer.body.size()) + "\r\nConnection: close\r\n\r\n" +
                        answer.body;
    std::size_t sent = 0;
    while (sent < reply.size()) {
      ssize_t n = send(fd, reply.data() + sent, reply.size() - sent, MSG_NOSIGNAL);
      if (n <= 0) break;
      sent += static_cast<std::size_t>(n);
    }
    // Ends the sending side, then reads until the client closes. Closing with unread input could
    // reset the connection and lose the answer on its way.
    shutdown(fd, SHUT_WR);
    while (recv(fd, buffer, sizeof buffer, 0) > 0) {
    }
    close(fd);
  }
};

ScriptedServer::ScriptedServer(Script script) : impl_(std::make_unique<Impl>()) {
  impl_->script = std::move(script);
  impl_->listener = socket(AF_INET, SOCK_STREAM, 0);
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  // Port 0 lets the system pick a free one, and getsockname reads back which it was.
  address.sin_port = 0;
  if (bind(impl_->listener, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0 ||
      listen(impl_->listener, 64) != 0) {
    throw std::runtime_error("scripted server cannot listen");
  }
  socklen_t size = sizeof address;
  getsockname(impl_->listener, reinterpret_cast<sockaddr*>(&address), &size);
  impl_->port = ntohs(address.sin_port);
  // The thread holds a plain pointer to Impl. That is valid because the destructor joins the
  // thread before Impl is freed.
  impl_->acceptor = std::thread([impl = impl_.get()] {
    while (!impl->stopping) {
      int fd = accept(impl->listener, nullptr, nullptr);
      if (fd < 0) break;
      if (impl->stopping) {
        close(fd);
        break;
      }
      std::lock_guard<std::mutex> lock(impl->mutex);
      impl->connections.emplace_back([impl, fd] { impl->serve(fd); });
    }
  });
}

ScriptedServer::~ScriptedServer() {
  // The flag is set first, so that a connection accepted during the shutdown is closed and not
  // served. Shutting the listener wakes a blocked accept, and after the join no connection can be
  // added.
  impl_->stopping = true;
  ::shutdown(impl_->listener, SHUT_RDWR);
  close(impl_->listener);
  impl_->acceptor.join();
  std::vector<std::thread> connections;
  {
    std::lock_guard<std::mutex> lock(impl_->mutex);
    // The threads are moved out under the lock and joined without it, since a thread still serving
    // needs the lock to record its request.
    connections.swap(impl_->connections);
  }
  for (std::thread& connection : connections) connection.join();
}

std::string ScriptedServer::url() const { return "http://127.0.0.1:" + std::to_string(impl_->port) + "/"; }

std::vector<ScriptedServer::Received> ScriptedServer::received() const {
  // Returns a copy, which stays stable while further requests arrive.
  std::lock_guard<std::mutex> lock(impl_->mutex);
  return impl_->received;
}

std::string ServerProcess::binary() {
  // The environment variable wins over the path built in, and an empty one counts as not set.
  if (const char* env = std::getenv("VELMORA_SERVER_BINARY"); env != nullptr && *env != '\0') return env;
#ifdef VELMORA_SERVER_BINARY
  return VELMORA_SERVER_BINARY;
#else
  return "";
#endif
}

// The three directories have fixed names below `dir`, so a second launch with the same `dir` works
// on the same documents.
std::unique_ptr<HeadlessHost> launchGame(const ServerProcess& server, const std::filesystem::path& dir) {
  HeadlessOptions options;
  options.boot.settings.urlBase = server.baseUrl();
  options.documents = dir / "documents";
  options.resources = dir / "resources";
  options.temporary = dir / "tmp";
  return std::make_unique<HeadlessHost>(options);
}

// Depth first, with a node tested before its children, so the outermost match on the first
// matching branch is returned. A null Json means there was none.
Json findNode(const Json& node, const std::function<bool(const Json&)>& match) {
  if (match(node)) return node;
  for (const Json& child : field(node, "children")) {
    Json found = findNode(child, match);
    if (!found.is_null()) return found;
  }
  return Json();
}

ServerProcess::ServerProcess() {
  std::string program = binary();
  if (program.empty() || !std::filesystem::exists(program)) {
    throw std::runtime_error("velmora-server binary not found (set VELMORA_SERVER_BINARY)");
  }
  int pipeFds[2];
  if (pipe(pipeFds) != 0) throw std::runtime_error("pipe failed");
  std::string db = "sqlite:" + (dir_.path() / "velmora.db").string();
  // Read before the fork, so the child can compare it with its parent at that moment.
  const pid_t parent = getpid();
  pid_t pid = fork();
  if (pid == 0) {
    // A test that crashes must not leave its server behind: an orphan would hold the test
    // runner's output pipe open and the whole run would wait on it.
    prctl(PR_SET_PDEATHSIG, SIGKILL);
    // The parent may die before the death signal is requested, in which case it would not come. A
    // changed parent id reveals that, and the child leaves by itself.
    if (getppid() != parent) _exit(127);
    int devnull = open("/dev/null", O_WRONLY);
    if (devnull >= 0) dup2(devnull, STDOUT_FILENO);
    // The log goes to stderr, so that is the stream the parent reads. Standard output is
    // discarded.
    dup2(pipeFds[1], STDERR_FILENO);
    close(pipeFds[0]);
    close(pipeFds[1]);
    execl(program.c_str(), program.c_str(), "--listen", "127.0.0.1:0", "--db", db.c_str(), "--access-log", "off",
          static_cast<char*>(nullptr));
    _exit(127);
  }
  // With the parent's copy of the write end closed, a server that exits produces an end of file,
  // and the read below returns instead of blocking.
  close(pipeFds[1]);
  pid_ = pid;
  // The server names its port in the first log line: {"event":"listening","address":"127.0.0.1:N",...}.
  std::string seen;
  char buffer[512];
  auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
  while (std::chrono::steady_clock::now() < deadline) {
    ssize_t n = read(pipeFds[0], buffer, sizeof buffer);
    if (n <= 0) break;
    // The line can be split between reads, so the text is collected and searched again from the
    // start each time.
    seen.append(buffer, static_cast<std::size_t>(n));
    std::size_t at = seen.find("\"address\":\"127.0.0.1:");
    if (at != std::string::npos) {
      std::size_t start = at + std::string("\"address\":\"127.0.0.1:").size();
      std::size_t end = seen.find('"', start);
      // Without the closing quote the port may be cut short, "43" of "43127" for instance, so
      // reading goes on.
      if (end != std::string::npos) {
        base_ = "http://127.0.0.1:" + seen.substr(start, end - start) + "/side/velmora/";
        break;
      }
    }
  }
  // Keep draining the server's log so it never blocks on a full pipe.
  std::thread([fd = pipeFds[0]] {
    // The thread owns the descriptor and nothing else of this object. It ends when the server
    // exits and the read finds the end of the pipe.
    char sink[512];
    while (read(fd, sink, sizeof sink) > 0) {
    }
    close(fd);
  }).detach();
  if (base_.empty()) throw std::runtime_error("velmora-server did not report its port: " + seen);
}

ServerProcess::~ServerProcess() {
  if (pid_ > 0) {
    kill(pid_, SIGTERM);
    int status = 0;
    // Waits for the server to exit and reaps it. Members are destroyed after this body, so the
    // process is gone before dir_ is.
    waitpid(pid_, &status, 0);
  }
}

DriverProcess::DriverProcess(const std::string& program, const std::vector<std::string>& args) {
  int in[2];
  int out[2];
  if (pipe(in) != 0 || pipe(out) != 0) throw std::runtime_error("pipe");
  // Nothing may allocate between fork and exec: another thread could hold the allocator's lock.
  std::vector<char*> argv;
  argv.push_back(const_cast<char*>(program.c_str()));
  for (const std::string& arg : args) argv.push_back(const_cast<char*>(arg.c_str()));
  argv.push_back(nullptr);
  const pid_t parent = getpid();
  pid_ = fork();
  if (pid_ == 0) {
    prctl(PR_SET_PDEATHSIG, SIGKILL);
    if (getppid() != parent) _exit(127);
    dup2(in[0], STDIN_FILENO);
    dup2(out[1], STDOUT_FILENO);
    close(in[1]);
    close(out[0]);
    execv(program.c_str(), argv.data());
    _exit(127);
  }
  // The parent drops the child's ends. Otherwise closing `to_` or the child's exit would not show
  // up as an end of file on the other side.
  close(in[0]);
  close(out[1]);
  to_ = fdopen(in[1], "w");
  from_ = fdopen(out[0], "r");
}

DriverProcess::~DriverProcess() {
  // Closing the child's input tells it that no more commands come. After `wait` both `to_` and
  // `pid_` are cleared, so nothing is closed or waited for twice.
  if (to_) fclose(to_);
  if (from_) fclose(from_);
  int status = 0;
  if (pid_ > 0) waitpid(pid_, &status, 0);
}

// One line out, one line back: the command must not contain a line break, or the answers fall out
// of step with the questions.
Json DriverProcess::send(const std::string& line) {
  std::fprintf(to_, "%s\n", line.c_str());
  // Without the flush the command could stay in the buffer while both sides wait for each other.
  std::fflush(to_);
  std::string answer;
  int c = 0;
  while ((c = std::fgetc(from_)) != EOF && c != '\n') answer += static_cast<char>(c);
  std::optional<Json> decoded = json::decode(answer);
  if (!decoded) throw std::runtime_error("answer is not JSON: " + answer);
  return *decoded;
}

// Ends the conversation by closing the input, so `send` must not be called afterwards. The result
// is the exit code, or -1 when the child did not exit normally.
int DriverProcess::wait() {
  fclose(to_);
  to_ = nullptr;
  int status = 0;
  waitpid(pid_, &status, 0);
  pid_ = -1;
  return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

// Reads a field from a multipart body: the value starts after the blank line and ends before the
// next "\r\n--". The marker needs that blank line straight after the name, so a part with further
// headers does not match. "<absent>" separates a missing field from an empty one.
std::string formField(const std::string& body, const std::string& name) {
  std::string marker = "name=\"" + name + "\"\r\n\r\n";
  std::size_t at = body.find(marker);
  if (at == std::string::npos) return "<absent>";
  std::size_t start = at + marker.size();
  std::size_t end = body.find("\r\n--", start);
  return body.substr(start, end - start);
}

}  // namespace velmora::game::testing
