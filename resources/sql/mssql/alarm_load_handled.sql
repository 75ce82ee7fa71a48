-- The alarms handled since the given time of the shift, through ixTarnwickAlarmState.
SELECT AlarmID, EventClass, Priority, State, Occurrences, EventCode, Title, AlarmText, TermID,
       TermName, DoorID, DoorName, MediaID, EmpID, LastName, FirstName, Source,
       CONVERT(varchar(19), EventDateTime, 120) AS EventDateTime,
       CONVERT(varchar(19), RaisedAt, 120) AS RaisedAt, CONVERT(varchar(19), LastAt, 120) AS LastAt,
       Workstation, AckBy, CONVERT(varchar(19), AckAt, 120) AS AckAt, AckNote, ClearedBy,
       CONVERT(varchar(19), ClearedAt, 120) AS ClearedAt, CAST(Normal AS int) AS Normal,
       CAST(Masked AS int) AS Masked, ChangeSeq
FROM tblTarnwickAlarm
WHERE State = 2 AND ClearedAt >= CONVERT(datetime, :HandledSince, 120)
