DELETE FROM tblTarnwickAlarm WHERE State = 2 AND julianday(ClearedAt) < julianday(:Before)
