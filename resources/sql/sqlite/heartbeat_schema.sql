-- The workstations heartbeat: each running workstation keeps one row, its name, the time of
-- its last beat by its own clock and how many beats it has written, every 30 seconds. The
-- others watch the count move. Created when missing on every opening of a database, beside
-- the alarm journal; the access-control tables are not touched. Statements end at a semicolon
-- that ends its line.
--
-- Date-times are text YYYY-MM-DD HH.MM.SS (colons in the stored text), to the second.
-- Comments use no quotes, brackets or question marks and no colon before a letter or digit.

CREATE TABLE IF NOT EXISTS tblTarnwickHeartbeat (
    Workstation varchar(100) NOT NULL PRIMARY KEY,
    BeatAt      datetime NOT NULL,
    Beats       integer NOT NULL DEFAULT 0
);
