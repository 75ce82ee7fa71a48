-- One page of the alarms not handled, newest first: those numbered below the last one of the page
-- before. The table is walked backwards along its key, so a page costs its rows and no sort.
SELECT AlarmID, EventClass, Priority, State, Occurrences, EventCode, Title, AlarmText, TermID,
       TermName, DoorID, DoorName, MediaID, EmpID, LastName, FirstName, Source, EventDateTime,
       RaisedAt, LastAt, Workstation, AckBy, AckAt, AckNote, ClearedBy, ClearedAt, Normal, Masked,
       ChangeSeq
FROM tblTarnwickAlarm
WHERE AlarmID < :Below AND State < 2
ORDER BY AlarmID DESC
LIMIT :Rows
