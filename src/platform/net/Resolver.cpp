// The system's IPv4 name lookup and the hook through which tests replace it.
#include <netdb.h>
#include <netinet/in.h>
#include <sys/socket.h>

#include <atomic>

#include "platform/net/Socket.h"

namespace plat::net {
namespace {

// Looks names up with getaddrinfo and addresses with getnameinfo, unless an atomic pointer names
// another resolver to use instead. CurrentResolver reads that pointer anew on each call. The
// installed resolver is not owned here and must outlive its use.
class SystemResolver final : public Resolver {
 public:
  bool Resolve(const std::string& name, uint32_t* ip_net) override {
    addrinfo hints{};
    hints.ai_family = AF_INET;
    // Without a socket type the list would repeat an address for each type.
    hints.ai_socktype = SOCK_STREAM;
    addrinfo* result = nullptr;
    if (name.empty() || ::getaddrinfo(name.c_str(), nullptr, &hints, &result) != 0) return false;
    bool ok = false;
    for (addrinfo* a = result; a && !ok; a = a->ai_next) {
      if (a->ai_family != AF_INET || !a->ai_addr) continue;
      *ip_net = reinterpret_cast<const sockaddr_in*>(a->ai_addr)->sin_addr.s_addr;
      ok = true;
    }
    ::freeaddrinfo(result);
    return ok;
  }
  bool ReverseLookup(uint32_t ip_net) override {
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_addr.s_addr = ip_net;
    char host[NI_MAXHOST];
    // NI_NAMEREQD makes an address without a name fail instead of coming back as digits.
    return ::getnameinfo(reinterpret_cast<const sockaddr*>(&a), sizeof a, host, sizeof host, nullptr, 0,
                         NI_NAMEREQD) == 0;
  }
};

SystemResolver g_system;
std::atomic<Resolver*> g_test{nullptr};

}  // namespace

Resolver& CurrentResolver() {
  // Loaded once, so the null test and the dereference see the same pointer.
  Resolver* r = g_test.load();
  return r ? *r : g_system;
}
void SetResolver(Resolver* resolver) { g_test = resolver; }
bool HasTestResolver() { return g_test.load() != nullptr; }

}  // namespace plat::net
