// File: kds_query.hpp
// The kitchen screens' three read-only lists on the main catalog: the queue of lines still to
// prepare (qrykds), the lines handled lately (qrykds_done) and the open orders (qrykdscust).
// Each answers a JSON list of its own Rst records, "NoData" when there is none, or
// "qrykds查詢錯誤" when the query fails. They block on the database.
//
//   GET /qrykds/0/2,5          -> [{"rno":"7","orderpid":"A001",...,"upddate":"","filedate":...}]
//   GET /qrykds_done/2/*       -> lines handled in the last two hours, or "NoData"
#pragma once

#include "kavell/shared.hpp"
#include "web/json.hpp"
#include "web/message.hpp"

#include <string>
#include <tuple>

namespace kavell::kitchen {

namespace queue {
// Rst: one line of the kitchen queue; upddate is cut to the date, filedate to the second.
struct Rst {
  std::string Rno, Orderpid, Ordertime, Tblname, Itemname, Pricecap, Qty, Itemtype, Refkptype,
      Remark, Delmark, Ksmark, Upddate, Filedate;
  static constexpr auto fields() {
    return std::tuple{web::Field{"rno", &Rst::Rno},
                      web::Field{"orderpid", &Rst::Orderpid},
                      web::Field{"ordertime", &Rst::Ordertime},
                      web::Field{"tblname", &Rst::Tblname},
                      web::Field{"itemname", &Rst::Itemname},
                      web::Field{"pricecap", &Rst::Pricecap},
                      web::Field{"qty", &Rst::Qty},
                      web::Field{"itemtype", &Rst::Itemtype},
                      web::Field{"refkptype", &Rst::Refkptype},
                      web::Field{"remark", &Rst::Remark},
                      web::Field{"delmark", &Rst::Delmark},
                      web::Field{"ksmark", &Rst::Ksmark},
                      web::Field{"upddate", &Rst::Upddate},
                      web::Field{"filedate", &Rst::Filedate}};
  }
};
}  // namespace queue

namespace done {
// Rst: one handled line; upddate and filedate in the full date-time text.
struct Rst {
  std::string Rno, Orderpid, Ordertime, Tblname, Itemname, Pricecap, Qty, Remark, Delmark, Ksmark,
      Upddate, Filedate;
  static constexpr auto fields() {
    return std::tuple{web::Field{"rno", &Rst::Rno},
                      web::Field{"orderpid", &Rst::Orderpid},
                      web::Field{"ordertime", &Rst::Ordertime},
                      web::Field{"tblname", &Rst::Tblname},
                      web::Field{"itemname", &Rst::Itemname},
                      web::Field{"pricecap", &Rst::Pricecap},
                      web::Field{"qty", &Rst::Qty},
                      web::Field{"remark", &Rst::Remark},
                      web::Field{"delmark", &Rst::Delmark},
                      web::Field{"ksmark", &Rst::Ksmark},
                      web::Field{"upddate", &Rst::Upddate},
                      web::Field{"filedate", &Rst::Filedate}};
  }
};
}  // namespace done

namespace cust {
// Rst: one open order header; filedate cut to the second.
struct Rst {
  std::string Rno, Orderpid, Tblname, Custtotal, Filedate;
  static constexpr auto fields() {
    return std::tuple{web::Field{"rno", &Rst::Rno}, web::Field{"orderpid", &Rst::Orderpid},
                      web::Field{"tblname", &Rst::Tblname},
                      web::Field{"custtotal", &Rst::Custtotal},
                      web::Field{"filedate", &Rst::Filedate}};
  }
};
}  // namespace cust

// qrykds: GET /qrykds/{rno}/{klist}: open lines above record number `rno` for the stations
// of `klist`, oldest first.
web::Reply qrykds(const web::Request& req, const Shared& shared);

// qrykds_done: GET /qrykds_done/{qryhours}/{klist}: lines handled within the last `qryhours`
// hours. Logs the request and writes the window start and the statement to standard error.
web::Reply qrykds_done(const web::Request& req, const Shared& shared);

// qrykdscust: GET /qrykdscust: open order headers by table, one per run of equal order ids.
web::Reply qrykdscust(const web::Request& req, const Shared& shared);

}  // namespace kavell::kitchen
