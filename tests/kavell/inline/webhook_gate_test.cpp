/*
 * Tests the token gate for incoming webhooks, table-driven where it can be. admitWebhook returns
 * an empty optional when a request is admitted. When it refuses, it returns a 403 reply with body
 * "forbidden" and logs one line naming the source address and path, but never the token. Each case
 * opens its own LogCapture, so log.messages() holds only that case's lines. Further tests check
 * that the two platforms read separate tokens from Shared, that X-Forwarded-For replaces the peer
 * address in the log, and that logOpenWebhooks warns once for each platform whose token is unset.
 */
#include "kavell/inline/webhook_gate.hpp"

#include "log_capture.hpp"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

using kavell::intake::admitWebhook;
using testpeer::LogCapture;

// Only the raw query varies between cases; the method, path and peer address stay fixed, so each
// expected log line can be written out in full.
web::Request webhook(std::string rawQuery) {
  web::Request req;
  req.method = "POST";
  req.path = "/inlineorder";
  req.rawQuery = std::move(rawQuery);
  req.peerAddress = "198.51.100.4";
  return req;
}

TEST(AdmitWebhook, TokenRules) {
  struct Case {
    const char* name;
    std::string token;  // the setting
    std::string rawQuery;
    bool admitted;
    std::string wantLog;
  };
  // An empty token setting disables the check, so any query passes. For the decoding row,
  // "a+b%2F%2B" decodes as form data: "+" becomes a space, "%2F" becomes "/" and "%2B" becomes
  // "+", giving "a b/+", which equals the setting.
  const Case kCases[] = {
      {"no token set: open", "", "", true, ""},
      {"no token set: any token passes", "", "token=whatever", true, ""},
      {"matching token", "s3cr3t", "token=s3cr3t", true, ""},
      {"matching token among other parameters", "s3cr3t", "a=1&token=s3cr3t&b=2", true, ""},
      {"token compared after query decoding", "a b/+", "token=a+b%2F%2B", true, ""},
      {"missing token", "s3cr3t", "", false,
       "webhook refused, no token: from IP:198.51.100.4 path:/inlineorder"},
      {"wrong token", "s3cr3t", "token=s3cr3u", false,
       "webhook refused, wrong token: from IP:198.51.100.4 path:/inlineorder"},
      {"prefix of the token", "s3cr3t", "token=s3cr3", false,
       "webhook refused, wrong token: from IP:198.51.100.4 path:/inlineorder"},
      {"token with extra bytes", "s3cr3t", "token=s3cr3tX", false,
       "webhook refused, wrong token: from IP:198.51.100.4 path:/inlineorder"},
      {"empty token given", "s3cr3t", "token=", false,
       "webhook refused, wrong token: from IP:198.51.100.4 path:/inlineorder"},
      {"letter case counts", "s3cr3t", "token=S3CR3T", false,
       "webhook refused, wrong token: from IP:198.51.100.4 path:/inlineorder"},
      {"only the first token counts", "s3cr3t", "token=bad&token=s3cr3t", false,
       "webhook refused, wrong token: from IP:198.51.100.4 path:/inlineorder"},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.name);
    LogCapture log;
    // A value means refused; std::nullopt means admitted, hence the negation before comparing with
    // c.admitted.
    std::optional<web::Reply> refused = admitWebhook(webhook(c.rawQuery), c.token);
    EXPECT_EQ(!refused.has_value(), c.admitted);
    if (refused) {
      EXPECT_EQ(refused->status, 403u);
      EXPECT_EQ(refused->body, "forbidden");
    }
    const std::vector<std::string> lines = log.messages();
    EXPECT_EQ(lines,
              c.wantLog.empty() ? std::vector<std::string>{} : std::vector<std::string>{c.wantLog});
    // The loop body runs only when a line was logged, which happens only in refused cases, where
    // the token is non-empty. An empty c.token would match at position 0 of any line.
    for (const std::string& line : lines) {
      EXPECT_EQ(line.find(c.token), std::string::npos) << "the secret never reaches the log";
    }
  }
}

// admitInline compares only against inlinetoken and admitOCard only against ocardtoken, so each
// platform's token is refused by the other's gate.
TEST(AdmitWebhook, EachPlatformHasItsOwnToken) {
  kavell::Shared sh;
  sh.inlinetoken = "in-1";
  sh.ocardtoken = "oc-1";
  LogCapture log;
  EXPECT_FALSE(kavell::intake::admitInline(webhook("token=in-1"), sh).has_value());
  EXPECT_TRUE(kavell::intake::admitInline(webhook("token=oc-1"), sh).has_value());
  EXPECT_FALSE(kavell::intake::admitOCard(webhook("token=oc-1"), sh).has_value());
  EXPECT_TRUE(kavell::intake::admitOCard(webhook("token=in-1"), sh).has_value());
}

// With the header present, the log shows its whole value, both addresses and the comma, in place
// of the peer address. The path comes from the request, so it reads /oCardorder here.
TEST(AdmitWebhook, SourceAddressFromForwardedHeader) {
  web::Request req = webhook("");
  req.path = "/oCardorder";
  req.headers.push_back({"X-Forwarded-For", "203.0.113.1, 10.1.1.1"});
  LogCapture log;
  ASSERT_TRUE(admitWebhook(req, "t").has_value());
  EXPECT_EQ(log.messages(),
            std::vector<std::string>{"webhook refused, no token: from IP:203.0.113.1, 10.1.1.1 "
                                     "path:/oCardorder"});
}

TEST(LogOpenWebhooks, OneWarningPerPlatformWithoutToken) {
  const std::string inlineOpen =
      "warning: inlinetoken is not set; /inlineorder and /inlinereserv accept requests from "
      "anyone";
  const std::string ocardOpen =
      "warning: ocardtoken is not set; /oCardorder accepts requests "
      "from anyone";
  struct Case {
    std::string inlinetoken, ocardtoken;
    std::vector<std::string> want;
  };
  // Each unset token adds one warning. When both are missing, the inline warning comes before the
  // ocard one; both set gives no output.
  const Case kCases[] = {
      {"", "", {inlineOpen, ocardOpen}},
      {"a", "", {ocardOpen}},
      {"", "b", {inlineOpen}},
      {"a", "b", {}},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.inlinetoken + "/" + c.ocardtoken);
    kavell::Shared sh;
    sh.inlinetoken = c.inlinetoken;
    sh.ocardtoken = c.ocardtoken;
    LogCapture log;
    kavell::intake::logOpenWebhooks(sh);
    EXPECT_EQ(log.messages(), c.want);
  }
}

}  // namespace
