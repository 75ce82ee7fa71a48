INSERT INTO tblTarnwickAlarmMask (TermID, MaskedUntil, MaskedBy, Workstation)
VALUES (:TermID, :MaskedUntil, :MaskedBy, :Workstation)
