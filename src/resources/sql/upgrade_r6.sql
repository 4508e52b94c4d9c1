/* Upgrade R6: broken lending-log rows, in one transaction. */
DELETE FROM Ausleihe WHERE ExemplarID = 0;
DELETE FROM Ausleihe WHERE BenutzerID IS NULL;
