-- Every workstation that beats or has beaten.
SELECT Workstation, CONVERT(varchar(19), BeatAt, 120) AS BeatAt, Beats FROM tblTarnwickHeartbeat
