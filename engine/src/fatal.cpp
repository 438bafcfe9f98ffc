#include "velmora/engine/fatal.h"

#include <atomic>
#include <cstdio>
#include <cstdlib>

namespace velmora::engine {
namespace {

void defaultHandler(std::string_view message) {
  std::fprintf(stderr, "%.*s\n", static_cast<int>(message.size()), message.data());
  std::fflush(stderr);
  std::abort();
}

std::atomic<FatalHandler> handler{&defaultHandler};

}  // namespace

void fatal(std::string_view message) {
  handler.load()(message);
  // A handler that returns would let the caller run on with a broken precondition.
  std::abort();
}

FatalHandler setFatalHandler(FatalHandler h) { return handler.exchange(h ? h : &defaultHandler); }

}  // namespace velmora::engine
