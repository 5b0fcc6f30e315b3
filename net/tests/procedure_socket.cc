// Served procedures over a real loopback connection, where the reader
// cannot know how much data is coming.
#include <sstream>
#include <string>
#include <thread>

#include <gtest/gtest.h>
#include <boost/asio.hpp>

#include "net/procedures/failure_answer.hh"
#include "net/procedures/procedure.hh"
#include "vimo/tests/serialization/binary/stream_helpers.hh"

namespace vs = vimo::serialization;
using boost::asio::ip::tcp;

namespace {

// Serves one call of `procedure` on the next connection; a failure is
// answered the way the serving loop answers it.
std::thread serve_once(tcp::acceptor& acceptor, net::BaseProcedure& procedure) {
  return std::thread([&acceptor, &procedure] {
    tcp::iostream stream;
    acceptor.accept(stream.socket());
    vs::BinaryReader in(stream);
    vs::BinaryWriter out(stream);
    try {
      procedure._call(in, out);
    } catch (...) {
      stream.clear();
      net::write_failure(out, std::current_exception());
    }
    stream.flush();
  });
}

}  // namespace

TEST(PeerProcedureSocket, ServesACallAndRefusesAHostileRequest) {
  boost::asio::io_context context;
  tcp::acceptor acceptor(context, tcp::endpoint(boost::asio::ip::address_v4::loopback(), 0));
  auto port = acceptor.local_endpoint().port();
  std::size_t longest = 0;
  net::Procedure<std::uint64_t, std::string> length("length", [&](const std::string& text) {
    longest = std::max(longest, text.size());
    return std::uint64_t{text.size()};
  });

  {
    std::thread server = serve_once(acceptor, length);
    tcp::iostream client("127.0.0.1", std::to_string(port));
    client << binary_test::bytes("05 00 00 00") << "hello" << std::flush;
    std::string answer(9, '\0');
    client.read(&answer[0], 9);
    server.join();
    EXPECT_EQ(binary_test::hex(answer), "01 05 00 00 00 00 00 00 00");
  }
  {
    // 16 MiB announced, three bytes sent, then the connection is closed
    // for writing: the server runs out of data long before it could have
    // sized anything for the announcement.
    std::thread server = serve_once(acceptor, length);
    tcp::iostream client("127.0.0.1", std::to_string(port));
    client << binary_test::bytes("00 00 00 01") << "abc" << std::flush;
    client.socket().shutdown(tcp::socket::shutdown_send);
    std::ostringstream answer;
    answer << client.rdbuf();
    server.join();
    std::istringstream in(answer.str());
    vs::BinaryReader reader(in);
    std::uint8_t status = 9;
    std::string message;
    reader.read(status);
    reader.read(message);
    EXPECT_EQ(status, net::answer_failure);
    EXPECT_NE(message.find("truncated"), std::string::npos) << message;
  }
  EXPECT_EQ(longest, 5u);
}
