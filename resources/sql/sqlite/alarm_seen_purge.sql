DELETE FROM tblTarnwickAlarmSeen WHERE julianday(SeenAt) < julianday(:Before)
