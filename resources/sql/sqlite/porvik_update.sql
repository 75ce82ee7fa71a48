-- The table has no key: one row with the values as read is changed, so that of two equal rows
-- only one changes.
UPDATE tblPorvik SET Computer = :Computer, IPPort = :IPPort, ComPort = :ComPort
WHERE rowid = (SELECT rowid FROM tblPorvik
               WHERE Computer = :oldComputer AND IPPort = :oldIPPort AND ComPort = :oldComPort
               LIMIT 1)
