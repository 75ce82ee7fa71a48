-- The table has no key: one row with the values as read is changed.
UPDATE TOP (1) tblPorvik SET Computer = :Computer, IPPort = :IPPort, ComPort = :ComPort
WHERE Computer = :oldComputer AND IPPort = :oldIPPort AND ComPort = :oldComPort
