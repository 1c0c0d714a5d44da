// File: statements.hpp
// The kitchen's statements on the main catalog, in their SQL Server and SQLite forms. Each
// station condition has its own entry: "{list}" becomes one "?" per station code. An `rno` is
// bound with Args::addInt, so both engines refuse a value that is no whole number.
//
// SQLite keeps date-times as local text "YYYY-MM-DD hh:mm:ss[.fff]": its forms write the fixed
// date and the current time in that form, and read the window start with "-" for "/".
#pragma once

#include "pzdb/statement.hpp"

namespace kavell::kitchen::sql {

using pzdb::ColumnKind;

// ---- qrykds: open lines not yet handled, or written again by the POS after handling ---------

// upddate (column 12) is COALESCE of a date-time, whose type only SQL Server reports.
inline constexpr ColumnKind kQueueKinds[] = {
    ColumnKind::kAuto,     ColumnKind::kAuto,    ColumnKind::kAuto, ColumnKind::kAuto,
    ColumnKind::kAuto,     ColumnKind::kAuto,    ColumnKind::kAuto, ColumnKind::kAuto,
    ColumnKind::kAuto,     ColumnKind::kAuto,    ColumnKind::kAuto, ColumnKind::kAuto,
    ColumnKind::kDateTime, ColumnKind::kDateTime};

inline constexpr pzdb::Statement kQueueAll{
    .tsql =
        "SELECT rno, orderpid, ordertime, tblname, itemname, pricecap, qty, itemtype, "
        "refkptype, remark, delmark, ksmark, COALESCE(upddate, '') AS upddate, filedate "
        "FROM orderi WHERE opdate IS NULL AND (UpdDate IS NULL OR UpdDate < FileDate) "
        "AND COALESCE(TblName, N'') NOT IN (N'KD退單', N'快結') "
        "AND COALESCE(KPort, N'') <> N'補單' "
        "AND COALESCE(ItemName, '') <> '------' AND Price >= 0 AND Qty > 0 AND RNo > ? "
        "ORDER BY rno",
    .sqlite =
        "SELECT rno, orderpid, ordertime, tblname, itemname, pricecap, qty, itemtype, "
        "refkptype, remark, delmark, ksmark, "
        "COALESCE(upddate, '1900-01-01 00:00:00') AS upddate, filedate "
        "FROM orderi WHERE opdate IS NULL AND (UpdDate IS NULL OR UpdDate < FileDate) "
        "AND COALESCE(TblName, '') NOT IN ('KD退單', '快結') AND COALESCE(KPort, '') <> '補單' "
        "AND COALESCE(ItemName, '') <> '------' AND Price >= 0 AND Qty > 0 AND RNo > ? "
        "ORDER BY rno",
    .kinds = kQueueKinds};

inline constexpr pzdb::Statement kQueueStations{
    .tsql =
        "SELECT rno, orderpid, ordertime, tblname, itemname, pricecap, qty, itemtype, "
        "refkptype, remark, delmark, ksmark, COALESCE(upddate, '') AS upddate, filedate "
        "FROM orderi WHERE opdate IS NULL AND (UpdDate IS NULL OR UpdDate < FileDate) "
        "AND COALESCE(TblName, N'') NOT IN (N'KD退單', N'快結') "
        "AND COALESCE(KPort, N'') <> N'補單' "
        "AND COALESCE(ItemName, '') <> '------' AND Price >= 0 AND Qty > 0 AND RNo > ? "
        "AND refkptype IN ({list}) ORDER BY rno",
    .sqlite =
        "SELECT rno, orderpid, ordertime, tblname, itemname, pricecap, qty, itemtype, "
        "refkptype, remark, delmark, ksmark, "
        "COALESCE(upddate, '1900-01-01 00:00:00') AS upddate, filedate "
        "FROM orderi WHERE opdate IS NULL AND (UpdDate IS NULL OR UpdDate < FileDate) "
        "AND COALESCE(TblName, '') NOT IN ('KD退單', '快結') AND COALESCE(KPort, '') <> '補單' "
        "AND COALESCE(ItemName, '') <> '------' AND Price >= 0 AND Qty > 0 AND RNo > ? "
        "AND refkptype IN ({list}) ORDER BY rno",
    .kinds = kQueueKinds};

// ---- qrykds_done: lines handled since the window start ---------------------------------------

// upddate (column 10) as in the queue.
inline constexpr ColumnKind kDoneKinds[] = {
    ColumnKind::kAuto, ColumnKind::kAuto, ColumnKind::kAuto,     ColumnKind::kAuto,
    ColumnKind::kAuto, ColumnKind::kAuto, ColumnKind::kAuto,     ColumnKind::kAuto,
    ColumnKind::kAuto, ColumnKind::kAuto, ColumnKind::kDateTime, ColumnKind::kDateTime};

inline constexpr pzdb::Statement kDoneAll{
    .tsql =
        "SELECT rno, orderpid, ordertime, tblname, itemName, pricecap, Qty, Remark, delmark, "
        "ksmark, COALESCE(upddate, '') AS upddate, Filedate FROM orderi "
        "WHERE opdate IS NULL AND UPDDate >= ? AND COALESCE(KPort, N'') <> N'補單' "
        "ORDER BY ordertime DESC, orderpid, listno",
    .sqlite =
        "SELECT rno, orderpid, ordertime, tblname, itemName, pricecap, Qty, Remark, "
        "delmark, ksmark, COALESCE(upddate, '1900-01-01 00:00:00') AS upddate, Filedate "
        "FROM orderi WHERE opdate IS NULL AND UPDDate >= replace(?, '/', '-') "
        "AND COALESCE(KPort, '') <> '補單' ORDER BY ordertime DESC, orderpid, listno",
    .kinds = kDoneKinds};

inline constexpr pzdb::Statement kDoneStations{
    .tsql =
        "SELECT rno, orderpid, ordertime, tblname, itemName, pricecap, Qty, Remark, delmark, "
        "ksmark, COALESCE(upddate, '') AS upddate, Filedate FROM orderi "
        "WHERE opdate IS NULL AND UPDDate >= ? AND COALESCE(KPort, N'') <> N'補單' "
        "AND refkptype IN ({list}) ORDER BY ordertime DESC, orderpid, listno",
    .sqlite =
        "SELECT rno, orderpid, ordertime, tblname, itemName, pricecap, Qty, Remark, "
        "delmark, ksmark, COALESCE(upddate, '1900-01-01 00:00:00') AS upddate, Filedate "
        "FROM orderi WHERE opdate IS NULL AND UPDDate >= replace(?, '/', '-') "
        "AND COALESCE(KPort, '') <> '補單' AND refkptype IN ({list}) "
        "ORDER BY ordertime DESC, orderpid, listno",
    .kinds = kDoneKinds};

// ---- qrykdscust: open order headers ----------------------------------------------------------

inline constexpr ColumnKind kCustKinds[] = {ColumnKind::kAuto, ColumnKind::kAuto, ColumnKind::kAuto,
                                            ColumnKind::kAuto, ColumnKind::kDateTime};

inline constexpr pzdb::Statement kCust{
    .tsql =
        "SELECT rno, orderpid, tblname, custtotal, filedate  from orderh  Where opdate is null"
        "  order by tblname, rno desc ",
    .kinds = kCustKinds};

// ---- updKDS_I / updKDS_IU: one line, by record number (binds: [mark,] rno) -------------------

inline constexpr pzdb::Statement kMarkLine{
    .tsql = "UPDATE orderi SET UpdDate = '2001/01/01', KSMark = ? WHERE OPDate IS NULL AND RNo = ?",
    .sqlite =
        "UPDATE orderi SET UpdDate = '2001-01-01 00:00:00', KSMark = ? "
        "WHERE OPDate IS NULL AND RNo = ?"};

inline constexpr pzdb::Statement kUnmarkLine{
    .tsql = "UPDATE orderi SET UpdDate = NULL, KSMark = '' WHERE OPDate IS NULL AND RNo = ?"};

// ---- updKDS_A: mark the unmarked lines of an order, then set their handling time -------------
// (binds: mark, orderpid, ordertime[, stations] / orderpid, ordertime[, stations])

inline constexpr pzdb::Statement kMarkOrderAll{
    .tsql =
        "UPDATE orderi SET KSMark = ? WHERE OPDate IS NULL AND KSMark = '' "
        "AND OrderPID = ? AND OrderTime = ?",
    // SQL Server compares texts without trailing blanks: a blank fixed-width mark is empty.
    .sqlite =
        "UPDATE orderi SET KSMark = ? WHERE OPDate IS NULL AND rtrim(KSMark, ' ') = '' "
        "AND OrderPID = ? AND OrderTime = ?"};

inline constexpr pzdb::Statement kMarkOrderStations{
    .tsql =
        "UPDATE orderi SET KSMark = ? WHERE OPDate IS NULL AND KSMark = '' "
        "AND OrderPID = ? AND OrderTime = ? AND refkptype IN ({list})",
    .sqlite =
        "UPDATE orderi SET KSMark = ? WHERE OPDate IS NULL AND rtrim(KSMark, ' ') = '' "
        "AND OrderPID = ? AND OrderTime = ? AND refkptype IN ({list})"};

// The handling time is the database server's clock, with milliseconds on both engines.
inline constexpr pzdb::Statement kHandleOrderAll{
    .tsql =
        "UPDATE orderi SET UpdDate = getDate() WHERE OPDate IS NULL "
        "AND OrderPID = ? AND OrderTime = ?",
    .sqlite =
        "UPDATE orderi SET UpdDate = strftime('%Y-%m-%d %H:%M:%f', 'now', 'localtime') "
        "WHERE OPDate IS NULL AND OrderPID = ? AND OrderTime = ?"};

inline constexpr pzdb::Statement kHandleOrderStations{
    .tsql =
        "UPDATE orderi SET UpdDate = getDate() WHERE OPDate IS NULL "
        "AND OrderPID = ? AND OrderTime = ? AND refkptype IN ({list})",
    .sqlite =
        "UPDATE orderi SET UpdDate = strftime('%Y-%m-%d %H:%M:%f', 'now', 'localtime') "
        "WHERE OPDate IS NULL AND OrderPID = ? AND OrderTime = ? "
        "AND refkptype IN ({list})"};

// ---- updKDS_AU: take the handling of an order back; marks stay (binds as kHandleOrder*) ------

inline constexpr pzdb::Statement kReopenOrderAll{
    .tsql =
        "UPDATE orderi SET UpdDate = NULL WHERE OPDate IS NULL "
        "AND OrderPID = ? AND OrderTime = ?"};

inline constexpr pzdb::Statement kReopenOrderStations{
    .tsql =
        "UPDATE orderi SET UpdDate = NULL WHERE OPDate IS NULL "
        "AND OrderPID = ? AND OrderTime = ? AND refkptype IN ({list})"};

}  // namespace kavell::kitchen::sql
