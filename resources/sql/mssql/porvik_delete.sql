-- One row with the values as read, as for the update.
DELETE TOP (1) FROM tblPorvik
WHERE Computer = :oldComputer AND IPPort = :oldIPPort AND ComPort = :oldComPort
