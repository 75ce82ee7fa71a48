SELECT AuditID, At, Workstation, OsUser, Operator, Action, AlarmID, Details
FROM tblTarnwickAudit ORDER BY AuditID
