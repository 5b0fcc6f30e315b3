/*
 * Runs requests against a local test server and checks what arrives on both sides. Each
 * RequestTest case does its work inside run_coroutine, since the requests wait on the scheduler
 * while libcurl transfers. One server is shared by the whole suite. Its echo path reports a
 * request back as JSON, its byte paths send a pattern the test can rebuild for comparison, and
 * others delay, stall or break the answer on purpose. The last case uses no server and drives the
 * socket callbacks directly.
 */
#include "http/request/request.hh"

#include <iterator>
#include <memory>
#include <string>

#include <fcntl.h>
#include <gtest/gtest.h>

#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>
#include <boost/asio/io_context.hpp>
#include <nlohmann/json.hpp>
#include <vector>

#include "http/request/curl_service.hh"
#include "http/request/utility.hh"
#include "sched/core/thread.hh"
#include "sched/core/timer.hh"
#include "sched/core/wait.hh"
#include "sched/sync/scope.hh"
#include "test_server.hh"

using namespace http;
using http::testing::latin1;
using http::testing::pattern;
using http::testing::run_coroutine;
using nlohmann::json;

namespace {

// Waits for the whole response before parsing it. Callers need no finalize() first, even after
// writing a body. A response that is not JSON makes parse throw.
json answer(Request& request) { return json::parse(request.response().string()); }

// A port that was free a moment ago: nobody listens there.
std::string unused_port_url() {
  // The zeroed address asks for port 0, for which the kernel picks a free port; getsockname then
  // tells which one. Closing the socket gives the port up again, so another process could in
  // principle take it before the test connects.
  int s = ::socket(AF_INET, SOCK_STREAM, 0);
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  socklen_t length = sizeof address;
  ::bind(s, reinterpret_cast<sockaddr*>(&address), sizeof address);
  ::getsockname(s, reinterpret_cast<sockaddr*>(&address), &length);
  ::close(s);
  // The port is stored in network byte order and must be converted before it is printed.
  return "http://127.0.0.1:" + std::to_string(ntohs(address.sin_port)) + "/";
}

// Holds the one server of the suite. It exists from before the first case until after the last, so
// url() may be called only from within a case.
class RequestTest : public ::testing::Test {
 protected:
  static void SetUpTestSuite() { server = std::make_unique<http::testing::TestServer>(); }
  static void TearDownTestSuite() { server.reset(); }
  static std::string url(const std::string& path) { return server->url(path); }
  static std::unique_ptr<http::testing::TestServer> server;
};

// Null until SetUpTestSuite runs; the in-class declaration alone would not define it.
std::unique_ptr<http::testing::TestServer> RequestTest::server;

}  // namespace

TEST_F(RequestTest, GetReturnsStatusThenBody) {
  run_coroutine([] {
    Request request(url("/bytes/100000"), GET);
    // Nothing finalized the request: asking for its status is enough to send it and wait. The body
    // stays available for the response() call that follows.
    EXPECT_EQ(request.status(), 200);
    EXPECT_EQ(request.response().string(), pattern(100000));
    EXPECT_EQ(request.response_headers().at("Content-Length"), "100000");
    EXPECT_EQ(request.progress().download_current, 100000);
    // Waiting again on an ended request returns at once.
    EXPECT_EQ(request.status(), 200);
    EXPECT_EQ(get(url("/status/201"), Configuration()).string(), "status 201");
  });
}

TEST_F(RequestTest, BodiesOfEachMethodArriveWithTheirLength) {
  run_coroutine([] {
    struct Row {
      Method method;
      std::string name;
      /// The body is the caller's, lent instead of written.
      bool lent;
    };
    for (auto const& row :
         {Row{POST, "POST", false}, Row{PUT, "PUT", false}, Row{DELETE, "DELETE", false},
          Row{POST, "POST", true}, Row{PUT, "PUT", true}, Row{DELETE, "DELETE", true}}) {
      SCOPED_TRACE(row.name + (row.lent ? " lent" : " written"));
      Request request(url("/echo"), row.method, "text/plain", Configuration());
      // DELETE gets a short body, the other methods 40004 bytes.
      std::string const body = row.method == DELETE ? "nothing much" : pattern(40000) + "tail";
      if (row.lent) {
        // A lent body is sent from the caller's own memory, so it must outlive the transfer. Here
        // it does, because answer() waits for the response in the same iteration.
        request.borrow_body(body.data(), body.size());
      } else {
        // Written in several pieces: nothing leaves before finalize.
        request << body.substr(0, 10);
        // Without streaming, a flush must not start the transfer. If it did, the full length would
        // not be known yet, and the Content-Length and chunked checks below would fail.
        request.flush();
        request << body.substr(10);
      }
      json const echo = answer(request);
      EXPECT_EQ(echo["method"], row.name);
      // The echo carries the bytes as JSON text; latin1 turns that text back into bytes for the
      // comparison.
      EXPECT_EQ(latin1(echo["body"].get<std::string>()), body);
      EXPECT_EQ(echo["headers"]["Content-Length"], std::to_string(body.size()));
      EXPECT_EQ(echo["headers"]["Content-Type"], "text/plain");
      EXPECT_EQ(echo["chunked"], false);
    }
    // A GET without body announces a zero length.
    Request get(url("/echo"), GET);
    EXPECT_EQ(answer(get)["headers"]["Content-Length"], "0");
  });
}

TEST_F(RequestTest, PostBodyBytesArriveUnchanged) {
  run_coroutine([] {
    Request request(url("/echo"), POST, "application/octet-stream", Configuration());
    // The length is given because the literal contains a zero byte, at which a constructor without
    // it would stop. The six bytes are a, zero, b, carriage return, line feed and c.
    std::string const body = std::string("a\0b\r\nc", 6) + pattern(300);
    request.write(body.data(), static_cast<std::streamsize>(body.size()));
    auto const echo = answer(request);
    EXPECT_EQ(latin1(echo["body"].get<std::string>()), body);
  });
}

TEST_F(RequestTest, StreamedUploadPausesForItsWriterAndResumes) {
  run_coroutine([] {
    Configuration conf;
    conf.stream = true;
    Request request(url("/echo"), PUT, "application/octet-stream", conf);
    std::string const first = pattern(40000);
    request << first;
    request.flush();
    // The writer is slower than the network: libcurl waits for it.
    sched::sleep(std::chrono::milliseconds(200));
    request << "last";
    // Marks the end of the body. A streamed upload has no length announced in advance, so libcurl
    // could not otherwise know that no more pieces follow.
    request.finalize();
    auto const echo = answer(request);
    // The total was unknown when the transfer started, hence the chunked encoding; the server
    // still counts 40000 + 4 bytes.
    EXPECT_EQ(echo["chunked"], true);
    EXPECT_EQ(echo["body_size"], first.size() + 4);
    EXPECT_EQ(latin1(echo["body"].get<std::string>()), first + "last");
    // At least one pause shows that the upload really ran dry during the sleep and was resumed by
    // the later write.
    EXPECT_GE(request.pause_count(), 1u);
  });
}

TEST_F(RequestTest, ProgressReportsReachTheirSubscriberUpToTheWholeBody) {
  // Subscribed before a buffered download starts, and after a streamed
  // upload has started (it starts with the request): reports are on only
  // once someone subscribed, and the last one counts every byte.
  for (bool streamed : {false, true}) {
    SCOPED_TRACE(streamed ? "streamed upload" : "buffered download");
    run_coroutine([streamed] {
      Configuration conf;
      conf.stream = streamed;
      Request request(streamed ? url("/echo") : url("/bytes/200000"), streamed ? PUT : GET, conf);
      std::vector<Request::Progress> reports;
      request.progress_changed().connect(
          [&](const Request::Progress& progress) { reports.push_back(progress); });
      std::string const body = pattern(100000);
      if (streamed) request << body;
      // For the streamed upload this also ends the body, as nothing here calls finalize().
      std::size_t const answer_size = request.response().size();
      if (!streamed) {
        EXPECT_EQ(answer_size, 200000u);
      }
      ASSERT_FALSE(reports.empty());
      // Compares neighbouring reports: the counters may stand still from one to the next but must
      // not go back.
      for (std::size_t i = 1; i < reports.size(); ++i) {
        EXPECT_LE(reports[i - 1].download_current, reports[i].download_current);
        EXPECT_LE(reports[i - 1].upload_current, reports[i].upload_current);
      }
      EXPECT_EQ(reports.back().download_current, static_cast<std::int64_t>(answer_size));
      // A streamed body goes in chunks, whose framing libcurl counts too.
      if (streamed) {
        EXPECT_GE(reports.back().upload_current, 100000);
      } else {
        EXPECT_EQ(reports.back().upload_current, 0);
      }
      // The state read after the end must be the last one reported, so a subscriber misses no
      // final change.
      EXPECT_EQ(request.progress(), reports.back());
    });
  }
}

TEST_F(RequestTest, StreamedDownloadIsReadByACoroutineWhileItArrives) {
  run_coroutine([] {
    Request request(url("/chunked?pieces=20&size=5000&pause=0.01"), GET);
    std::size_t read = 0;
    std::string all;
    int other_steps = 0;
    sched::Scope scope;
    scope.run_background("other", [&] {
      // Runs until the reader has counted all 20 * 5000 bytes. If read() held up the whole thread,
      // this coroutine would first run with the count already at 100000, and other_steps would
      // stay 0.
      while (read < 100000) {
        ++other_steps;
        sched::sleep(std::chrono::milliseconds(5));
      }
    });
    char block[3000];
    // The last block is short, which makes read() report failure although bytes were delivered.
    // Testing gcount() as well keeps them: 100000 bytes are 33 blocks of 3000 and a rest of 1000.
    while (request.read(block, sizeof block) || request.gcount()) {
      read += static_cast<std::size_t>(request.gcount());
      all.append(block, static_cast<std::size_t>(request.gcount()));
    }
    scope.wait();
    EXPECT_EQ(all, pattern(100000));
    EXPECT_GT(other_steps, 0);
    EXPECT_EQ(request.status(), 200);
  });
}

TEST_F(RequestTest, TotalAndStallTimeouts) {
  run_coroutine([] {
    // The limit is applied in whole seconds, and the server's delay of 3 seconds is longer than
    // 1.5 rounded either way. The error must still report the 1500 ms that were configured.
    Request total(url("/delay/3"), GET, Configuration(std::chrono::milliseconds(1500)));
    try {
      total.status();
      ADD_FAILURE() << "no timeout";
    } catch (const TimeoutError& e) {
      EXPECT_EQ(e.timeout(), std::chrono::milliseconds(1500));
      EXPECT_EQ(e.url(), url("/delay/3"));
    }
    // Nothing after the headers: less than a byte a second from the start.
    Request stall(url("/stall?bytes=0&sleep=6"), GET,
                  Configuration(std::chrono::seconds(20), std::chrono::seconds(1)));
    try {
      stall.response();
      ADD_FAILURE() << "no timeout";
    } catch (const TimeoutError& e) {
      // One second is the stall limit and 20 the total one, so the value tells which of the two
      // ended the transfer.
      EXPECT_EQ(e.timeout(), std::chrono::seconds(1));
    }
    // The error stays for every later wait.
    EXPECT_THROW(stall.status(), TimeoutError);
  });
}

TEST_F(RequestTest, ProxySettingsAreApplied) {
  run_coroutine([] {
    Configuration conf;
    // The test server plays the proxy as well, on the port it already listens on.
    conf.proxy = Proxy(Proxy::Type::http, "127.0.0.1", static_cast<std::uint16_t>(server->port()),
                       "alice", "s3cret");
    // Through a proxy the client sends the full URL and leaves finding the host to the proxy, so
    // this made-up host needs no address.
    Request request("http://far.example/thing", GET, conf);
    auto const echo = answer(request);
    EXPECT_EQ(echo["proxied"], true);
    EXPECT_EQ(echo["url"], "http://far.example/thing");
    EXPECT_EQ(echo["credentials"], "alice:s3cret");
    // A proxy without port or host is not used: the request goes direct.
    for (auto const& proxy :
         {Proxy(Proxy::Type::http, "127.0.0.1", 0, "", ""), Proxy(Proxy::Type::http, "", 1, "", ""),
          Proxy(Proxy::Type::none, "127.0.0.1", 1, "", "")}) {
      // Each request copies the configuration when it is constructed, so the same object can be
      // changed and used again for the next row.
      conf.proxy = proxy;
      Request direct(url("/status/200"), GET, conf);
      EXPECT_EQ(direct.status(), 200);
    }
  });
}

TEST_F(RequestTest, CookiesGoOutAndComeBack) {
  run_coroutine([] {
    Configuration conf;
    conf.cookies["sid"] = "abc";
    Request out(url("/echo"), GET, conf);
    EXPECT_EQ(answer(out)["headers"]["Cookie"], "sid=abc");
    Request in(url("/cookie?session=xyz&lang=en"), GET);
    // Response cookies arrive with the header, so the status is awaited before they are read.
    EXPECT_EQ(in.status(), 200);
    auto const jar = in.cookies();
    EXPECT_EQ(jar.at("session"), "xyz");
    EXPECT_EQ(jar.at("lang"), "en");
    // This request is never waited for: it has received nothing and must not show the cookies of
    // the one before.
    EXPECT_TRUE(Request(url("/echo"), GET).cookies().empty());
  });
}

TEST_F(RequestTest, HeadersQueryAndVersion) {
  run_coroutine([] {
    // Both time limits are switched off explicitly, and version 0 selects HTTP/1.0, which the
    // echoed version confirms below.
    Configuration conf(std::nullopt, std::nullopt, 0);
    conf.header_add("X-Test", "one");
    conf.header_add("Authorization", "Bearer hidden");
    Request request(url("/echo?fixed=1"), GET, conf);
    request.query_string({{"a b", "1&2"}});
    // The space becomes %20 and the & inside the value %26; unescaped, that & would split the
    // value into two parameters.
    EXPECT_EQ(request.query(), "a%20b=1%262");
    auto const echo = answer(request);
    EXPECT_EQ(echo["headers"]["X-Test"], "one");
    EXPECT_EQ(echo["headers"]["Authorization"], "Bearer hidden");
    EXPECT_EQ(echo["query"], "fixed=1?a%20b=1%262");
    EXPECT_EQ(echo["version"], "HTTP/1.0");

    Request two(url("/echo"), GET);
    two.query_string({{"x", "1"}, {"y", "2"}});
    // An empty set must add nothing, not even a separator: x and y are joined by one & and none
    // may trail.
    two.query_string({});
    std::string const q = two.query();
    // Only the separators are checked, so the test does not depend on the order of the parameters.
    EXPECT_EQ(std::count(q.begin(), q.end(), '&'), 1);
    EXPECT_NE(q.back(), '&');

    Request answer_headers(url("/headers?X-One=1&X-One=2&Content-Type=text%2Fplain"), GET);
    EXPECT_EQ(answer_headers.status(), 200);
    // The server sends X-One twice, with 1 and then 2: the first value is the one kept.
    EXPECT_EQ(answer_headers.response_headers().at("X-One"), "1");
    EXPECT_EQ(answer_headers.response_headers().at("Content-Type"), "text/plain");
  });
}

TEST_F(RequestTest, HeaderWithLineBreakIsRefused) {
  run_coroutine([] {
    Configuration conf;
    // header_add stores the value as it is, and the refusal comes only when the request is run. On
    // the wire the line break would end this field and begin another.
    conf.header_add("X-Evil", "a\r\nInjected: yes");
    Request request(url("/echo"), GET, conf);
    EXPECT_THROW(request.status(), CurlError);
  });
}

TEST_F(RequestTest, ExpectedStatusAndRedirects) {
  run_coroutine([] {
    Configuration conf;
    conf.expected_status = 200;
    Request missing(url("/status/404"), GET, conf);
    try {
      missing.status();
      ADD_FAILURE() << "no error";
    } catch (const CurlError& e) {
      EXPECT_NE(e.error().find("404"), std::string::npos);
    }
    // Without an expected status a 404 is an ordinary answer. Redirects are not followed either:
    // the next line gets the 302 itself.
    EXPECT_EQ(Request(url("/status/404"), GET).status(), 404);
    EXPECT_EQ(Request(url("/redirect"), GET).status(), 302);
  });
}

TEST_F(RequestTest, ConnectionFailures) {
  run_coroutine([] {
    // The .invalid domain is reserved and never resolves, so the failure does not depend on the
    // network.
    Request unknown("http://nonexistent.invalid/", GET, Configuration(std::chrono::seconds(20)));
    EXPECT_THROW(unknown.status(), ResolveError);
    EXPECT_THROW(unknown.status(), ResolveError);

    Request refused(unused_port_url(), GET);
    try {
      refused.status();
      ADD_FAILURE() << "no error";
    } catch (const TimeoutError&) {
      ADD_FAILURE() << "a refusal is no timeout";
    } catch (const CurlError& e) {
      // Leaving out the first letter matches both "Connect" and "connect" in the error text.
      EXPECT_NE(e.error().find("onnect"), std::string::npos) << e.error();
    }

    EXPECT_THROW(Request(url("/empty"), GET).status(), EmptyReplyError);
    EXPECT_THROW(Request(url("/malformed"), GET).status(), CurlError);
    // libcurl itself can read file URLs, so a request has to exclude that scheme for this to fail.
    EXPECT_THROW(Request("file:///etc/passwd", GET).status(), CurlError);
  });
}

TEST_F(RequestTest, StreamedUploadWriterLearnsOfAFailedTransfer) {
  run_coroutine([] {
    // Nobody listens: the transfer fails while the writer still has body
    // to hand over.
    Configuration conf;
    conf.stream = true;
    Request request(unused_port_url(), PUT, "application/octet-stream", conf);
    std::string const piece = pattern(1000);
    // Many pieces: the writer soon waits for libcurl to take one.
    EXPECT_THROW(
        {
          for (int i = 0; i < 100; ++i) {
            // The error has to surface inside this loop. Otherwise a writer with much left would
            // go on producing data for a dead transfer, or wait for room that never comes.
            request << piece;
            request.flush();
          }
        },
        CurlError);
    EXPECT_THROW(request.status(), CurlError);
  });
}

TEST_F(RequestTest, ResponsePastTheLimitIsTooLarge) {
  run_coroutine([] {
    Configuration conf;
    conf.response_limit = 50000;
    // Unread: the queue refuses the bytes past the limit.
    Request unread(url("/bytes/200000"), GET, conf);
    EXPECT_THROW(unread.status(), TooLargeError);
    // Read as a whole: the body itself is past the limit.
    Request whole(url("/chunked?pieces=10&size=10000"), GET, conf);
    // Ten pieces of 10000 make 100000 bytes, twice the limit, and a chunked answer announces no
    // length in advance.
    EXPECT_THROW(whole.response(), TooLargeError);
    // The limit is inclusive: a body of exactly 50000 bytes passes.
    Request fits(url("/bytes/50000"), GET, conf);
    EXPECT_EQ(fits.response().size(), 50000u);
  });
}

TEST_F(RequestTest, AnAnswerTakenWholeIsRefusedOnItsAnnouncedLength) {
  run_coroutine([] {
    std::size_t const limit = 2 * limits::receive_window;
    // Eight receive windows, four times the limit, so the announced length is clearly past it.
    std::string const larger = "/bytes/" + std::to_string(4 * limit);
    Configuration conf;
    conf.response_limit = limit;
    conf.whole_response = true;
    Request announced(url(larger), GET, conf);
    EXPECT_THROW(announced.status(), TooLargeError);
    // No body byte was counted, which shows that the header alone led to the refusal.
    EXPECT_EQ(announced.progress().download_current, 0);
    // A chunked answer has no length to judge by. Its 64 * 65536 bytes, 4 MiB, can be refused only
    // once too many of them have arrived.
    Request chunked(url("/chunked?pieces=64&size=65536"), GET, conf);
    EXPECT_THROW(chunked.response(), TooLargeError);
    Request fits(url("/bytes/" + std::to_string(limit)), GET, conf);
    EXPECT_EQ(fits.response().size(), limit);
    // A reader of the stream holds only what it has not read: the same
    // announced length passes.
    conf.whole_response = false;
    Request streamed(url(larger), GET, conf);
    std::size_t read = 0;
    char block[65536];
    while (streamed.read(block, sizeof block) || streamed.gcount() > 0)
      read += static_cast<std::size_t>(streamed.gcount());
    EXPECT_EQ(read, 4 * limit);
    EXPECT_EQ(streamed.status(), 200);
  });
}

TEST_F(RequestTest, ParallelRequestsOnOneScheduler) {
  run_coroutine([] {
    constexpr int count = 16;
    int done = 0;
    {
      sched::Scope scope;
      // The index is captured by value because the loop moves on while the clients are still
      // running.
      for (int i = 0; i < count; ++i)
        scope.run_background("client", [&, i] {
          Request request(url("/delay/0.3?i=" + std::to_string(i)), GET);
          EXPECT_EQ(request.response().string(), "late");
          ++done;
        });
      // Must come before done is compared: each client adds to it only after its delayed answer
      // has arrived.
      scope.wait();
    }
    EXPECT_EQ(done, count);
  });
}

TEST_F(RequestTest, MovedAndDestroyedRequests) {
  run_coroutine([] {
    Request first(url("/bytes/1000"), GET);
    EXPECT_EQ(first.status(), 200);
    // Moving a request takes its finished state along, including the body that nobody has read
    // yet.
    Request moved(std::move(first));
    EXPECT_EQ(moved.status(), 200);
    EXPECT_EQ(moved.response().string(), pattern(1000));

    // The service of this scheduler's io_service. Its count of registered transfers shows below
    // whether a destroyed request was taken out.
    auto& service = CurlService::get(sched::scheduler().io_service());
    Request survivor(url("/delay/0.5"), GET);
    survivor.finalize();
    {
      // Destroyed long before its 5 second answer. Its destructor has to withdraw the transfer,
      // bringing the count from 2 to 1, and leave the survivor running.
      Request abandoned(url("/delay/5"), GET);
      abandoned.finalize();
      EXPECT_EQ(service.transfers(), 2u);
      // Gives both transfers time to get under way, so that a running one is dropped and not one
      // that has yet to start.
      sched::sleep(std::chrono::milliseconds(50));
    }
    EXPECT_EQ(service.transfers(), 1u);
    EXPECT_EQ(survivor.status(), 200);
    EXPECT_EQ(service.transfers(), 0u);
  });
}

TEST_F(RequestTest, OnlyTheFinalAnswersHeadersCount) {
  run_coroutine([] {
    // Interim answers and trailers carry an ETag of their own that must not
    // stand for the final answer's.
    for (auto const& path :
         {"/interim?code=100", "/interim?code=102", "/interim?code=103", "/trailers"}) {
      Request request(url(path), GET);
      EXPECT_EQ(request.response().string(), "ok") << path;
      auto const& headers = request.response_headers();
      // The value identifies the final answer: an ETag taken from an interim answer or a trailer
      // would differ.
      EXPECT_EQ(headers.at("ETag"), "\"real\"") << path;
      EXPECT_EQ(headers.count("X-Interim"), 0u) << path;
      EXPECT_EQ(headers.count("X-Trailer"), 0u) << path;
    }
  });
}

TEST_F(RequestTest, RefusedTransferLeavesNoRegistration) {
  run_coroutine([] {
    auto& service = CurlService::get(sched::scheduler().io_service());
    Request request(url("/status/200"), GET);
    // The handle already belongs to another multi handle: libcurl refuses it.
    CURLM* other = curl_multi_init();
    ASSERT_EQ(curl_multi_add_handle(other, request.handle()), CURLM_OK);
    // Registration with the service's own multi handle happens here and fails. The count of 0
    // below shows that the failed attempt was undone.
    EXPECT_THROW(request.finalize(), CurlError);
    EXPECT_EQ(service.transfers(), 0u);
    // libcurl wants an easy handle removed from its multi handle before either is cleaned up, and
    // the request still owns this one.
    curl_multi_remove_handle(other, request.handle());
    curl_multi_cleanup(other);
  });
}

TEST_F(RequestTest, SlowStreamReaderHoldsTheTransferToItsWindow) {
  run_coroutine([] {
    // Sixteen windows: far more than the bound of four checked below, so a transfer that ignored
    // its slow reader would stand out.
    std::size_t const size = 16 * limits::receive_window;
    Request request(url("/bytes/" + std::to_string(size)), GET);
    char first[100];
    ASSERT_TRUE(request.read(first, sizeof first));
    // The reader dawdles: libcurl must not fill memory meanwhile.
    sched::sleep(std::chrono::milliseconds(300));
    auto const received = static_cast<std::size_t>(request.progress().download_current);
    // The bound is looser than one window, since bytes already read by libcurl or handed to the
    // reader count as received too.
    EXPECT_LT(received, 4 * limits::receive_window);
    std::string all(first, sizeof first);
    char block[65536];
    // Stops at about half of the body, so that response() has a remainder to collect after a
    // partial read.
    while (all.size() < size / 2 && request.read(block, sizeof block))
      all.append(block, static_cast<std::size_t>(request.gcount()));
    // Waiting for the whole answer takes the rest without a reader.
    vimo::Buffer const rest = request.response();
    all.append(reinterpret_cast<const char*>(rest.data()), rest.size());
    EXPECT_EQ(all, pattern(size));
    EXPECT_EQ(request.status(), 200);
  });
}

TEST_F(RequestTest, NothingOfARequestReachesTheNextOne) {
  run_coroutine([] {
    {
      // The inner block ends the first request, and with it its use of the handle, before the next
      // one is made.
      Configuration conf;
      conf.header_add("X-First", "1");
      conf.cookies["sent"] = "1";
      Request first(url("/cookie?session=xyz"), GET, conf);
      EXPECT_EQ(first.status(), 200);
      EXPECT_EQ(first.cookies().at("session"), "xyz");
    }
    // Made after the first ended: it may run on the same easy handle.
    Request next(url("/echo"), GET);
    // Checked before the request has run, so a cookie found here could only come from an earlier
    // transfer.
    EXPECT_TRUE(next.cookies().empty());
    auto const echo = answer(next);
    EXPECT_EQ(echo["headers"].count("Cookie"), 0u) << echo.dump();
    EXPECT_EQ(echo["headers"].count("X-First"), 0u) << echo.dump();
  });
}

TEST_F(RequestTest, LargeReadsTakeTheBodyAsItArrives) {
  run_coroutine([] {
    // Pieces arrive while the reader waits with room for several of them.
    Request chunked(url("/chunked?pieces=20&size=5000&pause=0.01"), GET);
    std::string all;
    std::vector<char> block(65536);
    while (chunked.read(block.data(), static_cast<std::streamsize>(block.size())) ||
           chunked.gcount())
      all.append(block.data(), static_cast<std::size_t>(chunked.gcount()));
    EXPECT_EQ(all, pattern(100000));
    // A read larger than the whole body ends with it.
    Request whole(url("/bytes/100000"), GET);
    // 1048576 bytes of room for a body of 100000: read() ends at the end of the stream and marks
    // it failed, so gcount() is what tells the result.
    std::vector<char> room(1 << 20);
    whole.read(room.data(), static_cast<std::streamsize>(room.size()));
    EXPECT_EQ(static_cast<std::size_t>(whole.gcount()), 100000u);
    // Compared inside EXPECT_TRUE so that a mismatch does not print 100000 bytes.
    EXPECT_TRUE(std::string(room.data(), 100000) == pattern(100000));
    EXPECT_EQ(whole.status(), 200);
  });
}

// libcurl closes some sockets it opened through the open-socket callback
// without calling the close-socket one (a connection attempt dropped with its
// transfer): the number it freed may come back for a new socket or for
// someone else's file, and neither may be closed by the driver.
TEST(CurlSocketTable, ASocketClosedBehindTheDriversBackIsForgottenNotClosedAgain) {
  int reused = -1;
  {
    // Lives in an inner block because its destruction is the moment at which descriptors still
    // held by the driver would be closed; the final check relies on that.
    boost::asio::io_context io;
    auto& service = CurlService::get(io);
    curl_sockaddr address{};
    address.family = AF_INET;
    address.socktype = SOCK_STREAM;
    address.protocol = IPPROTO_TCP;
    curl_socket_t const first = service.open_socket(CURLSOCKTYPE_IPCXN, address);
    ASSERT_GE(first, 0);
    ::close(first);
    curl_socket_t const second = service.open_socket(CURLSOCKTYPE_IPCXN, address);
    // POSIX hands out the lowest free descriptor, so the number just closed comes back. The driver
    // now meets a number it has already recorded.
    ASSERT_EQ(second, first);
    // F_GETFD fails with -1 on a closed descriptor, which makes it a test for an open one that
    // changes nothing.
    EXPECT_NE(::fcntl(second, F_GETFD), -1);
    ::close(second);
    // The same number once more, this time for a file the driver never opened.
    reused = ::open("/dev/null", O_RDONLY | O_CLOEXEC);
    ASSERT_EQ(reused, first);
  }
  EXPECT_NE(::fcntl(reused, F_GETFD), -1) << "the driver closed a descriptor it no longer owns";
  ::close(reused);
}
