-- One beat of a workstation: its row made or moved on.
INSERT INTO tblTarnwickHeartbeat (Workstation, BeatAt, Beats)
VALUES (:Workstation, :BeatAt, 1)
ON CONFLICT (Workstation) DO UPDATE SET BeatAt = excluded.BeatAt, Beats = Beats + 1
