-- The workstations heartbeat: each running workstation keeps one row, its name, the time of
-- its last beat by its own clock and how many beats it has written, every 30 seconds. The
-- others watch the count move. Run on every opening of the database beside alarm_schema.sql;
-- the table is created only when it is missing, and no table of the installation is touched.
-- A login that may not create tables gets it from the database administrator, who runs this
-- file and grants the operators SELECT, INSERT, UPDATE and DELETE on it. Batches are
-- separated by lines holding only GO.
--
-- Comments use no quotes, brackets or question marks and no colon before a letter or digit.

IF OBJECT_ID(N'dbo.tblTarnwickHeartbeat', N'U') IS NULL
CREATE TABLE dbo.tblTarnwickHeartbeat (
    Workstation nvarchar(100) NOT NULL PRIMARY KEY,
    BeatAt      datetime NOT NULL,
    Beats       bigint NOT NULL DEFAULT 0
);
GO
