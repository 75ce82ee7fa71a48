-- One beat of a workstation: its row moved on, or made at its first beat. Only the workstation
-- itself writes its row, so the two statements need no lock between them.
UPDATE tblTarnwickHeartbeat
SET BeatAt = CONVERT(datetime, :BeatAt, 120), Beats = Beats + 1
WHERE Workstation = :Workstation;
IF @@ROWCOUNT = 0
    INSERT INTO tblTarnwickHeartbeat (Workstation, BeatAt, Beats)
    VALUES (:Workstation2, CONVERT(datetime, :BeatAt2, 120), 1)
