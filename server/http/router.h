// Which handler answers a method and path: exact paths first, then paths a route recognises by a
// test of its own, then the longest matching prefix (a folder of static files, say). A path that some
// route serves, asked with a method none of them serves, answers 405 with the methods in Allow; a
// route for GET answers HEAD too.
#pragma once

#include "server/http/request.h"

#include <functional>
#include <string>
#include <string_view>
#include <vector>

namespace velmora::server {

class Router {
 public:
  struct Route {
    std::string method;
    Handler handler;
    RouteOptions options;
  };
  struct Match {
    const Route *route = nullptr;  // null: no route for this method
    std::string allow;             // when `route` is null and the path is served: "GET, HEAD", "POST", ...
  };
  using PathTest = std::function<bool(std::string_view path)>;

  void add(std::string method, std::string path, Handler handler, RouteOptions options = {});
  void addPrefix(std::string method, std::string prefix, Handler handler, RouteOptions options = {});
  void addMatching(std::string method, PathTest test, Handler handler, RouteOptions options = {});

  Match find(std::string_view method, std::string_view path) const;

 private:
  enum class Kind { exact, test, prefix };
  struct Entry {
    Kind kind;
    std::string path;  // exact path or prefix
    PathTest test;
    Route route;
    bool matches(std::string_view p) const;
  };
  std::vector<Entry> entries_;
};

}  // namespace velmora::server
