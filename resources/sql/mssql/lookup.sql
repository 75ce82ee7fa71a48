-- qryReg: the card holder, terminal, door in force, logical activity and configured event name
-- of one registration. The program reads the first row only.
--
-- The parameters are copied into local variables first. pDateTime is a text of the form
-- yyyy-mm-dd hh.nn.ss with colons for the full stops. It is converted to datetime with style 120,
-- the ODBC canonical form, which reads year, month, day under every login language. Left to an
-- implicit conversion, that form would be read by the session date format, which follows the
-- login language: under the dmy languages, British, French, German and Czech among them,
-- 2026-12-01 is the twelfth day of January and 2026-12-13 is out of range, so the door in force
-- would be taken at the wrong moment or the lookup would fail.
--
-- The card match trims the card number of the view before it takes the eight characters, as the
-- report does: it is then the expression of the indexed computed column MediaID.MatchKey, which
-- the optimizer seeks instead of reading every card.
DECLARE @MediaID varchar(50);
DECLARE @DateTime varchar(50);
DECLARE @IDHACTHex varchar(50);
DECLARE @TermID int;
DECLARE @IDHACT int;
DECLARE @RegType int;
SET @MediaID = :pMediaID;
SET @DateTime = :pDateTime;
SET @IDHACTHex = :pIDHACTHex;
SET @TermID = :pTermID;
SET @IDHACT = :pIDHACT;
SET @RegType = :pRegType;

SELECT
    viewMediaIDActive.IDZaposlenog,
    viewMediaIDActive.Prezime,
    viewMediaIDActive.Ime,
    tblDoorsDetTime.IDLogickeAktivnosti,
    LogickaAktivnost.OpisLogAkt,
    Terminal.OpisTerminala,
    tblDoors.IDVrata,
    tblDoors.NazivVrata,
    CASE
        WHEN @RegType = 0 AND @IDHACT = 15 THEN tblNonIDEvents.EventName
        WHEN @RegType = 1 AND @IDHACTHex >= '80' THEN tblNonIDEvents2.EventName
        ELSE ''
    END AS EventName
FROM Terminal
LEFT OUTER JOIN tblDoorsDet
    ON tblDoorsDet.IDTerminala = @TermID
    AND tblDoorsDet.IDHACT = @IDHACT
    AND tblDoorsDet.VaziOd = (
        SELECT max(inForce.VaziOd)
        FROM tblDoorsDet AS inForce
        WHERE inForce.IDTerminala = @TermID
          AND inForce.IDHACT = @IDHACT
          AND inForce.VaziOd <= CONVERT(datetime, @DateTime, 120))
LEFT OUTER JOIN tblDoorsDetTime
    ON tblDoorsDetTime.FKUID = tblDoorsDet.UID
LEFT OUTER JOIN tblDoors
    ON tblDoors.IDVrata = tblDoorsDet.IDVrata
LEFT OUTER JOIN LogickaAktivnost
    ON LogickaAktivnost.IdLogickeAktivnosti = tblDoorsDetTime.IDLogickeAktivnosti
LEFT OUTER JOIN tblNonIDEvents
    ON tblNonIDEvents.TermID = @TermID
    AND tblNonIDEvents.EventID = right(@MediaID, 2)
LEFT OUTER JOIN tblNonIDEvents2
    ON tblNonIDEvents2.TermID = @TermID
    AND tblNonIDEvents2.EventID = @IDHACTHex
LEFT OUTER JOIN viewMediaIDActive
    ON left(right(ltrim(rtrim(viewMediaIDActive.IDNo)), 10), 8) = ltrim(rtrim(@MediaID))
WHERE Terminal.IDTerminala = @TermID;
