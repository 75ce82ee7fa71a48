-- The stored photo of one employee (JPEG data, null when none) for the live view's photo
-- verification. Parameter pEmpID: the employee's identifier as the lookup gave it.
SELECT Fotografija FROM Zaposleni WHERE IDZaposlenog = :pEmpID
