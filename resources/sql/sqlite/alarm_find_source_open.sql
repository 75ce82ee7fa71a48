-- The open alarms of a source without a terminal (a supervised service or workstation) that
-- its return to normal ends, whatever their state code.
SELECT AlarmID, State FROM tblTarnwickAlarm
WHERE Source = :Source AND EventClass = :EventClass AND State < 2 AND Normal = 0
