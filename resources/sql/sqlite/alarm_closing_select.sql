SELECT ClosingID, AfterAlarmID, EventClass, EventCode, TermID, MediaID, EventDateTime, RaisedAt,
       Workstation, Source
FROM tblTarnwickAlarmClosing
ORDER BY ClosingID
