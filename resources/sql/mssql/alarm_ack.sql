-- A new alarm acknowledged; one whose condition is already normal is handled at once.
UPDATE tblTarnwickAlarm
SET State = CASE WHEN Normal = 1 THEN 2 ELSE 1 END,
    AckBy = :Who, AckAt = CONVERT(datetime, :At, 120), AckNote = :Note,
    ClearedAt = CASE WHEN Normal = 1 THEN CONVERT(datetime, :At2, 120) ELSE ClearedAt END,
    ChangeSeq = :ChangeSeq
WHERE AlarmID = :AlarmID AND State = 0
