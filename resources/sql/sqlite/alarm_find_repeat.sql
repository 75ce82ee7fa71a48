-- The alarm still open of the same class on the same terminal, for an unknown person of the
-- same card; the newest when there are several.
SELECT AlarmID, LastAt FROM tblTarnwickAlarm
WHERE TermID = :TermID AND State < 2 AND EventClass = :EventClass
  AND (:ByCard = 0 OR MediaID = :MediaID)
ORDER BY AlarmID DESC
LIMIT 1
