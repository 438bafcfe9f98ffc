/*
 * Collects counts and latencies per endpoint plus event counts, and turns them into one text page
 * on demand. Recording and rendering share the maps behind a single mutex, so a page shows the
 * maps at one moment; the connection counters are atomics read apart from that lock. Map entries
 * appear on first use, and nothing here removes them.
 */
#include "server/http/metrics.h"

#include <algorithm>
#include <cstdio>

namespace velmora::server {
namespace {

// Escapes the characters that would end or break a quoted label value: `a"b` becomes `a\"b`, and a
// line feed becomes a backslash and an n, since a raw one would split the sample line in two.
std::string label(std::string_view value) {
  std::string out;
  for (char ch : value) {
    if (ch == '\\' || ch == '"') out += '\\';
    if (ch == '\n') {
      out += "\\n";
      continue;
    }
    out += ch;
  }
  return out;
}

// Nine significant digits without trailing zeros, so bucket bounds print as `0.0005` and `1`. The
// longest such text, sign and exponent included, fits well within the buffer.
std::string number(double v) {
  char buf[32];
  std::snprintf(buf, sizeof buf, "%.9g", v);
  return buf;
}

}  // namespace

void Metrics::record(std::string_view endpoint, int status, double seconds, std::string_view errorReason) {
  std::lock_guard lock(mutex_);
  auto it = endpoints_.find(endpoint);
  if (it == endpoints_.end()) it = endpoints_.emplace(std::string(endpoint), Endpoint{}).first;
  Endpoint &e = it->second;
  ++e.requests[status];
  Histogram &h = e.latency;
  // Buckets are cumulative: 0.03 s raises the six from 0.05 up to 2.5, while 3 s raises none and
  // shows only in `count`. render() therefore prints them without summing.
  for (std::size_t i = 0; i < kBuckets.size(); ++i) {
    if (seconds <= kBuckets[i]) ++h.buckets[i];
  }
  ++h.count;
  h.sum += seconds;
  if (!errorReason.empty()) {
    auto error = e.errors.find(errorReason);
    if (error == e.errors.end()) error = e.errors.emplace(std::string(errorReason), 0).first;
    ++error->second;
  }
}

void Metrics::countEvent(std::string_view name) {
  std::lock_guard lock(mutex_);
  auto it = events_.find(name);
  if (it == events_.end()) {
    // At the cap a new name falls back to "other", which may itself become one entry more than the
    // cap. try_emplace then finds that entry again instead of resetting it, and names already
    // known keep their own counters.
    std::string key = events_.size() >= kMaxEventNames ? "other" : std::string(name);
    it = events_.try_emplace(std::move(key), 0).first;
  }
  ++it->second;
}

std::string Metrics::render() const {
  std::lock_guard lock(mutex_);
  std::string out;
  out += "# HELP velmora_requests_total Requests handled, by endpoint and HTTP status.\n"
         "# TYPE velmora_requests_total counter\n";
  for (const auto &[endpoint, e] : endpoints_) {
    for (const auto &[status, n] : e.requests) {
      out += "velmora_requests_total{endpoint=\"" + label(endpoint) + "\",status=\"" + std::to_string(status) +
             "\"} " + std::to_string(n) + "\n";
    }
  }
  out += "# HELP velmora_request_duration_seconds Time to handle a request, by endpoint.\n"
         "# TYPE velmora_request_duration_seconds histogram\n";
  for (const auto &[endpoint, stats] : endpoints_) {
    const Histogram &h = stats.latency;
    std::string e = label(endpoint);
    for (std::size_t i = 0; i < kBuckets.size(); ++i) {
      out += "velmora_request_duration_seconds_bucket{endpoint=\"" + e + "\",le=\"" + number(kBuckets[i]) + "\"} " +
             std::to_string(h.buckets[i]) + "\n";
    }
    // The format wants a last bucket that holds every observation, which is the total count.
    out += "velmora_request_duration_seconds_bucket{endpoint=\"" + e + "\",le=\"+Inf\"} " +
           std::to_string(h.count) + "\n";
    out += "velmora_request_duration_seconds_sum{endpoint=\"" + e + "\"} " + number(h.sum) + "\n";
    out += "velmora_request_duration_seconds_count{endpoint=\"" + e + "\"} " + std::to_string(h.count) + "\n";
  }
  out += "# HELP velmora_errors_total Refused or failed requests, by endpoint and reason.\n"
         "# TYPE velmora_errors_total counter\n";
  for (const auto &[endpoint, e] : endpoints_) {
    for (const auto &[reason, n] : e.errors) {
      out += "velmora_errors_total{endpoint=\"" + label(endpoint) + "\",reason=\"" + label(reason) + "\"} " +
             std::to_string(n) + "\n";
    }
  }
  out += "# HELP velmora_analytics_events_total Analytics events stored, by event name.\n"
         "# TYPE velmora_analytics_events_total counter\n";
  for (const auto &[name, n] : events_) {
    out += "velmora_analytics_events_total{name=\"" + label(name) + "\"} " + std::to_string(n) + "\n";
  }
  auto line = [&](const char *name, const char *type, const char *help, std::uint64_t value) {
    out += std::string("# HELP ") + name + ' ' + help + "\n# TYPE " + name + ' ' + type + '\n' + name + ' ' +
           std::to_string(value) + '\n';
  };
  // The gauge is signed; clamping at zero keeps a negative reading from turning into a huge
  // unsigned number.
  line("velmora_open_connections", "gauge", "Client connections open now.",
       static_cast<std::uint64_t>(std::max<std::int64_t>(0, connections.open.load())));
  line("velmora_connections_refused_total", "counter", "Connections closed at once because the connection cap was reached.",
       connections.refusedAtCap.load());
  line("velmora_request_head_timeouts_total", "counter", "Connections closed because a request head did not arrive in time.",
       connections.headTimeouts.load());
  line("velmora_request_body_timeouts_total", "counter", "Connections closed because a request body did not arrive in time.",
       connections.bodyTimeouts.load());
  // Called with `mutex_` held, so the callback must not call back into this object's locking
  // methods. Reports 0 while no callback is set.
  line("velmora_worker_queue_depth", "gauge", "Requests waiting for a database worker.",
       workerQueueDepth ? workerQueueDepth() : 0);
  return out;
}

}  // namespace velmora::server
