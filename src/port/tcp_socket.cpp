/*
 * Both functions run look_up_host() and pass on its failure reason, one as a PortError, the other
 * as its result.
 */
#include "port/tcp_socket.h"

#include <fmt/format.h>

#include "port/endpoint_text.h"

namespace qor {

void TcpSocket::connect(const std::string& host, std::uint16_t port,
                        std::chrono::milliseconds timeout) {
  auto found = look_up_host(host, port);
  if (const auto* reason = std::get_if<std::string>(&found)) {
    // The platform's connect() drops the old connection itself, but a failed lookup never gets
    // there, so it is closed here.
    close();
    throw PortError(fmt::format("connecting to {}: {}", endpoint_text(host, port), *reason));
  }
  connect(*std::get<std::shared_ptr<const HostAddresses>>(found), timeout);
}

std::optional<std::string> lookup_host(const std::string& host, std::uint16_t port) {
  auto found = look_up_host(host, port);
  if (const auto* reason = std::get_if<std::string>(&found)) return *reason;
  return std::nullopt;
}

}  // namespace qor
