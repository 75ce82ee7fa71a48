SELECT TermID, MaskedUntil, MaskedBy, Workstation FROM tblTarnwickAlarmMask
