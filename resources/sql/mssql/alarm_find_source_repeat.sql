-- The alarm still open of the same source without a terminal and the same state code; the
-- newest when there are several.
SELECT TOP 1 AlarmID, CONVERT(varchar(19), LastAt, 120) AS LastAt FROM tblTarnwickAlarm
WHERE Source = :Source AND EventClass = :EventClass AND EventCode = :EventCode AND State < 2
ORDER BY AlarmID DESC
