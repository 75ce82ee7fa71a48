DELETE FROM tblTarnwickAlarmSeen WHERE SeenAt < CONVERT(datetime, :Before, 120)
