-- tblPorvik, the communication services, as the settings dialog edits them.
SELECT Computer, IPPort, ComPort FROM tblPorvik
