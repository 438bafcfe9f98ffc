#include "http_cache.h"

#include <algorithm>
#include <cctype>

namespace velmora::engine {
namespace {

std::string lower(std::string text) {
  std::transform(text.begin(), text.end(), text.begin(), [](unsigned char c) { return std::tolower(c); });
  return text;
}

std::string header(const std::multimap<std::string, std::string>& headers, const std::string& name) {
  auto it = headers.find(name);
  return it == headers.end() ? std::string() : it->second;
}

bool hasHeader(const std::vector<std::pair<std::string, std::string>>& headers, const std::string& name) {
  return std::any_of(headers.begin(), headers.end(), [&](const auto& h) { return lower(h.first) == name; });
}

// Requests whose answer is the same for everyone who asks by that URL: plain GETs. A caller that
// sets its own validators or cache directives asks for the network, not for us.
bool cacheable(const HttpRequest& request) {
  return lower(request.method) == "get" && request.body.empty() && !request.downloadTo && !request.background &&
         !hasHeader(request.headers, "if-none-match") && !hasHeader(request.headers, "cache-control") &&
         !hasHeader(request.headers, "authorization");
}

}  // namespace

std::optional<double> cacheLifetimeSeconds(const std::multimap<std::string, std::string>& headers) {
  const std::string control = lower(header(headers, "cache-control"));
  if (lower(header(headers, "vary")).find('*') != std::string::npos) return std::nullopt;
  std::optional<double> lifetime;
  std::size_t at = 0;
  while (at <= control.size()) {
    std::size_t end = control.find(',', at);
    if (end == std::string::npos) end = control.size();
    std::string directive = control.substr(at, end - at);
    at = end + 1;
    directive.erase(0, directive.find_first_not_of(" \t"));
    directive.erase(directive.find_last_not_of(" \t") + 1);
    if (directive == "no-store") return std::nullopt;
    if (directive == "no-cache") {
      lifetime = 0.0;
    } else if (directive.starts_with("max-age=") && !(lifetime && *lifetime == 0)) {
      const std::string value = directive.substr(8);
      if (!value.empty() && std::all_of(value.begin(), value.end(), [](unsigned char c) { return std::isdigit(c); })) {
        lifetime = std::stod(value);
      }
    }
  }
  if (lifetime) return lifetime;
  // A tag alone: kept, and asked about every time.
  if (!header(headers, "etag").empty()) return 0.0;
  return std::nullopt;
}

std::optional<HttpResponse> HttpCache::lookup(HttpRequest& request, std::uint64_t id) {
  if (!cacheable(request)) return std::nullopt;
  auto it = entries_.find(request.url);
  std::optional<Entry> stale;
  if (it != entries_.end()) {
    Entry& entry = *it->second;
    if (entry.body.size() <= request.maxBodyBytes && now() < entry.freshUntilMs) {
      touch(it->second);
      HttpResponse answer;
      answer.status = entry.status;
      answer.headers = entry.headers;
      answer.body = entry.body;
      return answer;
    }
    if (!entry.etag.empty()) {
      request.headers.emplace_back("If-None-Match", entry.etag);
      stale = entry;
    }
  }
  pending_[id] = Pending{request.url, std::move(stale)};
  return std::nullopt;
}

void HttpCache::complete(std::uint64_t id, HttpResponse& answer) {
  auto p = pending_.find(id);
  if (p == pending_.end()) return;
  const Pending pending = std::move(p->second);
  pending_.erase(p);
  if (answer.isError()) return;  // no answer says nothing about the stored one
  if (answer.status == 304 && pending.stale) {
    // The server's new word on freshness, else the one it gave with the stored answer.
    Entry entry = *pending.stale;
    for (const char* name : {"cache-control", "etag", "expires", "vary"}) {
      auto fresh = answer.headers.find(name);
      if (fresh == answer.headers.end()) continue;
      entry.headers.erase(name);
      entry.headers.emplace(name, fresh->second);
    }
    answer.status = entry.status;
    answer.headers = entry.headers;
    answer.body = entry.body;
    store(pending.url, answer);  // fresh again, or dropped when it may no longer be kept
    return;
  }
  if (answer.status == 200) {
    store(pending.url, answer);
  } else {
    drop(pending.url);  // the URL answers otherwise now
  }
}

void HttpCache::store(const std::string& url, const HttpResponse& answer) {
  drop(url);
  std::optional<double> lifetime = cacheLifetimeSeconds(answer.headers);
  if (!lifetime || answer.body.size() > maxBytes_ / 4) return;
  lru_.push_front(Entry{url, answer.status, answer.headers, answer.body, header(answer.headers, "etag"),
                        now() + *lifetime * 1000});
  entries_[url] = lru_.begin();
  bytes_ += answer.body.size();
  while (bytes_ > maxBytes_ && !lru_.empty()) drop(lru_.back().url);
}

void HttpCache::drop(const std::string& url) {
  auto it = entries_.find(url);
  if (it == entries_.end()) return;
  bytes_ -= it->second->body.size();
  lru_.erase(it->second);
  entries_.erase(it);
}

}  // namespace velmora::engine
