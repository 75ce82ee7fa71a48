UPDATE tblTarnwickAlarmChange SET Seq = Seq + 1 WHERE ID = 1
