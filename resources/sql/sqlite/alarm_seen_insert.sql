INSERT OR IGNORE INTO tblTarnwickAlarmSeen (TermID, EventClass, MediaID, EventDateTime, SeenAt)
VALUES (:TermID, :EventClass, :MediaID, :EventDateTime, :SeenAt)
