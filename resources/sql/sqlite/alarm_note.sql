-- A further note: appended on a line of its own.
UPDATE tblTarnwickAlarm
SET AckNote = CASE WHEN AckNote IS NULL OR AckNote = '' THEN :Note
                   ELSE AckNote || char(10) || :Note END,
    ChangeSeq = :ChangeSeq
WHERE AlarmID = :AlarmID
