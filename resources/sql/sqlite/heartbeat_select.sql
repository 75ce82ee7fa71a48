-- Every workstation that beats or has beaten.
SELECT Workstation, BeatAt, Beats FROM tblTarnwickHeartbeat
