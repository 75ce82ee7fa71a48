DELETE FROM tblTarnwickAudit WHERE AuditID = :AuditID
