-- Demo store, catalog TRSQL: table plan, open orders for two kitchen stations, menu with
-- stopped items, code tables and store parameters. Times are set relative to the moment the
-- store is made, so the kitchen queue looks current. Date-times are local time as text
-- 'YYYY-MM-DD HH:MM:SS[.fff]' in DATETIME columns.
PRAGMA journal_mode = WAL;

CREATE TABLE xxparam (
  rno        INTEGER PRIMARY KEY,
  ParamID    VARCHAR(30) NOT NULL,
  ParamName  NVARCHAR(40),
  ParamValue NVARCHAR(100),
  Remark     NVARCHAR(100)
);
INSERT INTO xxparam (ParamID, ParamName, ParamValue, Remark) VALUES
  ('UseItemReturn', '退菜扣數',   'y',        '點餐查詢扣除退菜數量'),
  ('StoreName',     '店名',       '凱威小館', NULL),
  ('ServiceRate',   '服務費率',   '10',       '%'),
  ('TaxRate',       '稅率',       '5',        '%'),
  ('OpenTime',      '營業時間',   '11:00-21:30', ''),
  ('KDSRefresh',    '廚房刷新秒', '5',        'kitchen screen polling');

CREATE TABLE xxCODE (
  RNo      INTEGER PRIMARY KEY,
  CodeType VARCHAR(20) NOT NULL,
  Code     VARCHAR(10) NOT NULL,
  Dscp     NVARCHAR(40),
  ProgCode VARCHAR(10),
  DscpE    VARCHAR(40),
  Remark   NVARCHAR(60),
  FileDate DATETIME,
  upddate  DATETIME
);
INSERT INTO xxCODE (CodeType, Code, Dscp, ProgCode, DscpE, Remark, FileDate, upddate) VALUES
  ('UserID',  '001', '王店長', 'MGR', 'Manager',      '',       datetime('now', 'localtime', '-90 days'), NULL),
  ('UserID',  '002', '李小美', 'SRV', 'Server',       '',       datetime('now', 'localtime', '-90 days'), datetime('now', 'localtime', '-3 days')),
  ('UserID',  '003', '陳阿明', 'CHF', 'Chef',         '',       datetime('now', 'localtime', '-60 days'), NULL),
  ('PayType', 'P01', '現金',   'CASH', 'Cash',        '',       datetime('now', 'localtime', '-90 days'), NULL),
  ('PayType', 'P02', '信用卡', 'CARD', 'Credit card', '',       datetime('now', 'localtime', '-90 days'), NULL),
  ('PayType', 'P03', 'LINE Pay', 'LINE', 'LINE Pay',  '行動支付', datetime('now', 'localtime', '-30 days'), datetime('now', 'localtime', '-1 days')),
  ('KPType',  'K1',  '熱炒區', '1', 'Wok station',    '廚房一', datetime('now', 'localtime', '-90 days'), NULL),
  ('KPType',  'K2',  '飲料吧', '2', 'Drinks bar',     '廚房二', datetime('now', 'localtime', '-90 days'), NULL),
  ('Taste',   'T01', '少冰',   '',  'Less ice',       '',       datetime('now', 'localtime', '-90 days'), NULL),
  ('Taste',   'T02', '去冰',   '',  'No ice',         '',       datetime('now', 'localtime', '-90 days'), NULL),
  ('Taste',   'T03', '不辣',   '',  'Not spicy',      '',       datetime('now', 'localtime', '-90 days'), NULL),
  ('Taste',   'T04', '小辣',   '',  'Mild',           '',       datetime('now', 'localtime', '-90 days'), NULL);

CREATE TABLE tblarea (
  areano   VARCHAR(4) PRIMARY KEY,
  areaname NVARCHAR(20)
);
INSERT INTO tblarea (areano, areaname) VALUES
  ('A', '一樓大廳'),
  ('B', '二樓包廂'),
  ('C', '戶外露台');

-- remark 'X' takes a table out of the plan; area 'T' (take-away) has no tblarea row.
CREATE TABLE tblinfo (
  areano   VARCHAR(4),
  tblno    VARCHAR(6),
  tblname  NVARCHAR(20),
  tbltype  VARCHAR(4),
  seqcount INTEGER,
  remark   NVARCHAR(20)
);
INSERT INTO tblinfo (areano, tblno, tblname, tbltype, seqcount, remark) VALUES
  ('A', '01', 'A01', '4', 1, ''),
  ('A', '02', 'A02', '4', 0, ''),
  ('A', '03', 'A03', '2', 2, ''),
  ('A', '04', 'A04', '2', 0, ''),
  ('A', '05', 'A05', '6', 0, ''),
  ('A', '06', 'A06', '6', 0, 'X'),
  ('B', '01', 'B01', '10', 1, '包廂'),
  ('B', '02', 'B02', '10', 0, '包廂'),
  ('C', '01', 'C01', '4', 0, '露台'),
  ('C', '02', 'C02', '4', 0, NULL),
  ('T', '01', '外帶1', '1', 1, '');

-- kptype: kitchen station; a leading "-" marks an item as stopped. typeno/itemno 900 and up
-- are system items.
CREATE TABLE menuitem (
  typeno   INTEGER,
  itemno   INTEGER,
  itemcode VARCHAR(10),
  itemname NVARCHAR(40),
  kptype   VARCHAR(4),
  price    NUMERIC
);
INSERT INTO menuitem (typeno, itemno, itemcode, itemname, kptype, price) VALUES
  (1, 1, 'M0101', '宮保雞丁',   '1',  220),
  (1, 2, 'M0102', '麻婆豆腐',   '1',  180),
  (1, 3, 'M0103', '炒青菜',     '1',  120),
  (1, 4, 'M0104', '三杯中卷',   '-1', 280),
  (2, 1, 'M0201', '牛肉麵',     '1',  200),
  (2, 2, 'M0202', '滷肉飯',     '1',   45),
  (2, 3, 'M0203', '蝦仁蛋炒飯', '-1', 150),
  (3, 1, 'M0301', '珍珠奶茶',   '2',   65),
  (3, 2, 'M0302', '檸檬愛玉',   '2',   55),
  (3, 3, 'M0303', '冬瓜檸檬',   '-2',  55),
  (3, 4, 'M0304', '紅茶',       '2',   35),
  (9, 900, 'S9900', '服務費',   '-9',   0),
  (900, 1, 'S0001', '折扣',     '-9',   0);

CREATE TABLE orderh (
  rno       INTEGER PRIMARY KEY,
  orderpid  VARCHAR(20),
  tblname   NVARCHAR(20),
  custtotal INTEGER,
  filedate  DATETIME,
  opdate    DATETIME
);

-- One row per order line. KSMark: the kitchen's mark time (hh:mm:ss) or ''; UpdDate: when the
-- kitchen handled the line (2001-01-01 for a line marked on its own); OPDate: set once the
-- order is closed; refcheckno: the check number once paid.
CREATE TABLE orderi (
  RNo        INTEGER PRIMARY KEY,
  OrderPID   VARCHAR(20),
  OrderTime  VARCHAR(10),
  TblName    NVARCHAR(20),
  listno     INTEGER,
  typeno     INTEGER,
  itemcode   VARCHAR(10),
  ItemName   NVARCHAR(40),
  itemtype   VARCHAR(4),
  pricetype  VARCHAR(4),
  pricecap   NVARCHAR(20),
  Qty        NUMERIC,
  Price      NUMERIC,
  amt        NUMERIC,
  refkptype  VARCHAR(4),
  Remark     NVARCHAR(60),
  delmark    VARCHAR(4),
  KPort      NVARCHAR(10),
  KSMark     VARCHAR(8),
  UpdDate    DATETIME,
  FileDate   DATETIME,
  OPDate     DATETIME,
  refcheckno VARCHAR(12)
);

-- The orders: an order id of today's date and a number, its time, its table, and how long ago
-- it was taken.
CREATE TEMP TABLE demo_order (n INTEGER, tbl TEXT, minutes INTEGER, guests INTEGER, closed INTEGER);
INSERT INTO demo_order VALUES
  (1, 'A01', 25, 4, 0),
  (2, 'A03', 12, 2, 0),
  (3, 'B01',  5, 8, 0),
  (4, '外帶1', 3, 1, 0),
  (5, 'A05', 48, 5, 0),
  (6, 'C01', 95, 3, 1);

CREATE TEMP VIEW demo_times AS
SELECT n, tbl, guests, closed,
       strftime('%Y%m%d', 'now', 'localtime') || printf('%04d', n) AS pid,
       strftime('%H:%M:%S', 'now', 'localtime', printf('-%d minutes', minutes)) AS otime,
       datetime('now', 'localtime', printf('-%d minutes', minutes)) AS filed,
       minutes
FROM demo_order;

INSERT INTO orderh (orderpid, tblname, custtotal, filedate, opdate)
SELECT pid, tbl, guests, filed,
       CASE WHEN closed = 1 THEN datetime('now', 'localtime', '-30 minutes') END
FROM demo_times ORDER BY n;

-- Lines: order number, line number, menu item, quantity, remark, delmark, kitchen state
-- ('new', 'marked' = marked on its own, 'done' = handled), KPort.
CREATE TEMP TABLE demo_line (n INTEGER, listno INTEGER, itemcode TEXT, qty NUMERIC, remark TEXT,
                             delmark TEXT, state TEXT, kport TEXT);
INSERT INTO demo_line VALUES
  (1, 1, 'M0101', 1, '不辣',  '',  'new',    ''),
  (1, 2, 'M0103', 2, '',      '',  'marked', ''),
  (1, 3, 'M0301', 2, '少冰',  '',  'new',    ''),
  (1, 4, 'M0202', 3, '',      '1', 'new',    ''),
  (2, 1, 'M0201', 1, '小辣',  '',  'new',    ''),
  (2, 2, 'M0202', 2, '',      '',  'new',    ''),
  (2, 3, 'M0304', 1, '去冰',  '',  'new',    ''),
  (3, 1, 'M0102', 2, '',      '',  'new',    ''),
  (3, 2, 'M0101', 1, '',      '',  'new',    ''),
  (3, 3, 'M0302', 4, '少冰',  '',  'new',    ''),
  (3, 4, 'M0301', 4, '',      '',  'new',    ''),
  (4, 1, 'M0202', 2, '外帶',  '',  'new',    ''),
  (4, 2, 'M0304', 2, '外帶',  '',  'new',    ''),
  (5, 1, 'M0201', 2, '',      '',  'done',   ''),
  (5, 2, 'M0302', 1, '',      '',  'done',   ''),
  (5, 3, 'M0103', 1, '',      '',  'new',    '補單'),
  (6, 1, 'M0101', 1, '',      '',  'done',   ''),
  (6, 2, 'M0301', 3, '',      '',  'done',   '');

INSERT INTO orderi (OrderPID, OrderTime, TblName, listno, typeno, itemcode, ItemName, itemtype,
                    pricetype, pricecap, Qty, Price, amt, refkptype, Remark, delmark, KPort,
                    KSMark, UpdDate, FileDate, OPDate, refcheckno)
SELECT t.pid, t.otime, t.tbl, l.listno, m.typeno, m.itemcode, m.itemname, 'A', '1',
       CASE WHEN m.typeno = 3 THEN '中杯' ELSE '' END,
       l.qty, m.price, l.qty * m.price, ltrim(m.kptype, '-'), l.remark, l.delmark, l.kport,
       CASE l.state
         WHEN 'marked' THEN strftime('%H:%M:%S', 'now', 'localtime', printf('-%d minutes', t.minutes - 4))
         WHEN 'done' THEN strftime('%H:%M:%S', 'now', 'localtime', printf('-%d minutes', t.minutes - 10))
         ELSE '' END,
       CASE l.state
         WHEN 'marked' THEN '2001-01-01 00:00:00'
         WHEN 'done' THEN datetime('now', 'localtime', printf('-%d minutes', t.minutes - 15))
         END,
       t.filed,
       CASE WHEN t.closed = 1 THEN datetime('now', 'localtime', '-30 minutes') END,
       CASE WHEN t.closed = 1 THEN 'C' || t.pid ELSE '' END
FROM demo_line l
JOIN demo_times t ON t.n = l.n
JOIN menuitem m ON m.itemcode = l.itemcode
ORDER BY l.n, l.listno;

-- Lines that never reach the kitchen screen: a separator, a discount, a line of the
-- returns table.
INSERT INTO orderi (OrderPID, OrderTime, TblName, listno, typeno, itemcode, ItemName, itemtype,
                    pricetype, pricecap, Qty, Price, amt, refkptype, Remark, delmark, KPort,
                    KSMark, UpdDate, FileDate, OPDate, refcheckno)
SELECT pid, otime, tbl, 90, 900, '', '------', 'S', '1', '', 1, 0, 0, '1', '', '', '', '', NULL,
       filed, NULL, ''
FROM demo_times WHERE n = 3
UNION ALL
SELECT pid, otime, tbl, 91, 900, 'S0001', '折扣', 'D', '1', '', 1, -50, -50, '1', '會員折扣', '', '',
       '', NULL, filed, NULL, ''
FROM demo_times WHERE n = 3
UNION ALL
SELECT pid, otime, 'KD退單', 92, 1, 'M0102', '麻婆豆腐', 'A', '1', '', 1, 180, 180, '1', '', '', '',
       '', NULL, filed, NULL, ''
FROM demo_times WHERE n = 2;

DROP VIEW demo_times;
DROP TABLE demo_line;
DROP TABLE demo_order;
