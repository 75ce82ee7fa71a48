-- The queue: every alarm not handled, and those handled since the given time.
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
WHERE State = 2 AND julianday(ClearedAt) >= julianday(:HandledSince)
