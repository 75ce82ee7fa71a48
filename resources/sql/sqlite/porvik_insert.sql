INSERT INTO tblPorvik (Computer, IPPort, ComPort) VALUES (:Computer, :IPPort, :ComPort)
