-- For the database administrator of a site where the operators login may not create tables.
-- Run once in the installation database, as a user who may, for example
--   sqlcmd -S server -d database -i alarm_dba.sql
-- It creates the objects of alarm_schema.sql and heartbeat_schema.sql when missing and the database role
-- TarnwickOperators, which gets what the alarm console needs on them and nothing on any other
-- table. Then make the operators logins members of the role, for each database user
--   ALTER ROLE TarnwickOperators ADD MEMBER OperatorUser;
-- Running it again changes nothing.

IF OBJECT_ID(N'dbo.tblTarnwickAlarm', N'U') IS NULL
CREATE TABLE dbo.tblTarnwickAlarm (
    AlarmID       bigint IDENTITY(1, 1) NOT NULL PRIMARY KEY,
    EventClass    varchar(20) NOT NULL,
    Priority      int NOT NULL,
    State         int NOT NULL DEFAULT 0,
    Occurrences   int NOT NULL DEFAULT 1,
    EventCode     int NOT NULL DEFAULT -1,
    PairCode      int NOT NULL DEFAULT -1,
    Title         nvarchar(100) NULL,
    AlarmText     nvarchar(200) NULL,
    TermID        int NOT NULL DEFAULT -1,
    TermName      nvarchar(50) NULL,
    DoorID        varchar(50) NULL,
    DoorName      nvarchar(100) NULL,
    MediaID       varchar(50) NOT NULL DEFAULT '',
    EmpID         varchar(50) NULL,
    LastName      nvarchar(50) NULL,
    FirstName     nvarchar(50) NULL,
    Source        nvarchar(100) NULL,
    EventDateTime datetime NOT NULL,
    RaisedAt      datetime NOT NULL,
    LastAt        datetime NOT NULL,
    Workstation   nvarchar(100) NOT NULL,
    AckBy         nvarchar(200) NULL,
    AckAt         datetime NULL,
    AckNote       nvarchar(500) NULL,
    ClearedBy     nvarchar(200) NULL,
    ClearedAt     datetime NULL,
    Normal        bit NOT NULL DEFAULT 0,
    Masked        bit NOT NULL DEFAULT 0,
    ChangeSeq     bigint NOT NULL DEFAULT 0
);
GO
IF NOT EXISTS (SELECT 1 FROM sys.indexes WHERE name = N'ixTarnwickAlarmOpen')
CREATE INDEX ixTarnwickAlarmOpen ON dbo.tblTarnwickAlarm (TermID, State, EventClass);
GO
IF NOT EXISTS (SELECT 1 FROM sys.indexes WHERE name = N'ixTarnwickAlarmChange')
CREATE INDEX ixTarnwickAlarmChange ON dbo.tblTarnwickAlarm (ChangeSeq);
GO
IF NOT EXISTS (SELECT 1 FROM sys.indexes WHERE name = N'ixTarnwickAlarmState')
CREATE INDEX ixTarnwickAlarmState ON dbo.tblTarnwickAlarm (State, ClearedAt);
GO
IF OBJECT_ID(N'dbo.tblTarnwickAudit', N'U') IS NULL
CREATE TABLE dbo.tblTarnwickAudit (
    AuditID     bigint IDENTITY(1, 1) NOT NULL PRIMARY KEY,
    At          datetime NOT NULL,
    Workstation nvarchar(100) NOT NULL,
    OsUser      nvarchar(100) NOT NULL,
    Operator    nvarchar(100) NOT NULL,
    Action      varchar(20) NOT NULL,
    AlarmID     bigint NULL,
    Details     nvarchar(500) NULL
);
GO
IF OBJECT_ID(N'dbo.tblTarnwickAlarmChange', N'U') IS NULL
CREATE TABLE dbo.tblTarnwickAlarmChange (
    ID  int NOT NULL PRIMARY KEY,
    Seq bigint NOT NULL
);
GO
IF NOT EXISTS (SELECT 1 FROM dbo.tblTarnwickAlarmChange WHERE ID = 1)
INSERT INTO dbo.tblTarnwickAlarmChange (ID, Seq) VALUES (1, 0);
GO
IF OBJECT_ID(N'dbo.tblTarnwickAlarmSeen', N'U') IS NULL
CREATE TABLE dbo.tblTarnwickAlarmSeen (
    TermID        int NOT NULL,
    EventClass    varchar(20) NOT NULL,
    MediaID       varchar(50) NOT NULL,
    EventDateTime datetime NOT NULL,
    SeenAt        datetime NOT NULL,
    PRIMARY KEY (TermID, EventClass, MediaID, EventDateTime)
);
GO
-- One row per terminal ever masked: while MaskedUntil lies ahead, its alarms are journaled as
-- masked and neither sound nor show on any workstation. Ending a mask early writes the moment it
-- ended. Every change raises the change counter, so the other workstations read it at once.
IF OBJECT_ID(N'dbo.tblTarnwickAlarmMask', N'U') IS NULL
CREATE TABLE dbo.tblTarnwickAlarmMask (
    TermID      int NOT NULL PRIMARY KEY,
    MaskedUntil datetime NOT NULL,
    MaskedBy    nvarchar(200) NOT NULL,
    Workstation nvarchar(100) NOT NULL
);
GO
-- The workstations heartbeat, as heartbeat_schema.sql has it: one row per running workstation.
IF OBJECT_ID(N'dbo.tblTarnwickHeartbeat', N'U') IS NULL
CREATE TABLE dbo.tblTarnwickHeartbeat (
    Workstation nvarchar(100) NOT NULL PRIMARY KEY,
    BeatAt      datetime NOT NULL,
    Beats       bigint NOT NULL DEFAULT 0
);
GO
IF DATABASE_PRINCIPAL_ID(N'TarnwickOperators') IS NULL
CREATE ROLE TarnwickOperators;
GO
GRANT SELECT, INSERT, UPDATE, DELETE ON dbo.tblTarnwickAlarm TO TarnwickOperators;
GRANT SELECT, INSERT, DELETE ON dbo.tblTarnwickAudit TO TarnwickOperators;
GRANT SELECT, UPDATE ON dbo.tblTarnwickAlarmChange TO TarnwickOperators;
GRANT SELECT, INSERT, DELETE ON dbo.tblTarnwickAlarmSeen TO TarnwickOperators;
GRANT SELECT, INSERT, DELETE ON dbo.tblTarnwickAlarmMask TO TarnwickOperators;
GRANT SELECT, INSERT, UPDATE, DELETE ON dbo.tblTarnwickHeartbeat TO TarnwickOperators;
GO
