SELECT AlarmID, EventClass, Priority, State, Occurrences, EventCode, Title, AlarmText, TermID,
       TermName, DoorID, DoorName, MediaID, EmpID, LastName, FirstName, Source, EventDateTime,
       RaisedAt, LastAt, Workstation, AckBy, AckAt, AckNote, ClearedBy, ClearedAt, Normal, Masked,
       ChangeSeq
FROM tblTarnwickAlarm
WHERE ChangeSeq > :Since
