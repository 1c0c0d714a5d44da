// The webhooks over real HTTP: the token gate and the body limit act before any body byte is
// read, and a webhook path with another method falls through to the static mounts.
#include "support/service.hpp"

#include <gtest/gtest.h>

#include <boost/asio/ip/tcp.hpp>
#include <boost/asio/write.hpp>

#include <array>
#include <chrono>
#include <filesystem>
#include <functional>
#include <string>
#include <thread>

namespace {

namespace net = boost::asio;
using testsupport::http;
using testsupport::HttpOptions;

// rawExchange writes `request` as it stands and returns everything read until the server
// closes, or what came before 5 s passed without a byte.
std::string rawExchange(int port, const std::string& request) {
  // One io_context drives the connect, the write and the read loop. run_for caps the whole
  // exchange at 5 s, so a server that never closes ends there.
  net::io_context ioc;
  net::ip::tcp::socket socket(ioc);
  std::string got;
  std::array<char, 4096> buf;
  // The handler is held in std::function so it can re-arm itself by name. Bytes are kept even when
  // a read ends in an error, and the loop stops at the first error, end of stream included.
  std::function<void(boost::system::error_code, std::size_t)> onRead =
      [&](boost::system::error_code ec, std::size_t n) {
        got.append(buf.data(), n);
        if (!ec) socket.async_read_some(net::buffer(buf), onRead);
      };
  // Reading starts right after the write is queued, without waiting for it to finish, so a reply
  // sent before the server reads the body is still caught. A failed connect leaves got empty.
  socket.async_connect({net::ip::address_v4::loopback(), static_cast<unsigned short>(port)},
                       [&](boost::system::error_code ec) {
                         if (ec) return;
                         net::async_write(socket, net::buffer(request),
                                          [](boost::system::error_code, std::size_t) {});
                         socket.async_read_some(net::buffer(buf), onRead);
                       });
  ioc.run_for(std::chrono::seconds(5));
  return got;
}

// Uses the error_code overload, so a missing log folder counts as no copy file instead of
// throwing.
bool hasCopyFile(const std::filesystem::path& dir) {
  std::error_code ec;
  for (const auto& entry : std::filesystem::directory_iterator(dir / "log", ec)) {
    if (entry.path().filename().string().starts_with("inline_")) return true;
  }
  return false;
}

// Polls up to 40 times at 50 ms, about 2 s in all, because a log line may land after the reply has
// been read.
bool logHas(testsupport::Service& svc, const std::string& text) {
  for (int i = 0; i < 40; ++i) {
    if (svc.log().find(text) != std::string::npos) return true;
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
  }
  return false;
}

class Intake : public ::testing::Test {
 protected:
  // Only inlinetoken is set, so the inline webhooks are gated while /oCardorder stays open.
  // index.html gives the static mount something to serve.
  void SetUp() override {
    dir_.write("kavell.ini", dir_.iniWithPorts("inlinetoken=in-secret\n"));
    dir_.write("web/index.html", "<p>home</p>");
  }
  testsupport::WorkDir dir_;
};

// The token check is exact: in-secreT differs only by letter case and is still refused. The second
// request carries no token at all, and its refusal logs the X-Forwarded-For address rather than
// the socket's.
TEST_F(Intake, GateRefusesBeforeTheBodyIsRead) {
  testsupport::Service svc(dir_);
  ASSERT_TRUE(svc.running()) << svc.console();
  // The header promises a body that never comes: only a reply made before reading it arrives.
  const std::string reply = rawExchange(
      svc.httpPort(),
      "POST /inlineorder?token=in-secreT HTTP/1.1\r\nHost: x\r\nContent-Length: 100\r\n\r\n");
  EXPECT_EQ(reply.rfind("HTTP/1.1 403", 0), 0u) << reply;
  EXPECT_TRUE(reply.ends_with("\r\n\r\nforbidden")) << reply;
  EXPECT_TRUE(logHas(svc, "webhook refused, wrong token: from IP:127.0.0.1 path:/inlineorder"))
      << svc.log();

  HttpOptions post;
  post.body = R"({"events":[{"type":"reservation-seated","data":{"id":"R1"}}]})";
  post.headers = {{"X-Forwarded-For", "203.0.113.9"}};
  testsupport::HttpReply r = http(svc.httpPort(), "POST", "/inlinereserv", post);
  EXPECT_EQ(r.status, 403u) << r.error;
  EXPECT_EQ(r.body, "forbidden");
  EXPECT_TRUE(logHas(svc, "webhook refused, no token: from IP:203.0.113.9 path:/inlinereserv"));

  const std::string log = svc.log();
  EXPECT_EQ(log.find(" :from IP:"), std::string::npos) << "no operation ran";
  EXPECT_EQ(log.find("in-secret"), std::string::npos) << "the token never reaches the log";
  EXPECT_FALSE(hasCopyFile(dir_.path())) << "a refused body is not copied";
}

// A gated path passes with the exact token and its body is copied. The ungated path answers with
// its own decode error, and only the unset token draws a warning.
TEST_F(Intake, RightTokenPassesAndOpenPlatformStaysOpen) {
  testsupport::Service svc(dir_);
  ASSERT_TRUE(svc.running()) << svc.console();
  HttpOptions post;
  post.body = R"({"events":[]})";
  testsupport::HttpReply r = http(svc.httpPort(), "POST", "/inlineorder?token=in-secret", post);
  EXPECT_EQ(r.status, 200u) << r.error;
  EXPECT_EQ(r.body, "");
  EXPECT_TRUE(hasCopyFile(dir_.path()));

  post.body = "{";
  r = http(svc.httpPort(), "POST", "/oCardorder", post);  // ocardtoken is not set
  EXPECT_EQ(r.status, 200u) << r.error;
  EXPECT_EQ(r.body, "JSON decode error.");

  EXPECT_TRUE(logHas(svc, "warning: ocardtoken is not set"));
  EXPECT_EQ(svc.log().find("warning: inlinetoken is not set"), std::string::npos);
}

// tooLong is the 11-byte prefix plus 4 MiB of spaces, so it is over the limit. Each of the three
// webhooks refuses it with 413 before any operation runs or any copy file is made. A body of
// exactly 4 MiB is read and decoded, and since it holds only blanks, it fails decoding.
TEST_F(Intake, BodyOverFourMebibytesIsRefused) {
  testsupport::Service svc(dir_);
  ASSERT_TRUE(svc.running()) << svc.console();
  const std::size_t limit = 4 * 1024 * 1024;
  const std::string tooLong = "{\"events\":[" + std::string(limit, ' ');
  for (const char* target :
       {"/oCardorder", "/inlineorder?token=in-secret", "/inlinereserv?token=in-secret"}) {
    SCOPED_TRACE(target);
    const std::string reply = rawExchange(
        svc.httpPort(), std::string("POST ") + target + " HTTP/1.1\r\nHost: x\r\nContent-Length: " +
                            std::to_string(tooLong.size()) + "\r\n\r\n" + tooLong);
    EXPECT_EQ(reply.rfind("HTTP/1.1 413", 0), 0u) << reply;
  }
  EXPECT_TRUE(logHas(svc, "request body over"));
  EXPECT_EQ(svc.log().find(" :from IP:"), std::string::npos) << "no operation ran";
  EXPECT_FALSE(hasCopyFile(dir_.path()));

  HttpOptions post;
  post.body = std::string(limit, ' ');  // exactly the limit is read and decoded
  testsupport::HttpReply r = http(svc.httpPort(), "POST", "/oCardorder", post);
  EXPECT_EQ(r.status, 200u) << r.error;
  EXPECT_EQ(r.body, "JSON decode error.");
}

// The webhook routes match POST only. GET /inlineorder serves the file of that name from the web
// folder, GET /oCardorder finds no file and gets 404, and PUT never reaches the token gate.
TEST_F(Intake, OtherMethodsFallThroughToTheMounts) {
  dir_.write("web/inlineorder", "a static file");
  testsupport::Service svc(dir_);
  ASSERT_TRUE(svc.running()) << svc.console();
  testsupport::HttpReply r = http(svc.httpPort(), "GET", "/inlineorder");
  EXPECT_EQ(r.status, 200u) << r.error;
  EXPECT_EQ(r.body, "a static file");
  r = http(svc.httpPort(), "GET", "/oCardorder");
  EXPECT_EQ(r.status, 404u) << r.error;
  EXPECT_EQ(r.body, "404 page not found");
  r = http(svc.httpPort(), "PUT", "/inlinereserv");
  EXPECT_EQ(r.status, 404u) << r.error;
  EXPECT_EQ(svc.log().find("webhook refused"), std::string::npos) << "the gate belongs to POST";
}

}  // namespace
