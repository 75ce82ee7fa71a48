-- The controllers, for the lookup cache.
SELECT IDTerminala, OpisTerminala
FROM Terminal
