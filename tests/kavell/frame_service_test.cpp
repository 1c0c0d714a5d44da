// Runs the built service in a temporary working folder and checks the frame over real HTTP
// and HTTPS: start-up lines, mounts, redirects, cross-origin layer, listener failures.
#include "support/service.hpp"

#include <gtest/gtest.h>

#include <boost/asio.hpp>

#include <regex>

namespace {

using testsupport::http;
using testsupport::HttpOptions;

// Bundles request headers and the TLS choice into the options http() takes.
HttpOptions withHeaders(std::vector<std::pair<std::string, std::string>> headers,
                        bool tls = false) {
  HttpOptions o;
  o.headers = std::move(headers);
  o.tls = tls;
  return o;
}

// Lines of the daily log without their time stamps.
std::vector<std::string> messages(const std::string& log) {
  std::vector<std::string> out;
  // Matches each full record of stamp, " :", message and CRLF, with group 2 as the message; text
  // that does not fit, such as a last record with no CRLF yet, is skipped.
  const std::regex record(R"((\d{4}/\d\d/\d\d \d\d:\d\d:\d\d) :(.*)\r\n)");
  for (auto it = std::sregex_iterator(log.begin(), log.end(), record); it != std::sregex_iterator();
       ++it) {
    out.push_back((*it)[2]);
  }
  return out;
}

class Frame : public ::testing::Test {
 protected:
  void SetUp() override {
    // The ini names ./pics/poster, a folder SetUp never creates, which the poster fallback check
    // in StartUpLines relies on.
    dir_.write("kavell.ini", dir_.iniWithPorts("posterpath=./pics/poster\nmenupath=./pics/menu\n"));
    dir_.write("web/index.html", "<html>home</html>");
    dir_.write("web/app.js", "console.log(1)");
    dir_.write("web/style.css", "body{}");
    dir_.write("web/sub/index.html", "<p>sub</p>");
    dir_.write("web/data.unknownext", "plain words");
    dir_.write("pics/menu/a.jpg", std::string("\xFF\xD8\xFF\xE0", 4) + std::string(2000, 'j'));
    dir_.write("kds/list/one.txt", "1");
    dir_.write("kds/list/two.txt", "2");
    // Ten known bytes, so the ranges and lengths below can be checked exactly.
    dir_.write("web/ten.txt", "0123456789");
    testsupport::makeTestCertificate(dir_.path());
  }
  testsupport::WorkDir dir_;
};

TEST_F(Frame, StartUpLinesInOrder) {
  testsupport::Service svc(dir_);
  ASSERT_TRUE(svc.running()) << svc.console();
  const std::string http = std::to_string(dir_.httpPort()),
                    https = std::to_string(dir_.httpsPort());
  const std::vector<std::string> want = {
      "OCard module init.",     "ftpc module init.",
      "inline module init.",    "R.221110",
      "Read INI: ./kavell.ini", "... 啟動kavell服務 ... R.221110",
      "ServicePort: " + http,   "httpsPort: " + https,
      "ZRSrvIP: 127.0.0.1",     "DBHost: (local)",
      "menupath: ./pics/menu",  "phppath: ./php",
  };
  // Wait for the last start-up line, then compare the lines that belong to the frame.
  for (int i = 0; i < 100 && svc.log().find("...http 服務Port: ") == std::string::npos; ++i) {
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
  }
  std::vector<std::string> got = messages(svc.log());
  std::vector<std::string> frameLines;
  // Keeps only the expected lines, in log order, so other lines may fall between them, while a
  // wrong order or a missing line fails.
  for (const std::string& line : got) {
    if (std::find(want.begin(), want.end(), line) != want.end()) frameLines.push_back(line);
  }
  EXPECT_EQ(frameLines, want);
  auto pos = [&](const std::string& s) {
    // Index of a line, or got.size() when it is absent, so an absent line compares as later than
    // any present one.
    return std::find(got.begin(), got.end(), s) - got.begin();
  };
  EXPECT_LT(pos("phppath: ./php"), pos("...啟動https服務: " + https));
  EXPECT_LT(pos("...啟動https服務: " + https), pos("...http 服務Port: " + http));
  EXPECT_EQ(pos("...http 服務Port: " + http) + 0u, got.size() - 1) << "the http line comes last";
  EXPECT_NE(svc.console().find(" pzdb init.\n"), std::string::npos);
  EXPECT_TRUE(std::filesystem::is_directory(dir_.path() / "use"));
  EXPECT_TRUE(std::filesystem::is_directory(dir_.path() / "poster"))
      << "poster falls back to ./poster";
}

TEST_F(Frame, ServesMountsWithTypesRedirectsAndListings) {
  testsupport::Service svc(dir_);
  const int port = svc.httpPort();
  // An empty type or location and a null body mean that field is not checked.
  struct Case {
    const char* target;
    unsigned status;
    const char* type;      // "" : not checked
    const char* body;      // nullptr: not checked
    const char* location;  // "" : not checked
  } const kCases[] = {
      {"/", 200, "text/html; charset=utf-8", "<html>home</html>", ""},
      {"/app.js", 200, "text/javascript", "console.log(1)", ""},
      {"/style.css", 200, "text/css", "body{}", ""},
      {"/data.unknownext", 200, "text/plain; charset=utf-8", "plain words", ""},
      {"/menudata/a.jpg", 200, "image/jpeg", nullptr, ""},
      {"/menu/a.jpg", 200, "image/jpeg", nullptr, ""},
      {"/sub", 301, "", nullptr, "sub/"},
      {"/sub/index.html", 301, "", nullptr, "./"},
      {"/sub/", 200, "", "<p>sub</p>", ""},
      {"/missing.txt", 404, "text/plain; charset=utf-8", "404 page not found", ""},
      {"/hello/", 404, "", "404 page not found", ""},
      {"//ten.txt", 301, "", nullptr, "/ten.txt"},
      {"/a/../ten.txt?x=1", 301, "", nullptr, "/ten.txt?x=1"},
      {"/%2e%2e/kavell.ini", 301, "", nullptr, "/kavell.ini"},
      {"/kds/../kavell.ini", 301, "", nullptr, "/kavell.ini"},
  };
  // Path cleaning answers 301 with the cleaned form: //ten.txt, a/.. and the decoded %2e%2e all
  // collapse, and the query string is kept.
  for (const auto& c : kCases) {
    SCOPED_TRACE(c.target);
    auto r = http(port, "GET", c.target);
    ASSERT_EQ(r.error, "");
    EXPECT_EQ(r.status, c.status);
    // *c.type is false for the empty string, the not-checked marker.
    if (*c.type) {
      EXPECT_EQ(r.header("Content-Type"), c.type);
    }
    if (c.body) {
      EXPECT_EQ(r.body, c.body);
    }
    if (*c.location) {
      EXPECT_EQ(r.header("Location"), c.location);
    }
  }
  // The cleaned form of an escaping path is served from the web folder, never above it.
  EXPECT_EQ(http(port, "GET", "/kavell.ini").status, 404u);

  // A folder under kds with no index.html is listed with one link per file.
  auto listing = http(port, "GET", "/kds/list/");
  EXPECT_EQ(listing.status, 200u);
  EXPECT_NE(listing.body.find("<a href=\"one.txt\">one.txt</a>"), std::string::npos);
  EXPECT_NE(listing.body.find("<a href=\"two.txt\">two.txt</a>"), std::string::npos);
}

TEST_F(Frame, HonoursRangesAndConditions) {
  testsupport::Service svc(dir_);
  const int port = svc.httpPort();
  auto whole = http(port, "GET", "/ten.txt");
  ASSERT_EQ(whole.status, 200u);
  // Kept to send back in If-Modified-Since below.
  const std::string lastModified = whole.header("Last-Modified");
  ASSERT_FALSE(lastModified.empty());

  auto one = http(port, "GET", "/ten.txt", withHeaders({{"Range", "bytes=2-4"}}));
  EXPECT_EQ(one.status, 206u);
  EXPECT_EQ(one.body, "234");
  EXPECT_EQ(one.header("Content-Range"), "bytes 2-4/10");

  // The ranges 0-1 and the open 8- give a multipart body where each part's Content-Range comes
  // before its bytes; 8- covers bytes 8 and 9 of the 10.
  auto many = http(port, "GET", "/ten.txt", withHeaders({{"Range", "bytes=0-1,8-"}}));
  EXPECT_EQ(many.status, 206u);
  EXPECT_EQ(many.header("Content-Type").rfind("multipart/byteranges; boundary=", 0), 0u);
  EXPECT_LT(many.body.find("Content-Range: bytes 0-1/10\r\n"), many.body.find("\r\n\r\n01\r\n"));
  EXPECT_LT(many.body.find("Content-Range: bytes 8-9/10\r\n"), many.body.find("\r\n\r\n89\r\n"));
  EXPECT_NE(many.body.find("\r\n\r\n89\r\n"), std::string::npos);

  // Starts past the 10-byte file, so nothing in it can be satisfied.
  auto bad = http(port, "GET", "/ten.txt", withHeaders({{"Range", "bytes=20-30"}}));
  EXPECT_EQ(bad.status, 416u);

  auto notModified =
      http(port, "GET", "/ten.txt", withHeaders({{"If-Modified-Since", lastModified}}));
  EXPECT_EQ(notModified.status, 304u);
  EXPECT_EQ(notModified.body, "");
  auto precondition = http(port, "GET", "/ten.txt",
                           withHeaders({{"If-Unmodified-Since", "Mon, 01 Jan 2001 00:00:00 GMT"}}));
  EXPECT_EQ(precondition.status, 412u);

  auto head = http(port, "HEAD", "/ten.txt");
  EXPECT_EQ(head.status, 200u);
  EXPECT_EQ(head.header("Content-Length"), "10");
  EXPECT_EQ(head.body, "");
}

TEST_F(Frame, StreamsLargeFilesAndRangesOverBothListeners) {
  std::string big(300 * 1024, '.');
  // A letter every 101 bytes, so a shifted or repeated block in the stream would not match.
  for (std::size_t i = 0; i < big.size(); i += 101) big[i] = static_cast<char>('A' + i % 26);
  dir_.write("web/big.bin", big);
  testsupport::Service svc(dir_);
  for (bool tls : {false, true}) {
    SCOPED_TRACE(tls ? "https" : "http");
    const int port = tls ? svc.httpsPort() : svc.httpPort();
    auto whole = http(port, "GET", "/big.bin", withHeaders({}, tls));
    EXPECT_EQ(whole.status, 200u) << whole.error;
    EXPECT_EQ(whole.body, big);
    // The range is inclusive: 5000 through 204999 is 200000 bytes, hence substr(5000, 200000).
    auto part = http(port, "GET", "/big.bin", withHeaders({{"Range", "bytes=5000-204999"}}, tls));
    EXPECT_EQ(part.status, 206u) << part.error;
    EXPECT_EQ(part.body, big.substr(5000, 200000));
  }
}

TEST_F(Frame, CrossOriginLayerOnHttpOnly) {
  testsupport::Service svc(dir_);
  const HttpOptions preflight =
      withHeaders({{"Origin", "http://tablet"}, {"Access-Control-Request-Method", "GET"}});
  auto overHttp = http(svc.httpPort(), "OPTIONS", "/ten.txt", preflight);
  EXPECT_EQ(overHttp.status, 204u);
  EXPECT_EQ(overHttp.body, "");
  EXPECT_EQ(overHttp.header("Access-Control-Allow-Origin"), "*");
  EXPECT_EQ(overHttp.header("Access-Control-Allow-Methods"), "GET");
  EXPECT_EQ(overHttp.headerValues("Vary").size(), 3u);

  HttpOptions tlsPreflight = preflight;
  tlsPreflight.tls = true;
  auto overHttps = http(svc.httpsPort(), "OPTIONS", "/ten.txt", tlsPreflight);
  ASSERT_EQ(overHttps.error, "");
  EXPECT_EQ(overHttps.status, 200u) << "over HTTPS the mount serves the OPTIONS request";
  EXPECT_EQ(overHttps.body, "0123456789");
  EXPECT_EQ(overHttps.header("Access-Control-Allow-Origin"), "");

  auto simple = http(svc.httpPort(), "GET", "/ten.txt", withHeaders({{"Origin", "http://tablet"}}));
  EXPECT_EQ(simple.header("Vary"), "Origin");
  EXPECT_EQ(simple.header("Access-Control-Allow-Origin"), "*");
  EXPECT_EQ(simple.header("Access-Control-Allow-Credentials"), "true");
  // Only GET is allowed above, so PUT gets Vary but no allow-origin header.
  auto put = http(svc.httpPort(), "PUT", "/ten.txt", withHeaders({{"Origin", "http://tablet"}}));
  EXPECT_EQ(put.header("Vary"), "Origin");
  EXPECT_EQ(put.header("Access-Control-Allow-Origin"), "");
}

TEST_F(Frame, RefusesMalformedRequestsAndStaysUp) {
  testsupport::Service svc(dir_);
  namespace net = boost::asio;
  auto raw = [&](const std::string& bytes) {
    net::io_context ioc;
    net::ip::tcp::socket s(ioc);
    s.connect({net::ip::address_v4::loopback(), static_cast<unsigned short>(svc.httpPort())});
    boost::system::error_code ec;
    net::write(s, net::buffer(bytes), ec);  // the server may stop reading early
    // Half-closing the send side lets the server see end of input while the reply is still read.
    s.shutdown(net::ip::tcp::socket::shutdown_send, ec);
    std::string reply;
    char buf[4096];
    // Loops while a read returns bytes or no error; end of stream gives 0 bytes with an error and
    // stops it.
    for (std::size_t n; (n = s.read_some(net::buffer(buf), ec)) > 0 || !ec;) reply.append(buf, n);
    return reply;
  };
  EXPECT_EQ(raw("NOT HTTP AT ALL\r\n\r\n").rfind("HTTP/1.1 400 Bad Request\r\n", 0), 0u);
  // A 100000-byte header value must bring a 431 status line.
  EXPECT_EQ(raw("GET / HTTP/1.1\r\nX-Big: " + std::string(100000, 'a') + "\r\n\r\n")
                .rfind("HTTP/1.1 431 ", 0),
            0u);
  raw("GET / HTTP/1.1\r\nContent-Length: 5\r\n\r\nab");  // truncated, then closed: dropped
  // The service still answers a normal request after the three bad ones.
  EXPECT_EQ(http(svc.httpPort(), "GET", "/ten.txt").body, "0123456789");
  EXPECT_TRUE(svc.running());
}

TEST_F(Frame, ServesHttpWithoutCertificate) {
  // Without cert.pem the HTTP listener still serves, HTTPS requests fail, and the https start-up
  // line is logged anyway.
  std::filesystem::remove(dir_.path() / "cert.pem");
  testsupport::Service svc(dir_);
  EXPECT_EQ(http(svc.httpPort(), "GET", "/ten.txt").body, "0123456789");
  EXPECT_NE(http(svc.httpsPort(), "GET", "/ten.txt", withHeaders({}, true)).error, "");
  EXPECT_NE(svc.log().find(" :...啟動https服務: " + std::to_string(dir_.httpsPort()) + "\r\n"),
            std::string::npos);
}

TEST_F(Frame, EndsWithStatusOneWhenHttpCannotListen) {
  {
    namespace net = boost::asio;
    net::io_context ioc;
    // Holds the http port on the IPv6 wildcard for this block, so the service cannot listen there.
    net::ip::tcp::acceptor taken(
        ioc, {net::ip::address_v6::any(), static_cast<unsigned short>(dir_.httpPort())});
    testsupport::Service svc(dir_);
    // Waits up to 20 s for the process to exit, which must end with status 1.
    ASSERT_EQ(svc.waitExit(std::chrono::seconds(20)), 1);
    const std::string console = svc.console();
    EXPECT_NE(console.find("already in use"), std::string::npos) << console;
    auto lines = messages(svc.log());
    ASSERT_FALSE(lines.empty());
    // The http start line is still logged, as the last line, before the failure.
    EXPECT_EQ(lines.back(), "...http 服務Port: " + std::to_string(dir_.httpPort()));
  }
  // An ini holding only ServicePort, its value after a blank, must make the service exit with 1
  // and report an invalid port.
  dir_.write("kavell.ini", "ServicePort= " + std::to_string(dir_.httpPort()) + "\n");
  testsupport::Service svc(dir_);
  EXPECT_EQ(svc.waitExit(std::chrono::seconds(20)), 1);
  EXPECT_NE(svc.console().find("invalid port"), std::string::npos) << svc.console();
}

}  // namespace
