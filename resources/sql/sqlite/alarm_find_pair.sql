-- The open alarms of a terminal whose pair a closing code ends.
SELECT AlarmID, State FROM tblTarnwickAlarm
WHERE TermID = :TermID AND State < 2 AND PairCode = :PairCode AND Normal = 0
