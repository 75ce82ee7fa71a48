SELECT Computer, IPPort, ComPort FROM tblPorvik
