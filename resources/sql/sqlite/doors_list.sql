-- Every door, for the settings dialog's choice of the doors the photo check follows.
SELECT IDVrata, NazivVrata
FROM tblDoors
ORDER BY NazivVrata, IDVrata
