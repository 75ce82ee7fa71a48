DELETE FROM tblTarnwickAlarm WHERE AlarmID = :AlarmID
