INSERT INTO tblTarnwickAlarm (EventClass, Priority, State, Occurrences, EventCode, PairCode,
    Title, AlarmText, TermID, TermName, DoorID, DoorName, MediaID, EmpID, LastName, FirstName,
    Source, EventDateTime, RaisedAt, LastAt, Workstation, AckBy, AckAt, AckNote, ClearedBy,
    ClearedAt, Normal, Masked, ChangeSeq)
OUTPUT INSERTED.AlarmID
VALUES (:EventClass, :Priority, :State, :Occurrences, :EventCode, :PairCode, :Title, :AlarmText,
    :TermID, :TermName, :DoorID, :DoorName, :MediaID, :EmpID, :LastName, :FirstName, :Source,
    CONVERT(datetime, :EventDateTime, 120), CONVERT(datetime, :RaisedAt, 120),
    CONVERT(datetime, :LastAt, 120), :Workstation, :AckBy, CONVERT(datetime, :AckAt, 120),
    :AckNote, :ClearedBy, CONVERT(datetime, :ClearedAt, 120), :Normal, :Masked, :ChangeSeq)
