-- The alarm journal of the alarm console, its operator audit, the change counter that the
-- workstations poll, the registrations already seen and the masks of terminals. Run on every opening of the database:
-- each object is created only when it is missing, nothing is dropped, and no table of the
-- installation is touched. A login that may not create tables gets them from the database
-- administrator through alarm_dba.sql. Batches are separated by lines holding only GO.
--
-- Comments use no quotes, brackets or question marks and no colon before a letter or digit.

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
