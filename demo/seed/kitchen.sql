-- Demo store, catalog TRSQL, applied after trsql.sql: a busy evening for the kitchen screen.
-- More open orders, later rounds of orders already seated, lines the cooks marked one by one,
-- and orders handled within the last hour, over the wok station (1) and the drinks bar (2).
-- Times are relative to the moment the store is made.

-- Rounds: order number n (order id = today's date and n in four digits, as in trsql.sql),
-- round r (a later round of an order has its own order time), table, minutes since the round
-- was taken, guests (for a new order's header), and minutes since the kitchen handled the
-- round (NULL while it is open).
CREATE TEMP TABLE kds_round (n INTEGER, r INTEGER, tbl TEXT, minutes INTEGER, guests INTEGER,
                             handled INTEGER);
INSERT INTO kds_round VALUES
  (1,  2, 'A01',   7, NULL, NULL),
  (3,  2, 'B01',   2, NULL, NULL),
  (5,  2, 'A05',  21, NULL,    8),
  (7,  1, 'A02',  31,    4, NULL),
  (8,  1, 'B02',  22,   10, NULL),
  (9,  1, 'C02',  16,    2, NULL),
  (10, 1, 'A04',   9,    2, NULL),
  (11, 1, 'C01',  44,    3,   19),
  (12, 1, '外帶2', 1,    1, NULL);

CREATE TEMP VIEW kds_times AS
SELECT n, r, tbl, guests, minutes, handled,
       strftime('%Y%m%d', 'now', 'localtime') || printf('%04d', n) AS pid,
       strftime('%H:%M:%S', 'now', 'localtime', printf('-%d minutes', minutes)) AS otime,
       datetime('now', 'localtime', printf('-%d minutes', minutes)) AS filed
FROM kds_round;

INSERT INTO orderh (orderpid, tblname, custtotal, filedate, opdate)
SELECT pid, tbl, guests, filed, NULL FROM kds_times WHERE r = 1 ORDER BY n;

-- Lines: order, round, line number, menu item, quantity, remark, delmark, minutes after the
-- order time at which the cook marked the line (NULL: not marked), and minutes ago at which
-- the POS wrote the line again (NULL: never).
CREATE TEMP TABLE kds_line (n INTEGER, r INTEGER, listno INTEGER, itemcode TEXT, qty NUMERIC,
                            remark TEXT, delmark TEXT, marked INTEGER, rewritten INTEGER);
INSERT INTO kds_line VALUES
  (1,  2, 11, 'M0201', 1, '加麵',       '',  NULL, NULL),
  (1,  2, 12, 'M0304', 2, '去冰',       '',  NULL, NULL),
  (3,  2, 11, 'M0301', 2, '少冰',       '',  NULL, NULL),
  (3,  2, 12, 'M0302', 2, '',           '',  NULL, NULL),
  (3,  2, 13, 'M0304', 1, '微糖',       '',  NULL, NULL),
  (5,  2, 11, 'M0102', 1, '',           '',  NULL, NULL),
  (5,  2, 12, 'M0304', 2, '',           '',  NULL, NULL),
  (7,  1,  1, 'M0101', 1, '',           '',  12,   NULL),
  (7,  1,  2, 'M0102', 1, '不辣',       '',  18,   NULL),
  (7,  1,  3, 'M0103', 1, '',           '',  NULL, NULL),
  (7,  1,  4, 'M0202', 4, '',           '',  NULL, NULL),
  (7,  1,  5, 'M0301', 2, '半糖 少冰',  '',  25,   NULL),
  (7,  1,  6, 'M0304', 2, '',           '',  NULL, NULL),
  (8,  1,  1, 'M0101', 2, '',           '',  NULL, NULL),
  (8,  1,  2, 'M0102', 2, '小辣',       '',  NULL, NULL),
  (8,  1,  3, 'M0103', 3, '',           '',  10,   NULL),
  (8,  1,  4, 'M0201', 4, '2碗不要蔥',  '',  NULL, NULL),
  (8,  1,  5, 'M0202', 6, '',           '',  NULL, NULL),
  (8,  1,  6, 'M0301', 5, '',           '',  NULL, NULL),
  (8,  1,  7, 'M0302', 3, '',           '',  NULL, NULL),
  (8,  1,  8, 'M0304', 2, '熱',         '',  NULL, NULL),
  (9,  1,  1, 'M0201', 1, '',           '',  NULL, NULL),
  (9,  1,  2, 'M0202', 1, '',           '1', NULL, NULL),
  (9,  1,  3, 'M0103', 1, '少油',       '',  NULL, NULL),
  (9,  1,  4, 'M0302', 2, '',           '',  NULL, NULL),
  (10, 1,  1, 'M0102', 1, '',           '',  NULL, NULL),
  (10, 1,  2, 'M0202', 2, '',           '',  NULL, NULL),
  (10, 1,  3, 'M0301', 1, '去冰',       '',  NULL, NULL),
  (11, 1,  1, 'M0101', 1, '',           '',  NULL, NULL),
  (11, 1,  2, 'M0201', 2, '',           '',  NULL, 6),
  (11, 1,  3, 'M0304', 3, '',           '',  NULL, NULL),
  (12, 1,  1, 'M0202', 3, '外帶 分開裝', '', NULL, NULL),
  (12, 1,  2, 'M0301', 3, '外帶',       '',  NULL, NULL);

INSERT INTO orderi (OrderPID, OrderTime, TblName, listno, typeno, itemcode, ItemName, itemtype,
                    pricetype, pricecap, Qty, Price, amt, refkptype, Remark, delmark, KPort,
                    KSMark, UpdDate, FileDate, OPDate, refcheckno)
SELECT t.pid, t.otime, t.tbl, l.listno, m.typeno, m.itemcode, m.itemname, 'A', '1',
       CASE WHEN m.typeno = 3 THEN '中杯' ELSE '' END,
       l.qty, m.price, l.qty * m.price, ltrim(m.kptype, '-'), l.remark, l.delmark, '',
       CASE
         WHEN l.marked IS NOT NULL
           THEN strftime('%H:%M:%S', 'now', 'localtime', printf('-%d minutes', t.minutes - l.marked))
         WHEN t.handled IS NOT NULL
           THEN strftime('%H:%M:%S', 'now', 'localtime', printf('-%d minutes', t.handled))
         ELSE '' END,
       CASE
         WHEN t.handled IS NOT NULL THEN datetime('now', 'localtime', printf('-%d minutes', t.handled))
         WHEN l.marked IS NOT NULL THEN '2001-01-01 00:00:00'
         END,
       CASE
         WHEN l.rewritten IS NOT NULL THEN datetime('now', 'localtime', printf('-%d minutes', l.rewritten))
         ELSE t.filed END,
       NULL, ''
FROM kds_line l
JOIN kds_times t ON t.n = l.n AND t.r = l.r
JOIN menuitem m ON m.itemcode = l.itemcode
ORDER BY t.minutes DESC, l.n, l.listno;

DROP VIEW kds_times;
DROP TABLE kds_line;
DROP TABLE kds_round;
