-- What only the local journal keeps, beside the tables of alarm_schema.sql. Statements end at a
-- semicolon that ends its line; comments use no quotes, brackets or question marks and no colon
-- before a letter or digit.

-- The closing codes journaled here while the database could not be written, in their order.
-- A closing code marks open alarms normal, and those may be in the database: each one is done
-- again there when the local alarms move, after the local alarms that came before it
-- (AfterAlarmID, the newest local alarm when it came) and before those that came after.
CREATE TABLE IF NOT EXISTS tblTarnwickAlarmClosing (
    ClosingID     integer PRIMARY KEY AUTOINCREMENT,
    AfterAlarmID  integer NOT NULL,
    EventClass    varchar(20) NOT NULL,
    EventCode     integer NOT NULL,
    TermID        integer NOT NULL,
    MediaID       varchar(50) NOT NULL,
    EventDateTime datetime NOT NULL,
    RaisedAt      datetime NOT NULL,
    Workstation   varchar(100) NOT NULL,
    Source        varchar(100)
);
