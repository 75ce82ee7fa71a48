SELECT TermID, CONVERT(varchar(19), MaskedUntil, 120) AS MaskedUntil, MaskedBy, Workstation
FROM tblTarnwickAlarmMask
