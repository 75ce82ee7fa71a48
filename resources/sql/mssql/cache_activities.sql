-- The logical activities of the door assignments, for the lookup cache.
SELECT tblDoorsDetTime.FKUID, tblDoorsDetTime.IDLogickeAktivnosti, LogickaAktivnost.OpisLogAkt
FROM tblDoorsDetTime
LEFT OUTER JOIN LogickaAktivnost
    ON LogickaAktivnost.IdLogickeAktivnosti = tblDoorsDetTime.IDLogickeAktivnosti
ORDER BY tblDoorsDetTime.FKUID
