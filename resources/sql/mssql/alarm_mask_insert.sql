INSERT INTO tblTarnwickAlarmMask (TermID, MaskedUntil, MaskedBy, Workstation)
VALUES (:TermID, CONVERT(datetime, :MaskedUntil, 120), :MaskedBy, :Workstation)
