INSERT INTO tblTarnwickAlarmClosing (AfterAlarmID, EventClass, EventCode, TermID, MediaID,
    EventDateTime, RaisedAt, Workstation, Source)
VALUES ((SELECT COALESCE(MAX(AlarmID), 0) FROM tblTarnwickAlarm), :EventClass, :EventCode,
    :TermID, :MediaID, :EventDateTime, :RaisedAt, :Workstation, :Source)
