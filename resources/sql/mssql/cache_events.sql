-- The configured names of the controller events, for the lookup cache: kind 1 for the first
-- message format tblNonIDEvents, 2 for the second tblNonIDEvents2.
SELECT 1 AS Kind, TermID, EventID, EventName
FROM tblNonIDEvents
UNION ALL
SELECT 2 AS Kind, TermID, EventID, EventName
FROM tblNonIDEvents2
