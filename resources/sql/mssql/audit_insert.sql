INSERT INTO tblTarnwickAudit (At, Workstation, OsUser, Operator, Action, AlarmID, Details)
VALUES (CONVERT(datetime, :At, 120), :Workstation, :OsUser, :Operator, :Action, :AlarmID, :Details)
