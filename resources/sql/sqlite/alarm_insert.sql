INSERT INTO tblTarnwickAlarm (EventClass, Priority, State, Occurrences, EventCode, PairCode,
    Title, AlarmText, TermID, TermName, DoorID, DoorName, MediaID, EmpID, LastName, FirstName,
    Source, EventDateTime, RaisedAt, LastAt, Workstation, AckBy, AckAt, AckNote, ClearedBy,
    ClearedAt, Normal, Masked, ChangeSeq)
VALUES (:EventClass, :Priority, :State, :Occurrences, :EventCode, :PairCode, :Title, :AlarmText,
    :TermID, :TermName, :DoorID, :DoorName, :MediaID, :EmpID, :LastName, :FirstName, :Source,
    :EventDateTime, :RaisedAt, :LastAt, :Workstation, :AckBy, :AckAt, :AckNote, :ClearedBy,
    :ClearedAt, :Normal, :Masked, :ChangeSeq)
RETURNING AlarmID
