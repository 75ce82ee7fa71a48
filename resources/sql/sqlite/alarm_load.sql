-- The queue: every alarm not handled, and those handled since the given time. The journal writes
-- its date-times in one fixed text form, so the texts compare as the times do and the handled
-- ones are found through ixTarnwickAlarmState, however many months of them the journal keeps.
SELECT AlarmID, EventClass, Priority, State, Occurrences, EventCode, Title, AlarmText, TermID,
       TermName, DoorID, DoorName, MediaID, EmpID, LastName, FirstName, Source, EventDateTime,
       RaisedAt, LastAt, Workstation, AckBy, AckAt, AckNote, ClearedBy, ClearedAt, Normal, Masked,
       ChangeSeq
FROM tblTarnwickAlarm
WHERE State < 2
UNION ALL
SELECT AlarmID, EventClass, Priority, State, Occurrences, EventCode, Title, AlarmText, TermID,
       TermName, DoorID, DoorName, MediaID, EmpID, LastName, FirstName, Source, EventDateTime,
       RaisedAt, LastAt, Workstation, AckBy, AckAt, AckNote, ClearedBy, ClearedAt, Normal, Masked,
       ChangeSeq
FROM tblTarnwickAlarm
WHERE State = 2 AND ClearedAt >= :HandledSince
