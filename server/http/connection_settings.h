// The limits and timeouts every connection of a server keeps to.
#pragma once

#include "server/http/request_parser.h"

#include <chrono>

namespace velmora::server {

struct ConnectionSettings {
  RequestParser::Limits limits;
  std::chrono::milliseconds idle{std::chrono::seconds(60)};  // between requests
  std::chrono::milliseconds head{std::chrono::seconds(10)};  // the whole head, from its first byte
  std::chrono::milliseconds body{std::chrono::seconds(30)};  // the whole body, from the end of the head
  std::chrono::milliseconds write{std::chrono::seconds(10)};  // an answer moving no byte to the client
  std::chrono::milliseconds linger{std::chrono::seconds(2)};     // reading what a closing client still sends
  std::chrono::milliseconds stopGrace{std::chrono::seconds(3)};  // for handlers still at work when stopping
  std::chrono::milliseconds stopBody{std::chrono::seconds(1)};   // for bodies still arriving when stopping
  // How long an idle keep-alive connection stays open once the server stops, so that a request a
  // load balancer sends on it meanwhile is still answered (with Connection: close) instead of
  // meeting a closed socket. 0: idle connections close at once.
  std::chrono::milliseconds stopIdle{0};
};

}  // namespace velmora::server
