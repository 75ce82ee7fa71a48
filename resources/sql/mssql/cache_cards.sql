-- The cards in force with their holders, for the lookup cache.
SELECT IDNo, IDZaposlenog, Prezime, Ime
FROM viewMediaIDActive
