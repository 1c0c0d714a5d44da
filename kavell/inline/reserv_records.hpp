// File: reserv_records.hpp
// The body of the inline reservation webhook (/inlinereserv) as records for web::fromJson.
//
//   pzlib::Result<kavell::intake::ReservBody> body =
//       web::fromJson<kavell::intake::ReservBody>(raw);
#pragma once

#include "web/json.hpp"

#include <cstdint>
#include <string>
#include <tuple>
#include <vector>

namespace kavell::intake {

// TableData: a reserved table, named as the POS knows it.
struct TableData {
  // Joined with '#' by reservTables into the table field of the command. An empty name still takes
  // its place, so "A1" and "" give "A1#".
  std::string Name;
  static constexpr auto fields() { return std::tuple{web::Field{"name", &TableData::Name}}; }
};

// Only Name is read; it ends the open-table command after the last ','.
struct CustomerData {
  std::string CustomerID;
  std::string Name;
  std::string PhoneNumber;
  std::string Email;
  std::string Gender;
  std::string Language;
  static constexpr auto fields() {
    return std::tuple{web::Field{"customerId", &CustomerData::CustomerID},
                      web::Field{"name", &CustomerData::Name},
                      web::Field{"phoneNumber", &CustomerData::PhoneNumber},
                      web::Field{"email", &CustomerData::Email},
                      web::Field{"gender", &CustomerData::Gender},
                      web::Field{"language", &CustomerData::Language}};
  }
};

// OrderID (key "id"), Tables, GroupSize, NumberOfKidChairs and Customer.Name make the command; the
// notes, link and ids are decoded only.
struct ReservData {
  std::string OrderID;
  std::vector<TableData> Tables;
  std::string ReservationLink;
  std::string BranchID;
  std::string CompanyID;
  std::string CustomerNote;
  std::string Note;
  // Both counts are written with std::to_string: a party of 4 with no kid chairs gives "4,0".
  std::int32_t GroupSize = 0;
  std::int32_t NumberOfKidChairs = 0;
  CustomerData Customer;
  static constexpr auto fields() {
    return std::tuple{web::Field{"id", &ReservData::OrderID},
                      web::Field{"tables", &ReservData::Tables},
                      web::Field{"reservationLink", &ReservData::ReservationLink},
                      web::Field{"branchId", &ReservData::BranchID},
                      web::Field{"companyId", &ReservData::CompanyID},
                      web::Field{"customerNote", &ReservData::CustomerNote},
                      web::Field{"note", &ReservData::Note},
                      web::Field{"groupSize", &ReservData::GroupSize},
                      web::Field{"numberOfKidChairs", &ReservData::NumberOfKidChairs},
                      web::Field{"customer", &ReservData::Customer}};
  }
};

// Only Type "reservation-seated" sends a command; each event's type is logged first.
struct ReservEvent {
  std::string Type;  // "reservation-seated", ... compared exactly
  ReservData Data;
  // Unsigned here, unlike the signed OrderEvent timestamp; not read.
  std::uint64_t Timestamp = 0;
  static constexpr auto fields() {
    return std::tuple{web::Field{"type", &ReservEvent::Type},
                      web::Field{"data", &ReservEvent::Data},
                      web::Field{"timestamp", &ReservEvent::Timestamp}};
  }
};

struct ReservBody {
  // Not read; decoded only so that its kind is checked.
  std::uint64_t Timestamp = 0;
  std::vector<ReservEvent> Events;
  static constexpr auto fields() {
    return std::tuple{web::Field{"timestamp", &ReservBody::Timestamp},
                      web::Field{"events", &ReservBody::Events}};
  }
};

}  // namespace kavell::intake
