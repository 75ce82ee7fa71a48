-- The key lock held to the end of the transaction makes a second workstation wait for the
-- first and then find the row, so one registration is journaled once.
INSERT INTO tblTarnwickAlarmSeen (TermID, EventClass, MediaID, EventDateTime, SeenAt)
SELECT :TermID, :EventClass, :MediaID, CONVERT(datetime, :EventDateTime, 120),
       CONVERT(datetime, :SeenAt, 120)
WHERE NOT EXISTS (
    SELECT 1 FROM tblTarnwickAlarmSeen WITH (UPDLOCK, HOLDLOCK)
    WHERE TermID = :TermID2 AND EventClass = :EventClass2 AND MediaID = :MediaID2
      AND EventDateTime = CONVERT(datetime, :EventDateTime2, 120))
