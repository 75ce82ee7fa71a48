-- A workstation that ends its run in order is no longer watched.
DELETE FROM tblTarnwickHeartbeat WHERE Workstation = :Workstation
