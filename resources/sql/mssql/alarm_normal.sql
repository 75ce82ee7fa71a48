-- The condition is back to normal; an acknowledged alarm is then handled by itself.
UPDATE tblTarnwickAlarm
SET Normal = 1,
    State = CASE WHEN State = 1 THEN 2 ELSE State END,
    ClearedAt = CASE WHEN State = 1 THEN CONVERT(datetime, :At, 120) ELSE ClearedAt END,
    ChangeSeq = :ChangeSeq
WHERE AlarmID = :AlarmID
