-- A new alarm acknowledged; one whose condition is already normal is handled at once.
UPDATE tblTarnwickAlarm
SET State = CASE WHEN Normal = 1 THEN 2 ELSE 1 END,
    AckBy = :Who, AckAt = :At, AckNote = :Note,
    ClearedAt = CASE WHEN Normal = 1 THEN :At ELSE ClearedAt END,
    ChangeSeq = :ChangeSeq
WHERE AlarmID = :AlarmID AND State = 0
