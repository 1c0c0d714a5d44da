// libFuzzer target: arbitrary bytes as the body of each webhook. Decoding must refuse or accept
// without a crash, leak or undefined behaviour, and an accepted body must build its command.
#include "kavell/OCard/ocard_order.hpp"
#include "kavell/inline/inline_order.hpp"
#include "kavell/inline/inline_reserv.hpp"
#include "kavell/inline/local_time.hpp"
#include "web/json.hpp"

#include <cstddef>
#include <cstdint>
#include <string_view>

namespace {

const pzlib::SystemTime kNow{std::chrono::seconds(1668067500)};

void orders(std::string_view body) {
  pzlib::Result<kavell::intake::OrderBody> r = web::fromJson<kavell::intake::OrderBody>(body);
  if (!r) return;
  for (const kavell::intake::OrderEvent& e : r->Events) {
    // The command without its lines: the lines log price changes, which a fuzzer need not see.
    (void)kavell::intake::inlineOrderCommand(e.Data, "IL", {}, kNow);
    (void)kavell::intake::localClock(e.Timestamp);
  }
}

void reservations(std::string_view body) {
  pzlib::Result<kavell::intake::ReservBody> r = web::fromJson<kavell::intake::ReservBody>(body);
  if (!r) return;
  for (const kavell::intake::ReservEvent& e : r->Events) {
    (void)kavell::intake::inlineReservCommand(e.Data);
  }
}

void ocard(std::string_view body) {
  pzlib::Result<kavell::intake::OCardOrderBody> r =
      web::fromJson<kavell::intake::OCardOrderBody>(body);
  if (!r) return;
  (void)kavell::intake::ocardOrderCommand(*r, kavell::intake::ocardLines(r->Order), kNow);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view body(reinterpret_cast<const char*>(data), size);
  orders(body);
  reservations(body);
  ocard(body);
  return 0;
}
