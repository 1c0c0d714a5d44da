// File: ocard_records.hpp
// The body of the OCard order webhook (/oCardorder) as records for web::fromJson: exactly one
// member order per body.
//
//   pzlib::Result<kavell::intake::OCardOrderBody> body =
//       web::fromJson<kavell::intake::OCardOrderBody>(raw);
#pragma once

#include "web/json.hpp"

#include <cstdint>
#include <string>
#include <tuple>
#include <vector>

namespace kavell::intake {

// Item attributes and their options are decoded for their kinds only; they reach no command.
struct OCardItemOption {
  std::string Option_Name;
  std::string Option_ID;
  // Pairs each JSON key with the member it fills, for web::fromJson. The keys are lowercase, while
  // the member names keep their own casing.
  static constexpr auto fields() {
    return std::tuple{web::Field{"option_name", &OCardItemOption::Option_Name},
                      web::Field{"option_id", &OCardItemOption::Option_ID}};
  }
};

struct OCardItemAttr {
  std::string Attr_Name;
  std::string Attr_ID;
  // Filled from the "options" key.
  std::vector<OCardItemOption> OPtions;
  static constexpr auto fields() {
    return std::tuple{web::Field{"attr_name", &OCardItemAttr::Attr_Name},
                      web::Field{"attr_id", &OCardItemAttr::Attr_ID},
                      web::Field{"options", &OCardItemAttr::OPtions}};
  }
};

struct OCardItemData {
  std::string Item_id;
  std::string Name;
  // A quantity of 0 is allowed; ocardLines then sends a unit price of 0.
  std::int32_t Quantity = 0;
  std::int32_t Sub_Total = 0;  // the line amount; the unit price is Sub_Total / Quantity
  // Decoded, but ocardLines does not read it.
  std::vector<OCardItemAttr> Attrs;
  static constexpr auto fields() {
    return std::tuple{web::Field{"item_id", &OCardItemData::Item_id},
                      web::Field{"name", &OCardItemData::Name},
                      web::Field{"quantity", &OCardItemData::Quantity},
                      web::Field{"sub_total", &OCardItemData::Sub_Total},
                      web::Field{"attrs", &OCardItemData::Attrs}};
  }
};

struct OCardOrderData {
  // Of this record, ocardOrderCommand and ocardLines read only Order_id, Comment and Items. The
  // total they send is summed from the items rather than taken from Item_Amount or
  // Checkout_Amount.
  std::string Order_id;
  std::string Order_Time;
  std::int32_t Item_Amount = 0;
  std::int32_t Checkout_Amount = 0;
  std::string Deliver_Type;
  std::string Comment;
  std::string Currency;
  std::vector<OCardItemData> Items;
  static constexpr auto fields() {
    return std::tuple{web::Field{"order_id", &OCardOrderData::Order_id},
                      web::Field{"order_time", &OCardOrderData::Order_Time},
                      web::Field{"item_amount", &OCardOrderData::Item_Amount},
                      web::Field{"checkout_amount", &OCardOrderData::Checkout_Amount},
                      web::Field{"deliver_type", &OCardOrderData::Deliver_Type},
                      web::Field{"comment", &OCardOrderData::Comment},
                      web::Field{"currency", &OCardOrderData::Currency},
                      web::Field{"items", &OCardOrderData::Items}};
  }
};

struct OCardUserData {
  std::string Cell;  // never sent to the POS
  // Sent as custName in the order command.
  std::string Name;
  // VIP_Name and Visit_Count are decoded, but the command builders do not read them.
  std::string VIP_Name;
  std::int32_t Visit_Count = 0;
  static constexpr auto fields() {
    return std::tuple{web::Field{"cell", &OCardUserData::Cell},
                      web::Field{"name", &OCardUserData::Name},
                      web::Field{"vip_name", &OCardUserData::VIP_Name},
                      web::Field{"visit_count", &OCardUserData::Visit_Count}};
  }
};

// The top-level body: a "user" object and a single "order" object.
struct OCardOrderBody {
  OCardUserData User;
  OCardOrderData Order;
  static constexpr auto fields() {
    return std::tuple{web::Field{"user", &OCardOrderBody::User},
                      web::Field{"order", &OCardOrderBody::Order}};
  }
};

}  // namespace kavell::intake
