DELETE FROM tblTarnwickAlarm WHERE State = 2 AND ClearedAt < CONVERT(datetime, :Before, 120)
