-- The alarms handled since the given time of the shift, through ixTarnwickAlarmState: the
-- journal writes its date-times in one fixed text form, so the texts compare as the times do.
SELECT AlarmID, EventClass, Priority, State, Occurrences, EventCode, Title, AlarmText, TermID,
       TermName, DoorID, DoorName, MediaID, EmpID, LastName, FirstName, Source, EventDateTime,
       RaisedAt, LastAt, Workstation, AckBy, AckAt, AckNote, ClearedBy, ClearedAt, Normal, Masked,
       ChangeSeq
FROM tblTarnwickAlarm
WHERE State = 2 AND ClearedAt >= :HandledSince
