INSERT INTO tblTarnwickAudit (At, Workstation, OsUser, Operator, Action, AlarmID, Details)
VALUES (:At, :Workstation, :OsUser, :Operator, :Action, :AlarmID, :Details)
