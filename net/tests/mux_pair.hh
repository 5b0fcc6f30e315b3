#pragma once
// Two channel multiplexers over one loopback connection, for tests that
// run both peers in one scheduler.
#include <memory>

#include "net/framing/channel.hh"
#include "net/framing/framed_stream.hh"
#include "net/tests/loopback.hh"
#include "sched/core/thread.hh"
#include "sched/core/wait.hh"

namespace net_test {

// Both ends, their framed streams and their multiplexers, built at the
// same time (the election needs both); call from a coroutine.
struct MuxPair {
  MuxPair() {
    std::tie(left_socket, right_socket) = tcp_pair();
    left_frames = std::make_unique<net::FramedStream>(*left_socket);
    right_frames = std::make_unique<net::FramedStream>(*right_socket);
    sched::Thread other("elect",
                        [this] { right = std::make_unique<net::ChannelMux>(*right_frames); });
    left = std::make_unique<net::ChannelMux>(*left_frames);
    sched::wait(other);
  }
  // Closes the left end: the right side's readers meet the end of stream.
  void close_left() { left_socket->abort(); }

  std::unique_ptr<net::Socket> left_socket, right_socket;
  std::unique_ptr<net::FramedStream> left_frames, right_frames;
  std::unique_ptr<net::ChannelMux> left, right;
};

}  // namespace net_test
