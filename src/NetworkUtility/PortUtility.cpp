/*
 * Tests a TCP port by binding and listening on it with a short-lived socket, which is closed again
 * before the answer is returned.
 */
#include "NetworkUtility/PortUtility.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

namespace quorvel {

bool PortUtility::isPortAvailable(Port port) {
  const int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, IPPROTO_TCP);
  // Without a socket the port counts as taken, so PortTracker's search moves on to the next one.
  if (fd < 0) return false;
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_addr.s_addr = htonl(INADDR_ANY);
  address.sin_port = htons(port);
  // No SO_REUSEADDR: a port still in TIME_WAIT counts as taken.
  const bool available = ::bind(fd, reinterpret_cast<const sockaddr*>(&address), sizeof(address)) == 0 &&
                         ::listen(fd, 128) == 0;
  ::close(fd);
  return available;
}

}  // namespace quorvel
