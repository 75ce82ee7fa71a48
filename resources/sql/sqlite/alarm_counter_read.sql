SELECT Seq FROM tblTarnwickAlarmChange WHERE ID = 1
