-- The alarm journal of the alarm console, its operator audit, the change counter that the
-- workstations poll, the registrations already seen and the masks of terminals. Created when missing on every opening
-- of a database; the access-control tables are not touched. Statements end at a semicolon that
-- ends its line.
--
-- Date-times are text YYYY-MM-DD HH.MM.SS (colons in the stored text), to the second.
-- Comments use no quotes, brackets or question marks and no colon before a letter or digit.

CREATE TABLE IF NOT EXISTS tblTarnwickAlarm (
    AlarmID       integer PRIMARY KEY AUTOINCREMENT,
    EventClass    varchar(20) NOT NULL,
    Priority      integer NOT NULL,
    State         integer NOT NULL DEFAULT 0, -- 0 new, 1 acknowledged, 2 cleared
    Occurrences   integer NOT NULL DEFAULT 1,
    EventCode     integer NOT NULL DEFAULT -1,
    PairCode      integer NOT NULL DEFAULT -1, -- the opening code of its pair, -1 for none
    Title         varchar(100),
    AlarmText     varchar(200),
    TermID        integer NOT NULL DEFAULT -1,
    TermName      varchar(50),
    DoorID        varchar(50), -- the door as the installation names it (IDVrata)
    DoorName      varchar(100),
    MediaID       varchar(50) NOT NULL DEFAULT '',
    EmpID         varchar(50),
    LastName      varchar(50),
    FirstName     varchar(50),
    Source        varchar(100),
    EventDateTime datetime NOT NULL,
    RaisedAt      datetime NOT NULL,
    LastAt        datetime NOT NULL,
    Workstation   varchar(100) NOT NULL,
    AckBy         varchar(200),
    AckAt         datetime,
    AckNote       varchar(500),
    ClearedBy     varchar(200),
    ClearedAt     datetime,
    Normal        integer NOT NULL DEFAULT 0,
    Masked        integer NOT NULL DEFAULT 0,
    ChangeSeq     integer NOT NULL DEFAULT 0 -- the change counter value of its last change
);
CREATE INDEX IF NOT EXISTS ixTarnwickAlarmOpen ON tblTarnwickAlarm (TermID, State, EventClass);
CREATE INDEX IF NOT EXISTS ixTarnwickAlarmChange ON tblTarnwickAlarm (ChangeSeq);
CREATE INDEX IF NOT EXISTS ixTarnwickAlarmState ON tblTarnwickAlarm (State, ClearedAt);

CREATE TABLE IF NOT EXISTS tblTarnwickAudit (
    AuditID     integer PRIMARY KEY AUTOINCREMENT,
    At          datetime NOT NULL,
    Workstation varchar(100) NOT NULL,
    OsUser      varchar(100) NOT NULL,
    Operator    varchar(100) NOT NULL,
    Action      varchar(20) NOT NULL,
    AlarmID     integer,
    Details     varchar(500)
);

-- One row, ID 1: raised by every change of the journal, so that a workstation reads one value
-- to learn whether anything changed.
CREATE TABLE IF NOT EXISTS tblTarnwickAlarmChange (
    ID  integer PRIMARY KEY,
    Seq integer NOT NULL
);
INSERT OR IGNORE INTO tblTarnwickAlarmChange (ID, Seq) VALUES (1, 0);

-- Every registration that reached the journal, once: two workstations fed by one service find
-- the registration here and the second one adds nothing.
CREATE TABLE IF NOT EXISTS tblTarnwickAlarmSeen (
    TermID        integer NOT NULL,
    EventClass    varchar(20) NOT NULL,
    MediaID       varchar(50) NOT NULL,
    EventDateTime datetime NOT NULL,
    SeenAt        datetime NOT NULL,
    PRIMARY KEY (TermID, EventClass, MediaID, EventDateTime)
);

-- One row per terminal ever masked: while MaskedUntil lies ahead, its alarms are journaled as
-- masked and neither sound nor show on any workstation. Ending a mask early writes the moment it
-- ended. Every change raises the change counter, so the other workstations read it at once.
CREATE TABLE IF NOT EXISTS tblTarnwickAlarmMask (
    TermID      integer PRIMARY KEY,
    MaskedUntil datetime NOT NULL,
    MaskedBy    varchar(200) NOT NULL,
    Workstation varchar(100) NOT NULL
);
