/*
 * Builds a second network stack on this machine by running the ip command, and talks to a local
 * server from inside it. The constructor derives names and addresses from the process id, clears
 * leftovers with the same names, then creates the namespace and the link pair; a failed step
 * leaves a problem text and the object unavailable. An exchange runs on a short-lived thread,
 * because entering a namespace affects only the calling thread.
 */
#include "support/TestNetworkNamespace.h"

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <sched.h>
#include <spawn.h>
#include <sys/socket.h>
#include <sys/time.h>
#include <sys/wait.h>
#include <unistd.h>

#include <array>
#include <thread>
#include <vector>

extern char** environ;

namespace quorvel::test {

namespace {

// Runs `ip` with these arguments, output discarded; true when it succeeds.
bool ip(std::vector<std::string> arguments) {
  arguments.insert(arguments.begin(), "ip");
  std::vector<char*> argv;
  // These pointers refer to the strings' own storage, so the vector must not change from here
  // until the spawn.
  for (auto& a : arguments) argv.push_back(a.data());
  argv.push_back(nullptr);
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
  posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0);
  pid_t pid = 0;
  const int spawned = posix_spawnp(&pid, "ip", &actions, nullptr, argv.data(), environ);
  posix_spawn_file_actions_destroy(&actions);
  if (spawned != 0) return false;
  int status = 0;
  // Waiting makes each step complete before the next one relies on it, and leaves no zombie
  // behind.
  if (waitpid(pid, &status, 0) != pid) return false;
  return WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

}  // namespace

TestNetworkNamespace::TestNetworkNamespace() {
  const auto pid = static_cast<unsigned>(getpid());
  name_ = "qv-reach-" + std::to_string(pid);
  hostLink_ = "qvr" + std::to_string(pid) + "a";
  peerLink_ = "qvr" + std::to_string(pid) + "b";
  // A /30 of 10.213/16 chosen by the process id, so parallel runs do not meet.
  const std::string prefix = "10.213." + std::to_string((pid / 64) % 250) + ".";
  // Each block has four addresses. Process id 12345 gives 10.213.192 and base 228: the host gets
  // .229 and the peer .230, while .228 and .231 are the network and broadcast addresses.
  const unsigned base = (pid % 64) * 4;
  hostAddress_ = prefix + std::to_string(base + 1);
  peerAddress_ = prefix + std::to_string(base + 2);

  removeAll();  // left over by a run that was killed
  if (!ip({"netns", "add", name_})) {
    problem_ = "cannot make a network namespace (the test needs CAP_NET_ADMIN and the ip command)";
    return;
  }
  // The peer end is moved before it gets its address, since a move between namespaces drops the
  // addresses an interface has. From then on it can be reached only through "-n".
  const bool made = ip({"link", "add", hostLink_, "type", "veth", "peer", "name", peerLink_}) &&
                    ip({"link", "set", peerLink_, "netns", name_}) &&
                    ip({"addr", "add", hostAddress_ + "/30", "dev", hostLink_}) &&
                    ip({"link", "set", hostLink_, "up"}) &&
                    ip({"-n", name_, "addr", "add", peerAddress_ + "/30", "dev", peerLink_}) &&
                    ip({"-n", name_, "link", "set", peerLink_, "up"}) && ip({"-n", name_, "link", "set", "lo", "up"});
  if (!made) {
    problem_ = "cannot make a veth pair into the test's network namespace";
    removeAll();
    return;
  }
  available_ = true;
}

TestNetworkNamespace::~TestNetworkNamespace() { removeAll(); }

// Failures are ignored, so this can run before anything exists, after a partial setup, and again
// on destruction.
void TestNetworkNamespace::removeAll() {
  // Deleting one end of the pair deletes both.
  ip({"link", "del", hostLink_});
  ip({"netns", "del", name_});
}

std::string TestNetworkNamespace::exchange(std::uint16_t port, const std::string& request) const {
  if (!available_) return {};
  std::string received;
  // Only this thread enters the namespace; its socket stays there.
  std::thread client([&] {
    const int nsFd = ::open(("/run/netns/" + name_).c_str(), O_RDONLY | O_CLOEXEC);
    if (nsFd < 0) return;
    const bool entered = setns(nsFd, CLONE_NEWNET) == 0;
    ::close(nsFd);
    if (!entered) return;
    const int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (fd < 0) return;
    timeval timeout{5, 0};
    // The timeout bounds each receive, not the sum of them; on Linux the send timeout also bounds
    // the connect.
    setsockopt(fd, SOL_SOCKET, SO_RCVTIMEO, &timeout, sizeof timeout);
    setsockopt(fd, SOL_SOCKET, SO_SNDTIMEO, &timeout, sizeof timeout);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_port = htons(port);
    inet_pton(AF_INET, hostAddress_.c_str(), &address.sin_addr);
    if (::connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0 &&
        ::send(fd, request.data(), request.size(), MSG_NOSIGNAL) == static_cast<ssize_t>(request.size())) {
      std::array<char, 4096> buffer{};
      // At most 1024 reads of 4096 bytes are made, so a server that never stops sending cannot
      // hold the test beyond 4 MiB.
      for (int reads = 0; reads < 1024; ++reads) {
        const ssize_t n = ::recv(fd, buffer.data(), buffer.size(), 0);
        if (n <= 0) break;
        received.append(buffer.data(), static_cast<std::size_t>(n));
      }
    }
    ::close(fd);
  });
  // The thread writes to a local string by reference, so it must end before that string is
  // returned.
  client.join();
  return received;
}

}  // namespace quorvel::test
