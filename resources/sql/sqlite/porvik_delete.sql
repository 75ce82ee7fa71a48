-- One row with the values as read, as for the update.
DELETE FROM tblPorvik
WHERE rowid = (SELECT rowid FROM tblPorvik
               WHERE Computer = :oldComputer AND IPPort = :oldIPPort AND ComPort = :oldComPort
               LIMIT 1)
