-- Every door assignment with its door, for the lookup cache; VaziOd as yyyy-mm-dd hh.mi.ss.mmm
-- with colons for the full stops style 121.
SELECT tblDoorsDet.UID, tblDoorsDet.IDTerminala, tblDoorsDet.IDHACT,
       CONVERT(varchar(23), tblDoorsDet.VaziOd, 121) AS VaziOd,
       tblDoors.IDVrata, tblDoors.NazivVrata
FROM tblDoorsDet
LEFT OUTER JOIN tblDoors ON tblDoors.IDVrata = tblDoorsDet.IDVrata
ORDER BY tblDoorsDet.UID
