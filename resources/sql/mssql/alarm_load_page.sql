-- One page of the alarms not handled, newest first: those numbered below the last one of the page
-- before, along the clustered primary key.
SELECT TOP (:Rows) AlarmID, EventClass, Priority, State, Occurrences, EventCode, Title, AlarmText,
       TermID, TermName, DoorID, DoorName, MediaID, EmpID, LastName, FirstName, Source,
       CONVERT(varchar(19), EventDateTime, 120) AS EventDateTime,
       CONVERT(varchar(19), RaisedAt, 120) AS RaisedAt, CONVERT(varchar(19), LastAt, 120) AS LastAt,
       Workstation, AckBy, CONVERT(varchar(19), AckAt, 120) AS AckAt, AckNote, ClearedBy,
       CONVERT(varchar(19), ClearedAt, 120) AS ClearedAt, CAST(Normal AS int) AS Normal,
       CAST(Masked AS int) AS Masked, ChangeSeq
FROM tblTarnwickAlarm
WHERE AlarmID < :Below AND State < 2
ORDER BY AlarmID DESC
