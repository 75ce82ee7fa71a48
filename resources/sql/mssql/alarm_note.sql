-- A further note: appended on a line of its own.
UPDATE tblTarnwickAlarm
SET AckNote = CASE WHEN AckNote IS NULL OR AckNote = N'' THEN :Note
                   ELSE AckNote + CHAR(10) + :Note2 END,
    ChangeSeq = :ChangeSeq
WHERE AlarmID = :AlarmID
