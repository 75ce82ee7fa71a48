-- Every door assignment with its door, for the lookup cache; VaziOd as stored.
SELECT tblDoorsDet.UID, tblDoorsDet.IDTerminala, tblDoorsDet.IDHACT, tblDoorsDet.VaziOd,
       tblDoors.IDVrata, tblDoors.NazivVrata
FROM tblDoorsDet
LEFT JOIN tblDoors ON tblDoors.IDVrata = tblDoorsDet.IDVrata
ORDER BY tblDoorsDet.UID
