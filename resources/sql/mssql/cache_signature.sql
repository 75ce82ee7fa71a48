-- What tells the lookup cache that its tables changed since it was loaded: a checksum and a
-- count of each of them.
SELECT CONCAT(
    (SELECT CONCAT(COUNT_BIG(*), '.', CHECKSUM_AGG(BINARY_CHECKSUM(IDNo, IDZaposlenog, Prezime, Ime)))
     FROM viewMediaIDActive), '/',
    (SELECT CONCAT(COUNT_BIG(*), '.', CHECKSUM_AGG(BINARY_CHECKSUM(*))) FROM tblDoorsDet), '/',
    (SELECT CONCAT(COUNT_BIG(*), '.', CHECKSUM_AGG(BINARY_CHECKSUM(*))) FROM tblDoorsDetTime), '/',
    (SELECT CONCAT(COUNT_BIG(*), '.', CHECKSUM_AGG(BINARY_CHECKSUM(*))) FROM tblDoors), '/',
    (SELECT CONCAT(COUNT_BIG(*), '.', CHECKSUM_AGG(BINARY_CHECKSUM(*))) FROM LogickaAktivnost), '/',
    (SELECT CONCAT(COUNT_BIG(*), '.', CHECKSUM_AGG(BINARY_CHECKSUM(*))) FROM Terminal), '/',
    (SELECT CONCAT(COUNT_BIG(*), '.', CHECKSUM_AGG(BINARY_CHECKSUM(*))) FROM tblNonIDEvents), '/',
    (SELECT CONCAT(COUNT_BIG(*), '.', CHECKSUM_AGG(BINARY_CHECKSUM(*))) FROM tblNonIDEvents2)
) AS Signature
