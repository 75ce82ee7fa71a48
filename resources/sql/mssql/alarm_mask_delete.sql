DELETE FROM tblTarnwickAlarmMask WHERE TermID = :TermID
