-- One more registration of an open alarm: its condition is back, whatever an earlier closing
-- code said.
UPDATE tblTarnwickAlarm
SET Occurrences = Occurrences + :Add,
    LastAt = CASE WHEN julianday(:LastAt) > julianday(LastAt) THEN :LastAt ELSE LastAt END,
    Normal = 0, ChangeSeq = :ChangeSeq
WHERE AlarmID = :AlarmID
