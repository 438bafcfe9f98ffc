/*
 * Keeps routes in the order they were added and scans the list for each lookup. find() picks the
 * best match among the method's routes, falls back to a GET route for HEAD, and otherwise lists
 * the methods that do serve the path. The returned Match points into entries_, so adding a route
 * while one is held may leave it dangling.
 */
#include "server/http/router.h"

#include <algorithm>

namespace velmora::server {

bool Router::Entry::matches(std::string_view p) const {
  switch (kind) {
    case Kind::exact: return p == path;
    case Kind::prefix: return p.substr(0, path.size()) == path;
    case Kind::test: return test(p);
  }
  return false;
}

void Router::add(std::string method, std::string path, Handler handler, RouteOptions options) {
  entries_.push_back({Kind::exact, std::move(path), {}, {std::move(method), std::move(handler), options}});
}

void Router::addPrefix(std::string method, std::string prefix, Handler handler, RouteOptions options) {
  entries_.push_back({Kind::prefix, std::move(prefix), {}, {std::move(method), std::move(handler), options}});
}

void Router::addMatching(std::string method, PathTest test, Handler handler, RouteOptions options) {
  entries_.push_back({Kind::test, {}, std::move(test), {std::move(method), std::move(handler), options}});
}

Router::Match Router::find(std::string_view method, std::string_view path) const {
  const Entry *best = nullptr;
  const Entry *bestForHead = nullptr;  // a GET route, for HEAD
  auto better = [](const Entry *a, const Entry *b) {  // is a preferred over b
    // Kind is declared in order of preference, so the smaller value wins. An equal candidate is
    // not better, so the route added first stays.
    if (!b) return true;
    if (a->kind != b->kind) return a->kind < b->kind;
    return a->kind == Kind::prefix && a->path.size() > b->path.size();
  };
  for (const Entry &e : entries_) {
    if (e.route.method == method) {
      if (e.matches(path) && better(&e, best)) best = &e;
    } else if (method == "HEAD" && e.route.method == "GET" && e.matches(path) && better(&e, bestForHead)) {
      bestForHead = &e;
    }
  }
  // A HEAD route of any kind wins over a GET route, even a prefix over an exact path.
  if (!best) best = bestForHead;
  if (best) return {&best->route, {}};
  // Nothing for this method: the methods that do serve the path, for 405.
  std::vector<std::string_view> allowed;
  for (const Entry &e : entries_) {
    if (e.matches(path) && std::find(allowed.begin(), allowed.end(), e.route.method) == allowed.end()) {
      allowed.push_back(e.route.method);
    }
  }
  // Routes for GET and POST give "GET, HEAD, POST". An empty string means that no route serves the
  // path at all.
  std::string allow;
  for (std::string_view m : allowed) {
    if (!allow.empty()) allow += ", ";
    allow += m;
    if (m == "GET" && std::find(allowed.begin(), allowed.end(), "HEAD") == allowed.end()) allow += ", HEAD";
  }
  return {nullptr, std::move(allow)};
}

}  // namespace velmora::server
