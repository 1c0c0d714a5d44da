-- Demo store, catalog TR62MENU: the staff users. userpwd holds each password encoded with the
-- key of the demo's kavell.ini (pwdkey=kv6688): four hex digits per character, the first byte
-- the character code XOR the key character at that position (key repeated), the second byte
-- unused. Demo sign-ins: 001/1234, 002/5678, 003/0000, 101/abc123 (stored in lower-case hex),
-- 102/Kitchen1, 103 with the empty password (sign in with "xx").
PRAGMA journal_mode = WAL;

CREATE TABLE id_user (
  grpid   VARCHAR(4),
  userid  VARCHAR(10),
  username NVARCHAR(20),
  userpwd VARCHAR(80)
);
INSERT INTO id_user (grpid, userid, username, userpwd) VALUES
  ('A', '001', '王店長', '5A5A445B055C025D'),
  ('B', '002', '李小美', '5E5A405B015C0E5D'),
  ('K', '003', '陳阿明', '5B5A465B065C065D'),
  ('B', '101', '林佳怡', '0a5a145b555c075d0a5e0b5f'),
  ('K', '102', '廚房平板', '205A1F5B425C555D505E5D5F05604761'),
  ('K', '103', '備用帳號', '');
