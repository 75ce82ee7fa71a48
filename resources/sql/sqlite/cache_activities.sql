-- The logical activities of the door assignments, for the lookup cache, in the order the lookup
-- meets them the first of an assignment is the one it takes.
SELECT tblDoorsDetTime.FKUID, tblDoorsDetTime.IDLogickeAktivnosti, LogickaAktivnost.OpisLogAkt
FROM tblDoorsDetTime
LEFT JOIN LogickaAktivnost
    ON LogickaAktivnost.IdLogickeAktivnosti = tblDoorsDetTime.IDLogickeAktivnosti
ORDER BY tblDoorsDetTime.FKUID, tblDoorsDetTime.rowid
