-- The cards in force with their holders, for the lookup cache: the rows of viewMediaIDActive,
-- inlined as in the lookup, in the order the lookup meets them by IDMedia, so that the first
-- card of a match key is the one the lookup would take.
SELECT MediaID.IDNo, MediaID.IDZaposlenog, Zaposleni.Prezime, Zaposleni.Ime
FROM MediaID
JOIN Zaposleni ON Zaposleni.IDZaposlenog = MediaID.IDZaposlenog
WHERE MediaID.Aktivna = 1
  AND MediaID.VaziOd <= date('now', 'localtime')
  AND (MediaID.VaziDo IS NULL OR MediaID.VaziDo >= date('now', 'localtime'))
ORDER BY MediaID.IDMedia
