// The decoding rules of the three webhook bodies, seen through their parse functions: every
// refused body answers "JSON decode error.", logs the decoder's text and sends no command.
#include "kavell/OCard/ocard_order.hpp"
#include "kavell/inline/inline_order.hpp"
#include "kavell/inline/inline_reserv.hpp"

#include "bridge_peer.hpp"
#include "log_capture.hpp"
#include "scoped_folder.hpp"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

using testpeer::BridgePeer;
using testpeer::LogCapture;

// Selects which of the three parse functions a case goes through.
enum class Hook { kOrder, kReserv, kOCard };

// Settings stay at their defaults except for a timeout of 1. The return after the switch is
// reached only for a value outside the three enumerators.
std::string parse(Hook hook, const std::string& body) {
  kavell::Shared sh;
  sh.zrsrvtimeout = 1;
  switch (hook) {
    case Hook::kOrder:
      return kavell::intake::parseInlineOrder(body, sh);
    case Hook::kReserv:
      return kavell::intake::parseInlineReserv(body, sh);
    case Hook::kOCard:
      return kavell::intake::parseOCardOrder(body, sh);
  }
  return {};
}

// nested: an object holding lists nested so that the body is `depth` levels deep in all.
std::string nested(int depth) {
  // The object adds one level and each of the depth - 1 list pairs adds one more. For example,
  // nested(3) gives {"unknown":[[]]}, which is three levels.
  return R"({"unknown":)" + std::string(depth - 1, '[') + std::string(depth - 1, ']') + "}";
}

struct Refusal {
  const char* name;
  Hook hook;
  std::string body;
};

// Decoding checks the whole declared shape, not only the fields that feed the commands. Whole
// numbers refuse fractions, even .0, and exponents. Each field's width is range-checked. A wrong
// kind deep inside nested promotions, gifts or options still refuses the body. Nesting is limited
// to 10,000 levels, and JSON syntax is strict: no leading zeros and no unknown escapes.
const Refusal kRefusals[] = {
    {"empty body", Hook::kOrder, ""},
    {"empty body", Hook::kReserv, ""},
    {"empty body", Hook::kOCard, ""},
    {"only blanks", Hook::kOCard, " \r\n\t"},
    {"not JSON", Hook::kReserv, "events=1"},
    {"truncated", Hook::kOrder, R"({"events":[{"type":"order-accepted","data":{"displayId":"A)"},
    {"truncated after a value", Hook::kOCard, R"({"user":{"name":"x"})"},
    {"top level is a list", Hook::kOrder, R"([{"events":[]}])"},
    {"top level is a text", Hook::kReserv, R"("events")"},
    {"top level is a number", Hook::kOCard, "42"},
    {"top level is true", Hook::kOCard, "true"},
    {"text for a whole number", Hook::kReserv, R"({"events":[{"data":{"groupSize":"4"}}]})"},
    {"number for a text", Hook::kOrder, R"({"events":[{"type":1}]})"},
    {"boolean for a whole number", Hook::kOCard, R"({"user":{"visit_count":true}})"},
    {"object for a list", Hook::kOCard, R"({"order":{"items":{}}})"},
    {"list for an object", Hook::kOCard, R"({"user":[]})"},
    {"text for a list", Hook::kReserv, R"({"events":[{"data":{"tables":"A1"}}]})"},
    {"number for a record in a list", Hook::kReserv, R"({"events":[{"data":{"tables":[1]}}]})"},
    {"fraction in a whole number", Hook::kOCard, R"({"order":{"items":[{"quantity":1.5}]}})"},
    {"fraction with zero digits", Hook::kOCard, R"({"order":{"items":[{"sub_total":30.0}]}})"},
    {"exponent in a whole number", Hook::kOrder,
     R"({"events":[{"data":{"items":[{"price":1e2}]}}]})"},
    {"beyond 32 bits in a field never used", Hook::kOrder,
     R"({"events":[{"data":{"transactionTotal":2147483648}}]})"},
    {"below 32 bits", Hook::kReserv, R"({"events":[{"data":{"numberOfKidChairs":-2147483649}}]})"},
    {"negative for an unsigned 64-bit field", Hook::kOrder, R"({"timestamp":-1})"},
    {"beyond 64 bits", Hook::kReserv, R"({"events":[{"timestamp":18446744073709551616}]})"},
    {"beyond signed 64 bits", Hook::kOrder,
     R"({"events":[{"data":{"estimatedReadyTime":9223372036854775808}}]})"},
    {"huge number", Hook::kOCard, R"({"order":{"item_amount":)" + std::string(400, '9') + "}}"},
    {"huge exponent", Hook::kOCard, R"({"order":{"checkout_amount":1e400}})"},
    {"wrong kind in an unused promotion", Hook::kOrder,
     R"({"events":[{"data":{"promotions":[{"discount":{"isPercentage":"yes"}}]}}]})"},
    {"wrong kind in an unused gift modifier", Hook::kOrder,
     R"({"events":[{"data":{"gifts":[{"modifiers":[{"quantity":"1"}]}]}}]})"},
    {"wrong kind in an unused option", Hook::kOCard,
     R"({"order":{"items":[{"attrs":[{"options":[{"option_id":7}]}]}]}})"},
    {"wrong kind in the name record", Hook::kOrder,
     R"({"events":[{"data":{"items":[{"name":"牛肉麵"}]}}]})"},
    {"nesting deeper than 10,000", Hook::kReserv, nested(10001)},
    {"unterminated text", Hook::kOCard, R"({"order":{"comment":"abc})"},
    {"bad escape", Hook::kOCard, R"({"order":{"comment":"\x"}})"},
    {"leading zero", Hook::kReserv, R"({"events":[{"data":{"groupSize":04}}]})"},
};

// The peer must bind the bridge port so that any command sent would be recorded, and the log
// folder lets the order hook write its copy before decoding. One peer serves all cases and is
// checked once at the end.
TEST(WebhookDecode, RefusedBodiesAnswerDecodeErrorAndSendNothing) {
  BridgePeer peer(3300);
  if (!peer.listening()) GTEST_SKIP() << "127.0.0.1:3300 is in use already";
  testpeer::ScopedFolder here;
  here.make("log");
  for (const Refusal& c : kRefusals) {
    SCOPED_TRACE(c.name);
    LogCapture log;
    EXPECT_EQ(parse(c.hook, c.body), "JSON decode error.");
    const std::vector<std::string> lines = log.messages();
    ASSERT_FALSE(lines.empty());
    const std::string& last = lines.back();
    // The prefix must sit at position 0, and the extra length shows the decoder's own message
    // follows it.
    EXPECT_EQ(last.rfind("JSON decode error.", 0), 0u) << last;
    EXPECT_GT(last.size(), std::string("JSON decode error.").size())
        << "the decoder's text follows";
  }
  EXPECT_TRUE(peer.received().empty()) << "a refused body sends no command";
}

// These bodies decode straight into ReservData with no bridge involved. Keys match without regard
// to letter case, and null reads as an absent field. Unknown keys of any kind are skipped.
// Decoding stops after the first value, so trailing text is ignored. -0 reads as 0, and exactly
// 10,000 levels of nesting still decode.
TEST(WebhookDecode, AcceptedFormsOfTheBody) {
  struct Case {
    const char* name;
    std::string data;  // a ReservData body
    std::string want;  // its command
  };
  const Case kCases[] = {
      {"keys match regardless of letter case",
       R"({"ID":"R1","GroupSize":3,"CUSTOMER":{"Name":"A"}})", "TR62OPENTB00R1,,3,0,A"},
      {"null leaves the field empty",
       R"({"id":null,"tables":null,"groupSize":null,"customer":null})", "TR62OPENTB00,,0,0,"},
      {"unknown keys ignored, whatever their kind",
       R"({"id":"R2","extra":{"deep":[1,2.5,"x",null,true]},"groupSize":1})",
       "TR62OPENTB00R2,,1,0,"},
      {"a second value after the first is not read", R"({"id":"R3"} {"id":"R4"} garbage)",
       "TR62OPENTB00R3,,0,0,"},
      {"whole number with exponent-free negative zero", R"({"id":"R5","groupSize":-0})",
       "TR62OPENTB00R5,,0,0,"},
      {"nesting of 10,000 is still read", nested(10000), "TR62OPENTB00,,0,0,"},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.name);
    auto data = web::fromJson<kavell::intake::ReservData>(c.data);
    ASSERT_TRUE(data.has_value()) << data.error().text;
    EXPECT_EQ(kavell::intake::inlineReservCommand(*data), c.want);
  }
}

}  // namespace
