// File: order_records.hpp
// The body of the inline order webhook (/inlineorder) as records for web::fromJson. Every key
// the platform sends that is listed here is decoded and kind-checked, also the ones the
// command never uses.
//
//   pzlib::Result<kavell::intake::OrderBody> body = web::fromJson<kavell::intake::OrderBody>(raw);
#pragma once

#include "web/json.hpp"

#include <cstdint>
#include <string>
#include <tuple>
#include <vector>

namespace kavell::intake {

// NameData: a name in the platform's languages; only "zh-tw" is read.
struct NameData {
  // This text becomes the name field of each order line built from the item or modifier.
  std::string Zh_tw;
  // Pairs each JSON key with the member it fills; web::fromJson decodes the record through this
  // tuple.
  static constexpr auto fields() { return std::tuple{web::Field{"zh-tw", &NameData::Zh_tw}}; }
};

// The command reads only Name, as custName, and PhoneNumber, as tel1 with each "+886" turned into
// "0"; the rest is decoded only.
struct OrderCustomer {
  std::string CustomerId;
  std::string Name;
  std::string Gender;
  std::string Language;
  std::string Email;
  std::string PhoneNumber;
  // Decoded as a 32-bit number but not used by the command.
  std::int32_t TotalPickedUpOrders = 0;
  static constexpr auto fields() {
    return std::tuple{web::Field{"customerId", &OrderCustomer::CustomerId},
                      web::Field{"name", &OrderCustomer::Name},
                      web::Field{"gender", &OrderCustomer::Gender},
                      web::Field{"language", &OrderCustomer::Language},
                      web::Field{"email", &OrderCustomer::Email},
                      web::Field{"phoneNumber", &OrderCustomer::PhoneNumber},
                      web::Field{"totalPickedUpOrders", &OrderCustomer::TotalPickedUpOrders}};
  }
};

// Emitted by inlineOrderLines as an S2 line right after its item, from ExternalItemId, Name.Zh_tw,
// Quantity, Price and Note.
struct OrderModifier {
  std::string ItemId;
  std::string ExternalItemId;
  std::string OrderItemId;
  std::string ModifierFor;
  NameData Name;
  std::string ModifierId;
  NameData ModifierName;
  std::int32_t Quantity = 0;
  // Used as the line price as it stands; unlike an item's, a modifier's SpecialPrice never
  // replaces it.
  std::int32_t Price = 0;
  // Numeric here, while ItemId and OrderItemId are strings; not read by the command.
  std::int32_t ParentItemId = 0;
  std::int32_t PrepayPrice = 0;
  std::int32_t SpecialPrice = 0;
  std::int32_t PromotionPrice = 0;
  std::string Note;
  static constexpr auto fields() {
    return std::tuple{web::Field{"itemId", &OrderModifier::ItemId},
                      web::Field{"externalItemId", &OrderModifier::ExternalItemId},
                      web::Field{"orderItemId", &OrderModifier::OrderItemId},
                      web::Field{"modifierFor", &OrderModifier::ModifierFor},
                      web::Field{"name", &OrderModifier::Name},
                      web::Field{"modifierId", &OrderModifier::ModifierId},
                      web::Field{"modifierName", &OrderModifier::ModifierName},
                      web::Field{"quantity", &OrderModifier::Quantity},
                      web::Field{"price", &OrderModifier::Price},
                      web::Field{"parentItemId", &OrderModifier::ParentItemId},
                      web::Field{"prepayPrice", &OrderModifier::PrepayPrice},
                      web::Field{"specialPrice", &OrderModifier::SpecialPrice},
                      web::Field{"promotionPrice", &OrderModifier::PromotionPrice},
                      web::Field{"note", &OrderModifier::Note}};
  }
};

// One ordered item, sent as one line with its external code, name, quantity and price, typed S1
// when it has modifiers.
struct OrderItem {
  std::string ItemId;
  std::string ExternalItemId;
  std::string OrderItemId;
  std::int32_t PromotionId = 0;
  NameData Name;
  std::int32_t Quantity = 0;
  // The line price unless SpecialPrice is above zero. The amount, price times Quantity, wraps at
  // 32 bits.
  std::int32_t Price = 0;
  std::int32_t PromotionPrice = 0;
  std::string Note;
  // A value above zero replaces Price for the line, and the old price is logged with the item
  // name.
  std::int32_t SpecialPrice = 0;
  std::int32_t PrepayPrice = 0;
  std::int32_t ParentItemId = 0;
  // Each modifier becomes its own line after the item and adds to both the total and the line
  // count.
  std::vector<OrderModifier> Modifiers;
  static constexpr auto fields() {
    return std::tuple{web::Field{"itemId", &OrderItem::ItemId},
                      web::Field{"externalItemId", &OrderItem::ExternalItemId},
                      web::Field{"orderItemId", &OrderItem::OrderItemId},
                      web::Field{"promotionId", &OrderItem::PromotionId},
                      web::Field{"name", &OrderItem::Name},
                      web::Field{"quantity", &OrderItem::Quantity},
                      web::Field{"price", &OrderItem::Price},
                      web::Field{"promotionPrice", &OrderItem::PromotionPrice},
                      web::Field{"note", &OrderItem::Note},
                      web::Field{"specialPrice", &OrderItem::SpecialPrice},
                      web::Field{"prepayPrice", &OrderItem::PrepayPrice},
                      web::Field{"parentItemId", &OrderItem::ParentItemId},
                      web::Field{"modifiers", &OrderItem::Modifiers}};
  }
};

// Decoded for their kinds only; the command does not use promotions or gifts.
struct OrderPromotionDiscount {
  // The promotion and gift records are decoded only so that their kinds are checked; no field of
  // theirs reaches the command.
  bool IsPercentage = false;
  std::int32_t Value = 0;
  std::int32_t DiscountPrice = 0;
  static constexpr auto fields() {
    return std::tuple{web::Field{"isPercentage", &OrderPromotionDiscount::IsPercentage},
                      web::Field{"value", &OrderPromotionDiscount::Value},
                      web::Field{"discountPrice", &OrderPromotionDiscount::DiscountPrice}};
  }
};

struct OrderPromotion {
  // Filled from key "id", as PromotionType is filled from "type".
  std::string ID;
  std::string PromotionType;
  std::string RedeemCode;
  std::int32_t MinOrderAmount = 0;
  OrderPromotionDiscount Discount;
  static constexpr auto fields() {
    return std::tuple{web::Field{"id", &OrderPromotion::ID},
                      web::Field{"type", &OrderPromotion::PromotionType},
                      web::Field{"redeemCode", &OrderPromotion::RedeemCode},
                      web::Field{"minOrderAmount", &OrderPromotion::MinOrderAmount},
                      web::Field{"discount", &OrderPromotion::Discount}};
  }
};

// Gifts never become order lines, so they add nothing to totalAmt or the line count.
struct OrderGift {
  std::string ItemId;
  std::string ExternalItemId;
  std::int32_t PromotionId = 0;
  NameData Name;
  std::int32_t Quantity = 0;
  std::int32_t Price = 0;
  std::int32_t PromotionPrice = 0;
  std::string Note;
  std::int32_t SpecialPrice = 0;
  std::int32_t PrepayPrice = 0;
  std::vector<OrderModifier> Modifiers;
  static constexpr auto fields() {
    return std::tuple{web::Field{"itemId", &OrderGift::ItemId},
                      web::Field{"externalItemId", &OrderGift::ExternalItemId},
                      web::Field{"promotionId", &OrderGift::PromotionId},
                      web::Field{"name", &OrderGift::Name},
                      web::Field{"quantity", &OrderGift::Quantity},
                      web::Field{"price", &OrderGift::Price},
                      web::Field{"promotionPrice", &OrderGift::PromotionPrice},
                      web::Field{"note", &OrderGift::Note},
                      web::Field{"specialPrice", &OrderGift::SpecialPrice},
                      web::Field{"prepayPrice", &OrderGift::PrepayPrice},
                      web::Field{"modifiers", &OrderGift::Modifiers}};
  }
};

// DisplayID, Note, Customer, EstimatedReadyTime and Items feed the command; the other members are
// decoded only.
struct OrderData {
  std::string OrderID;
  std::string BranchID;
  std::string CompanyID;
  // Used twice: with "_" and the hour suffix as displayID, and alone as PO_ID.
  std::string DisplayID;
  std::string ShortID;
  std::string State;
  std::string OrderType;
  OrderCustomer Customer;
  // Not used; totalAmt is recomputed from the lines instead.
  std::int32_t TransactionTotal = 0;
  std::int32_t TransactionAmountRefunded = 0;
  std::string Currency;
  std::int32_t PromotionDiscount = 0;
  std::string Note;
  // The time fields are 64-bit. Only EstimatedReadyTime is read, divided by 1000 for shipDate and
  // shipTime.
  std::int64_t CreatedAt = 0;
  std::int64_t AcceptedAt = 0;
  std::int64_t ExpectedArrivalTime = 0;
  std::int64_t EstimatedReadyTime = 0;  // milliseconds since 1970-01-01 00:00 UTC
  std::int64_t UpdatedAt = 0;
  // The order of items here is the line order of the command.
  std::vector<OrderItem> Items;
  std::vector<OrderPromotion> Promotions;
  std::vector<OrderGift> Gifts;
  static constexpr auto fields() {
    return std::tuple{
        web::Field{"id", &OrderData::OrderID},
        web::Field{"branchId", &OrderData::BranchID},
        web::Field{"companyId", &OrderData::CompanyID},
        web::Field{"displayId", &OrderData::DisplayID},
        web::Field{"shortId", &OrderData::ShortID},
        web::Field{"state", &OrderData::State},
        web::Field{"orderType", &OrderData::OrderType},
        web::Field{"customer", &OrderData::Customer},
        web::Field{"transactionTotal", &OrderData::TransactionTotal},
        web::Field{"transactionAmountRefunded", &OrderData::TransactionAmountRefunded},
        web::Field{"currency", &OrderData::Currency},
        web::Field{"promotionDiscount", &OrderData::PromotionDiscount},
        web::Field{"note", &OrderData::Note},
        web::Field{"createdAt", &OrderData::CreatedAt},
        web::Field{"acceptedAt", &OrderData::AcceptedAt},
        web::Field{"expectedArrivalTime", &OrderData::ExpectedArrivalTime},
        web::Field{"estimatedReadyTime", &OrderData::EstimatedReadyTime},
        web::Field{"updatedAt", &OrderData::UpdatedAt},
        web::Field{"items", &OrderData::Items},
        web::Field{"promotions", &OrderData::Promotions},
        web::Field{"gifts", &OrderData::Gifts}};
  }
};

// One webhook event: "order-accepted" sends an IL command, "order-cancelled" a DEL command, and
// any other type is skipped.
struct OrderEvent {
  std::string Type;  // "order-accepted", "order-cancelled", ... compared exactly
  // The whole body is decoded before any event is looked at, so a decode failure in any event,
  // even one that would be skipped, stops every command.
  OrderData Data;
  std::int64_t Timestamp = 0;  // seconds since 1970-01-01 00:00 UTC
  static constexpr auto fields() {
    return std::tuple{web::Field{"type", &OrderEvent::Type}, web::Field{"data", &OrderEvent::Data},
                      web::Field{"timestamp", &OrderEvent::Timestamp}};
  }
};

struct OrderBody {
  // Unsigned and not read; each event carries its own signed Timestamp.
  std::uint64_t Timestamp = 0;
  // Events are handled in the order received, each acted-on event sending one command.
  std::vector<OrderEvent> Events;
  static constexpr auto fields() {
    return std::tuple{web::Field{"timestamp", &OrderBody::Timestamp},
                      web::Field{"events", &OrderBody::Events}};
  }
};

}  // namespace kavell::intake
