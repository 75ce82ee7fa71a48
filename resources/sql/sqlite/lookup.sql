-- qryReg in SQLite: the card holder, terminal, door in force, logical activity and configured
-- event name of one registration. It gives the row of the T-SQL text for the same data; the
-- program reads the first row only, so no more is fetched.
--
-- Parameters: pMediaID, pDateTime (yyyy-mm-dd hh.nn.ss with colons for the full stops) and
-- pIDHACTHex are texts of up to 50 characters, as the T-SQL variables hold them; pIDHACT, pTermID
-- and pRegType are integers. Each is named once only (the params row), so that any binding of
-- named placeholders works.
--
-- The base is the terminal: an unknown terminal gives no row. Every other table is joined outer,
-- each by an index; a test checks the plan.
--
-- The door assignment in force is the one of the terminal and code with the greatest VaziOd not
-- later than the registration, compared as instants through julianday, spelt as in the index
-- ixDoorsDetInForce so that the planner searches it.
--
-- viewMediaIDActive is inlined, as in the report: joined to a column of the params row, the view
-- would be computed whole for every registration instead of searched through ixMediaIDMatch. The
-- inlined form keeps the rows of the view, a card in force joined with its holder (the EXISTS
-- test stands for the inner join of the view). The card match is written exactly like the
-- expression of ixMediaIDMatch and compares without regard to case, as SQL Server does under its
-- default collation.
--
-- The configured event name is the REG1 one for a REG1 event (code 15), the REG2 one for a REG2
-- code whose hexadecimal text is not below 80 in a comparison by character code, otherwise an
-- empty text.
WITH params (pMediaID, pDateTime, pIDHACT, pTermID, pIDHACTHex, pRegType) AS (
    SELECT substr(:pMediaID, 1, 50), substr(:pDateTime, 1, 50), :pIDHACT, :pTermID,
           substr(:pIDHACTHex, 1, 50), :pRegType
)
SELECT
    activeMedia.IDZaposlenog,
    activeHolder.Prezime,
    activeHolder.Ime,
    tblDoorsDetTime.IDLogickeAktivnosti,
    LogickaAktivnost.OpisLogAkt,
    Terminal.OpisTerminala,
    tblDoors.IDVrata,
    tblDoors.NazivVrata,
    CASE
        WHEN params.pRegType = 0 AND params.pIDHACT = 15 THEN tblNonIDEvents.EventName
        WHEN params.pRegType = 1 AND params.pIDHACTHex >= '80' THEN tblNonIDEvents2.EventName
        ELSE ''
    END AS EventName
FROM params
JOIN Terminal
    ON Terminal.IDTerminala = params.pTermID
LEFT JOIN tblDoorsDet
    ON tblDoorsDet.IDTerminala = params.pTermID
    AND tblDoorsDet.IDHACT = params.pIDHACT
    AND julianday(tblDoorsDet.VaziOd) = (
        SELECT max(julianday(inForce.VaziOd))
        FROM tblDoorsDet AS inForce
        WHERE inForce.IDTerminala = params.pTermID
          AND inForce.IDHACT = params.pIDHACT
          AND julianday(inForce.VaziOd) <= julianday(params.pDateTime))
LEFT JOIN tblDoorsDetTime
    ON tblDoorsDetTime.FKUID = tblDoorsDet.UID
LEFT JOIN tblDoors
    ON tblDoors.IDVrata = tblDoorsDet.IDVrata
LEFT JOIN LogickaAktivnost
    ON LogickaAktivnost.IdLogickeAktivnosti = tblDoorsDetTime.IDLogickeAktivnosti
LEFT JOIN tblNonIDEvents
    ON tblNonIDEvents.TermID = params.pTermID
    AND tblNonIDEvents.EventID = substr(params.pMediaID, -2)
LEFT JOIN tblNonIDEvents2
    ON tblNonIDEvents2.TermID = params.pTermID
    AND tblNonIDEvents2.EventID = params.pIDHACTHex
LEFT JOIN MediaID AS activeMedia
    ON substr(substr(trim(activeMedia.IDNo), -10), 1, 8) = trim(params.pMediaID) COLLATE NOCASE
    AND activeMedia.Aktivna = 1
    AND activeMedia.VaziOd <= date('now', 'localtime')
    AND (activeMedia.VaziDo IS NULL OR activeMedia.VaziDo >= date('now', 'localtime'))
    AND EXISTS (SELECT 1 FROM Zaposleni AS holder
                WHERE holder.IDZaposlenog = activeMedia.IDZaposlenog)
LEFT JOIN Zaposleni AS activeHolder
    ON activeHolder.IDZaposlenog = activeMedia.IDZaposlenog
LIMIT 1
