/*
 * Tests web's JSON writer and reader, which work from a static constexpr fields() tuple of
 * web::Field pairs, each a key and a member pointer. toJson writes keys in tuple order.
 * fromJson<T> fills a T from a body and returns a pzlib::Result whose error text starts with
 * "json: ". The tests pin down the writer's escaping, number forms and null for empty lists. They
 * also pin down the reader's case-insensitive key matching, strict kinds and ranges, handling of
 * duplicate keys, and nesting to 10000 levels on a small thread stack.
 */
#include "web/json.hpp"

#include <gtest/gtest.h>

#include <charconv>
#include <cstdint>
#include <cstring>
#include <limits>
#include <optional>
#include <ostream>
#include <string>
#include <tuple>
#include <vector>

#include <pthread.h>

namespace {

// One set of records, declared once, serves every test in both directions.
struct NameData {
  std::string Zh_tw{};
  // The JSON key "zh-tw" need not match the member's name. The defaulted == lets tests compare
  // whole decoded records.
  static constexpr auto fields() { return std::tuple{web::Field{"zh-tw", &NameData::Zh_tw}}; }
  bool operator==(const NameData&) const = default;
};

// A record nested inside list elements, holding its own nested record and a list of 64-bit
// numbers.
struct ItemData {
  std::string ExternalItemId{};
  std::int32_t Quantity = 0;
  NameData Name{};
  std::vector<std::int64_t> Codes{};
  static constexpr auto fields() {
    return std::tuple{web::Field{"externalItemId", &ItemData::ExternalItemId},
                      web::Field{"quantity", &ItemData::Quantity},
                      web::Field{"name", &ItemData::Name}, web::Field{"codes", &ItemData::Codes}};
  }
  bool operator==(const ItemData&) const = default;
};

// Covers each kind the tests use: signed 32- and 64-bit, unsigned 64-bit, double, bool, a nested
// record, a list of records, a list of strings and a non-ASCII key.
struct Order {
  std::string Order_id{};
  std::int32_t Quantity = 0;
  std::int64_t CreatedAt = 0;
  std::uint64_t Timestamp = 0;
  double Price = 0;
  bool Paid = false;
  NameData Title{};
  std::vector<ItemData> Items{};
  std::vector<std::string> Tags{};
  std::string Size{};  // a key outside ASCII
  static constexpr auto fields() {
    return std::tuple{
        web::Field{"order_id", &Order::Order_id},   web::Field{"quantity", &Order::Quantity},
        web::Field{"createdAt", &Order::CreatedAt}, web::Field{"timestamp", &Order::Timestamp},
        web::Field{"price", &Order::Price},         web::Field{"paid", &Order::Paid},
        web::Field{"title", &Order::Title},         web::Field{"items", &Order::Items},
        web::Field{"tags", &Order::Tags},           web::Field{"größe", &Order::Size}};
  }
  bool operator==(const Order&) const = default;
};

// googletest finds PrintTo, so a mismatching Order is printed as its JSON.
void PrintTo(const Order& o, std::ostream* os) {
  *os << web::toJson(o);
}

// Two keys that differ only in case: each exact key reaches its own field.
struct Pair {
  std::string Lower, Upper;
  static constexpr auto fields() {
    return std::tuple{web::Field{"name", &Pair::Lower}, web::Field{"Name", &Pair::Upper}};
  }
};

// Fills each field with an extreme or awkward value. INT32_MIN is written as -2147483647 - 1
// because the literal 2147483648 does not fit in an int. The second item leaves its name and codes
// empty, which come out as "" and null.
Order fullOrder() {
  Order o;
  o.Order_id = "A<1>&";
  o.Quantity = -2147483647 - 1;
  o.CreatedAt = std::numeric_limits<std::int64_t>::min();
  o.Timestamp = std::numeric_limits<std::uint64_t>::max();
  o.Price = 1.5;
  o.Paid = true;
  o.Title.Zh_tw = "牛肉麵";
  o.Items = {{"P01", 2, {"湯"}, {7, -8}}, {"P02", 0, {}, {}}};
  o.Tags = {"a", "b"};
  o.Size = "L";
  return o;
}

TEST(ToJson, WritesEveryFieldInOrderUnderItsKey) {
  EXPECT_EQ(web::toJson(fullOrder()),
            R"({"order_id":"A\u003c1\u003e\u0026","quantity":-2147483648,)"
            R"("createdAt":-9223372036854775808,"timestamp":18446744073709551615,"price":1.5,)"
            R"("paid":true,"title":{"zh-tw":"牛肉麵"},"items":[)"
            R"({"externalItemId":"P01","quantity":2,"name":{"zh-tw":"湯"},"codes":[7,-8]},)"
            R"({"externalItemId":"P02","quantity":0,"name":{"zh-tw":""},"codes":null}],)"
            R"("tags":["a","b"],"größe":"L"})");
}

// An empty vector becomes null, whether at the top level or in a field, while a non-empty vector
// of records becomes an array.
TEST(ToJson, WritesEmptyListsAsNull) {
  EXPECT_EQ(web::toJson(std::vector<Order>{}), "null");
  EXPECT_EQ(web::toJson(Order{}),
            R"({"order_id":"","quantity":0,"createdAt":0,"timestamp":0,"price":0,"paid":false,)"
            R"("title":{"zh-tw":""},"items":null,"tags":null,"größe":""})");
  EXPECT_EQ(web::toJson(std::vector<NameData>{{"x"}}), R"([{"zh-tw":"x"}])");
}

TEST(ToJson, EscapesTexts) {
  struct Case {
    std::string in;
    std::string want;  // the JSON text without its quotes
  };
  const Case kCases[] = {
      {"plain 中文 😀", "plain 中文 😀"},
      {"a\"b\\c/", R"(a\"b\\c/)"},
      {"<script>&amp;", R"(\u003cscript\u003e\u0026amp;)"},
      {"\n\r\t\b\f", R"(\n\r\t\b\f)"},
      {std::string("\x00\x01\x1f\x7f", 4), "\\u0000\\u0001\\u001f\x7f"},
      {"\xE2\x80\xA8|\xE2\x80\xA9", R"(\u2028|\u2029)"},
      {"a\xFF"
       "b",
       R"(a\ufffdb)"},
      {"\xE4\xB8", R"(\ufffd\ufffd)"},                      // cut short
      {"\xED\xA0\x80", R"(\ufffd\ufffd\ufffd)"},            // a surrogate
      {"\xC0\xAF", R"(\ufffd\ufffd)"},                      // overlong "/"
      {"\xF4\x90\x80\x80", R"(\ufffd\ufffd\ufffd\ufffd)"},  // beyond U+10FFFF
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.want);
    EXPECT_EQ(web::toJson(std::vector<std::string>{c.in}), "[\"" + c.want + "\"]");
  }
}

// Each double is written as the shortest text that reads back to the same value. Plain notation
// runs from 1e-6 up to 1e20, exponent form is used from 1e21 upward and at 1e-7 and below, and the
// sign of -0 is kept. Reading the expected text with from_chars and comparing bits proves each
// expectation round-trips exactly. NaN and infinity have no JSON form and become null.
TEST(ToJson, WritesShortestDoubles) {
  struct Case {
    double in;
    std::string_view want;
  };
  const Case kCases[] = {
      {0.1, "0.1"},
      {2, "2"},
      {-1.5, "-1.5"},
      {123456789.125, "123456789.125"},
      {1e20, "100000000000000000000"},
      {1e21, "1e+21"},
      {1.25e22, "1.25e+22"},
      {0.000001, "0.000001"},
      {1e-7, "1e-7"},
      {-1.2345e-7, "-1.2345e-7"},
      {0.0, "0"},
      {-0.0, "-0"},
      {5e-324, "5e-324"},
      {1.7976931348623157e308, "1.7976931348623157e+308"},
      {0.1 + 0.2, "0.30000000000000004"},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.want);
    const std::string got = web::toJson(std::vector<double>{c.in});
    EXPECT_EQ(got, "[" + std::string(c.want) + "]");
    double back = 1;
    std::from_chars(c.want.data(), c.want.data() + c.want.size(), back);
    EXPECT_EQ(std::memcmp(&back, &c.in, sizeof back), 0) << "does not read back";
  }
  EXPECT_EQ(web::toJson(std::vector<double>{std::numeric_limits<double>::quiet_NaN(),
                                            std::numeric_limits<double>::infinity()}),
            "[null,null]");
}

// Round-trips one full record and a list that also holds a default Order, whose empty lists are
// written as null and read back empty.
TEST(FromJson, ReadsWhatToJsonWrote) {
  const Order o = fullOrder();
  const auto back = web::fromJson<Order>(web::toJson(o));
  ASSERT_TRUE(back) << back.error().text;
  EXPECT_EQ(*back, o);
  const auto rows = web::fromJson<std::vector<Order>>(web::toJson(std::vector<Order>{o, {}}));
  ASSERT_TRUE(rows) << rows.error().text;
  EXPECT_EQ(*rows, (std::vector<Order>{o, {}}));
}

// The designated initializers name only the members that differ from their defaults. Keys match
// without regard to case, including "GRÖßE" for "größe". A top-level null gives a default record.
// The reader stops after the first value, so trailing text is ignored. For duplicate keys, of any
// case, the later value wins. Null empties a list but leaves a nested record as it was.
TEST(FromJson, AcceptsAndFillsFields) {
  struct Case {
    std::string body;
    Order want;
  };
  const Case kCases[] = {
      {R"({"ORDER_ID":"x","Quantity":3,"PAID":true,"GRÖßE":"M"})",
       {.Order_id = "x", .Quantity = 3, .Paid = true, .Size = "M"}},
      {R"({"order_id":null,"quantity":null,"title":null,"items":null,"tags":null})", {}},
      {"null", {}},
      {R"( {"order_id":"first"} {"order_id":"second"})", {.Order_id = "first"}},
      {R"({"order_id":"a"} trailing garbage [)", {.Order_id = "a"}},
      {R"({"order_id":"a","ORDER_ID":"b"})", {.Order_id = "b"}},  // the later one wins
      {R"({"tags":["a"],"tags":null})", {}},                      // null empties a list
      {R"({"tags":["a","b"],"tags":["c"]})", {.Tags = {"c"}}},
      {R"({"title":{"zh-tw":"a"},"title":null})", {.Title = {"a"}}},  // null leaves a field
      {R"({"quantity":2147483647,"createdAt":9223372036854775807})",
       {.Quantity = 2147483647, .CreatedAt = 9223372036854775807}},
      {R"({"quantity":-2147483648,"createdAt":-9223372036854775808,"timestamp":18446744073709551615})",
       {.Quantity = -2147483647 - 1,
        .CreatedAt = std::numeric_limits<std::int64_t>::min(),
        .Timestamp = std::numeric_limits<std::uint64_t>::max()}},
      {R"({"quantity":-0})", {}},
      {R"({"price":7})", {.Price = 7}},
      {R"({"price":1e-400})", {}},
      {R"({"price":9007199254740993})", {.Price = 9007199254740992.0}},
      {R"({"price":2.2250738585072011e-308})", {.Price = 2.2250738585072011e-308}},
      {R"({"items":[null,{"codes":[1,null]}]})", {.Items = {{}, {.Codes = {1, 0}}}}},
      {R"({"order_id":"\u003c\u00e4\ud83d\ude00\n\/"})", {.Order_id = "<ä😀\n/"}},
      {"{\"order_id\":\"a\xFF"
       "b\xE4\xB8\"}",
       {.Order_id = "a\xEF\xBF\xBD"
                    "b\xEF\xBF\xBD\xEF\xBF\xBD"}},
      {"{\"order\xFF_id\":\"x\",\"title\":{\"zh-tw\":\"\xE7\x89\x9B\"}}", {.Title = {"牛"}}},
      {R"({"unknown":"x","extra":{"deep":[1,{"price":1e400,"a":"b"}],"q":1.5},"n":-1})", {}},
  };
  // Further cases: -0 as a whole number is 0, 1e-400 underflows to 0 and is accepted, and 2^53 + 1
  // rounds to the nearest double. Null list elements become default values. An invalid byte in a
  // value becomes U+FFFD, while a key containing one matches no field. Unknown keys are skipped
  // along with everything inside them, even 1e400.
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.body);
    const auto got = web::fromJson<Order>(c.body);
    ASSERT_TRUE(got) << got.error().text;
    EXPECT_EQ(*got, c.want);
  }
}

// Keys are applied in body order. "NAME" has no exact field, so it goes to the first field in
// fields() that folds equal, which is Lower, overwriting "lower". Upper keeps its exact match.
TEST(FromJson, PrefersTheExactKey) {
  const auto got = web::fromJson<Pair>(R"({"Name":"upper","name":"lower","NAME":"folded"})");
  ASSERT_TRUE(got) << got.error().text;
  EXPECT_EQ(got->Lower, "folded");  // no exact match: the first field that folds equal
  EXPECT_EQ(got->Upper, "upper");
}

// Any error anywhere rejects the whole body rather than just one field. This covers bad syntax
// (trailing commas, single quotes, leading zeros, comments, raw control bytes), a top value other
// than an object or null, and a wrong kind at any depth. It also covers a bad value that a later
// duplicate would replace. Whole numbers must have no fraction or exponent, not even 1.0, and must
// fit the field's width.
TEST(FromJson, RefusesTheWholeBody) {
  const std::string kCases[] = {
      // malformed or incomplete
      "",
      "   ",
      "{",
      R"({"order_id":"a")",
      R"({"order_id":)",
      "nul",
      R"({"a":1,})",
      "{'a':1}",
      R"({"a":01})",
      R"({"a":1 /* c */})",
      "{\"order_id\":\"a\x01\"}",
      // wrong kind at the top, in fields, in nested records and in list elements
      "[]",
      R"("text")",
      "1",
      R"({"order_id":1})",
      R"({"order_id":{}})",
      R"({"quantity":"1"})",
      R"({"quantity":true})",
      R"({"paid":1})",
      R"({"paid":"true"})",
      R"({"price":"1.5"})",
      R"({"title":"x"})",
      R"({"title":[]})",
      R"({"title":{"zh-tw":1}})",
      R"({"items":{}})",
      R"({"items":[1]})",
      R"({"items":[{"quantity":1.5}]})",
      R"({"items":[{"codes":["1"]}]})",
      R"({"tags":"a"})",
      R"({"tags":[1]})",
      R"({"tags":[["a"]]})",
      R"({"quantity":"x","quantity":1})",  // a replaced value still counts
      // whole numbers: fractions, exponents, width
      R"({"quantity":1.0})",
      R"({"quantity":1e2})",
      R"({"quantity":1E2})",
      R"({"quantity":-0.0})",
      R"({"quantity":2147483648})",
      R"({"quantity":-2147483649})",
      R"({"quantity":99999999999999999999999})",
      R"({"createdAt":9223372036854775808})",
      R"({"createdAt":-9223372036854775809})",
      R"({"timestamp":-1})",
      R"({"timestamp":18446744073709551616})",
      R"({"items":[{"quantity":4294967296}]})",
      // doubles beyond range
      R"({"price":1e400})",
      R"({"price":-1e400})",
  };
  for (const std::string& body : kCases) {
    SCOPED_TRACE(body);
    const auto got = web::fromJson<Order>(body);
    ASSERT_FALSE(got);
    // rfind from position 0 returns 0 only when the text starts with "json: ".
    EXPECT_EQ(got.error().text.rfind("json: ", 0), 0u) << got.error().text;
  }
}

// Messages quote the key as written in fields(), even inside list elements, and state either the
// expected and found kinds or the number text as it was given.
TEST(FromJson, FailureNamesTheField) {
  EXPECT_EQ(web::fromJson<Order>(R"({"items":[{"quantity":"2"}]})").error().text,
            R"(json: wrong kind for "quantity": expected whole number, got string)");
  EXPECT_EQ(web::fromJson<Order>(R"({"quantity":2147483648})").error().text,
            R"(json: number 2147483648 is out of range for "quantity")");
  EXPECT_EQ(web::fromJson<Order>(R"({"quantity":1e2})").error().text,
            R"(json: "quantity" takes a whole number, got 1e2)");
  EXPECT_EQ(web::fromJson<Order>("[]").error().text,
            "json: wrong kind for the body: expected object, got array");
  EXPECT_EQ(web::fromJson<Order>("").error().text, "json: unexpected end of input");
}

// For example, nested(3) is {"order_id":"a","skip":[[]]}: the object is level one and each bracket
// pair adds a level.
std::string nested(std::size_t depth) {
  // depth counts the outer object too
  return R"({"order_id":"a","skip":)" + std::string(depth - 1, '[') + std::string(depth - 1, ']') +
         "}";
}

// onSmallStack runs fn on a thread with a 512 KiB stack, far less than parsing 10,000 levels
// takes, as a worker thread of some other machine might have.
template <class F>
bool onSmallStack(F fn) {
  // The lambda has no captures, so it converts to the plain function pointer that pthread_create
  // needs. fn is passed by address, which holds because the thread is joined before this function
  // returns. A false result means the thread never started and fn never ran.
  pthread_attr_t attr;
  if (pthread_attr_init(&attr) != 0) return false;
  pthread_t thread;
  const bool started =
      pthread_attr_setstacksize(&attr, 512 * 1024) == 0 && pthread_create(
                                                               &thread, &attr,
                                                               [](void* arg) -> void* {
                                                                 (*static_cast<F*>(arg))();
                                                                 return nullptr;
                                                               },
                                                               &fn) == 0;
  pthread_attr_destroy(&attr);
  if (started) pthread_join(thread, nullptr);
  return started;
}

// The optionals are filled on the other thread and read here after the join. The prefix
// {"order_id":"a","skip": takes bytes 0 to 22, so with depth 10001 the 10000th bracket, which
// opens level 10001, sits at byte 23 + 9999 = 10022. 200000 unclosed brackets must fail without
// exhausting the 512 KiB stack.
TEST(FromJson, AcceptsNestingTo10000EvenOnASmallStack) {
  std::optional<pzlib::Result<Order>> deepest, deeper, unclosed;
  ASSERT_TRUE(onSmallStack([&] {
    deepest = web::fromJson<Order>(nested(10000));
    deeper = web::fromJson<Order>(nested(10001));
    unclosed = web::fromJson<Order>(std::string(200000, '['));
  }));
  ASSERT_TRUE(*deepest) << deepest->error().text;
  EXPECT_EQ((*deepest)->Order_id, "a");
  ASSERT_FALSE(*deeper);
  EXPECT_EQ(deeper->error().text, "json: too deep at byte 10022");
  EXPECT_FALSE(*unclosed);
}

}  // namespace
