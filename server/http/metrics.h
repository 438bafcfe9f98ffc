// Request counters and latency histograms per endpoint, error counts by reason and analytics event
// counts, rendered in the Prometheus text format for GET /metrics. Per instance by nature: a
// Prometheus server scrapes each instance and adds them up.
#pragma once

#include <array>
#include <atomic>
#include <cstdint>
#include <functional>
#include <map>
#include <mutex>
#include <string>
#include <string_view>

namespace velmora::server {

class Metrics {
 public:
  /// Distinct analytics event names kept; later new names are counted under "other".
  static constexpr std::size_t kMaxEventNames = 256;

  void record(std::string_view endpoint, int status, double seconds, std::string_view errorReason);
  void countEvent(std::string_view name);
  std::string render() const;

  /// What the HTTP server keeps about connections; atomics, updated without the lock.
  struct Connections {
    std::atomic<std::int64_t> open{0};
    std::atomic<std::uint64_t> refusedAtCap{0};   // closed at once: the connection cap was reached
    std::atomic<std::uint64_t> headTimeouts{0};   // closed: a request head took longer than its time
    std::atomic<std::uint64_t> bodyTimeouts{0};   // closed: a request body took longer than its time
  };
  Connections connections;
  /// Requests waiting for a database worker; set once by the HTTP server.
  std::function<std::size_t()> workerQueueDepth;

 private:
  static constexpr std::array<double, 12> kBuckets = {0.0005, 0.001, 0.0025, 0.005, 0.01, 0.025,
                                                      0.05,   0.1,   0.25,   0.5,   1.0,  2.5};
  struct Histogram {
    std::array<std::uint64_t, kBuckets.size()> buckets{};
    std::uint64_t count = 0;
    double sum = 0;
  };

  // Everything about one endpoint, found by name without building a key: recording a request
  // allocates only the first time a name, status or reason turns up.
  struct Endpoint {
    std::map<int, std::uint64_t> requests;  // by status
    Histogram latency;
    std::map<std::string, std::uint64_t, std::less<>> errors;  // by reason
  };

  mutable std::mutex mutex_;
  std::map<std::string, Endpoint, std::less<>> endpoints_;
  std::map<std::string, std::uint64_t, std::less<>> events_;
};

}  // namespace velmora::server
