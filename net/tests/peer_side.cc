// One side of a peer-to-peer transfer as a program of its own, so that
// the tests can put the two sides in two network namespaces.
//
//   peer_side KEYS send|receive OWN_USER OWN_DEVICE PEER_USER PEER_DEVICE
//             LOCAL_ADDRESS [RELAY_HOST RELAY_PORT RELAY_SHA1_HEX]
//
// KEYS holds the authority's key pair and the device's key pair in the raw binary form. The program
// prints "endpoint HOST PORT" once it has published its endpoints, reads "peer HOST PORT" from its
// input, runs the transfer and prints "result TEXT|methods M...|failed 0/1", then exits.
#include <cstdlib>
#include <fstream>
#include <iostream>
#include <string>

#include "net/tests/peer_side.hh"
#include "net/transfer/peer_to_peer_transfer.hh"
#include "sched/core/background.hh"
#include "sched/core/wait.hh"
#include "sched/tests/helpers.hh"
#include "vimo/bytes/hex.hh"
#include "vimo/serialization/binary/streams/binary_reader.hh"

int main(int argc, char** argv) {
  if (argc != 8 && argc != 11) {
    std::cerr << "usage: peer_side KEYS send|receive OWN_USER OWN_DEVICE PEER_USER PEER_DEVICE "
                 "LOCAL_ADDRESS [RELAY_HOST RELAY_PORT RELAY_SHA1_HEX]\n";
    return 2;
  }
  crypto::KeyPair authority_pair, device;
  {
    std::ifstream in(argv[1], std::ios::binary);
    vimo::serialization::BinaryReader reader(in);
    reader.read_object(authority_pair);
    reader.read_object(device);
  }
  const crypto::Identity authority(authority_pair);
  const bool sending = std::string(argv[2]) == "send";
  ::setenv(net::no_upnp_variable, "1", 1);
  ::setenv(net::local_address_variable, argv[7], 1);
  int status = 1;
  sched::testing::run_coroutine([&] {
    // A passport names the device first, then its user.
    crypto::KeyRecord own(argv[4], argv[3], device.public_key(), authority);
    net_test::Side side(sending, authority, device, own, {argv[5], {argv[6]}, false});
    if (argc == 11) {
      side.relay = {argv[8], std::atoi(argv[9])};
      const vimo::Buffer pin = vimo::hex::decode(argv[10]);
      side.pin.assign(pin.data(), pin.data() + pin.size());
    }
    net::PeerToPeerTransfer transfer(side, side);
    sched::Thread running("run", [&] { transfer.run(); });
    while (side.local.empty()) sched::yield();
    std::cout << "endpoint " << side.local[0].host << " " << side.local[0].port << std::endl;
    std::string word, host;
    int port = 0;
    sched::background([&] { std::cin >> word >> host >> port; });
    transfer.set_endpoints({{host, port}}, {});
    sched::wait(running);
    std::cout << "result " << side.got << "|methods";
    for (const auto& m : side.methods) std::cout << " " << m;
    std::cout << "|failed " << side.failed_.opened() << std::endl;
    status = side.failed_.opened() ? 1 : 0;
  });
  return status;
}
