-- One more registration of an open alarm: its condition is back, whatever an earlier closing
-- code said.
UPDATE tblTarnwickAlarm
SET Occurrences = Occurrences + :Add,
    LastAt = CASE WHEN CONVERT(datetime, :LastAt, 120) > LastAt
                  THEN CONVERT(datetime, :LastAt2, 120) ELSE LastAt END,
    Normal = 0, ChangeSeq = :ChangeSeq
WHERE AlarmID = :AlarmID
