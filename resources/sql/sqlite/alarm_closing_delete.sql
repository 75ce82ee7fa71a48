DELETE FROM tblTarnwickAlarmClosing WHERE ClosingID = :ClosingID
