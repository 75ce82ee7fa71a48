-- What tells the lookup cache that the database changed since it was loaded: the count of the
-- commits that other connections made to the file.
SELECT data_version AS Signature
FROM pragma_data_version
