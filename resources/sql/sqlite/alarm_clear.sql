-- Only an acknowledged alarm is cleared by an operator.
UPDATE tblTarnwickAlarm
SET State = 2, ClearedBy = :Who, ClearedAt = :At, ChangeSeq = :ChangeSeq
WHERE AlarmID = :AlarmID AND State = 1
