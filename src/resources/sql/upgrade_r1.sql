/* Upgrade R1: clean-up of values, all in one transaction. Empty truth values become
   false; amounts above 0 are rounded to two decimals (half away from zero). */
UPDATE Titel SET Beschaffungsart = 'K' WHERE Beschaffungsart = 'S';
UPDATE Titel SET Leihdauer = NULL WHERE Leihdauer < 1;
UPDATE Titel SET Verleihpreis = ROUND(Verleihpreis, 2)
    WHERE Verleihpreis > 0 AND Verleihpreis IS DISTINCT FROM ROUND(Verleihpreis, 2);
UPDATE Titel SET Wahltitel = FALSE WHERE Wahltitel IS DISTINCT FROM TRUE;
UPDATE Konto SET Betrag = ROUND(Betrag, 2)
    WHERE Betrag > 0 AND Betrag IS DISTINCT FROM ROUND(Betrag, 2);
UPDATE Benutzer SET MIK = FALSE WHERE MIK IS DISTINCT FROM TRUE;
UPDATE Benutzer SET Bankeinzug = FALSE WHERE Bankeinzug IS DISTINCT FROM TRUE;
UPDATE Titel SET Medienart = 'B' WHERE Medienart = 'Buch';
UPDATE Titel SET Medienart = 'CD' WHERE Medienart = 'CD-ROM';
UPDATE Titel SET Medienart = 'WK' WHERE Medienart = 'Werkzeug';
UPDATE Titel SET Medienart = 'Z' WHERE Medienart = 'Zeitschrift';
UPDATE Titel SET Medienart = 'SP' WHERE Medienart = 'Spiel';
UPDATE Titel SET Medienart = 'MP3' WHERE Medienart = 'MP';
UPDATE Titel SET Medienart = 'DVD' WHERE Medienart = 'DV';
UPDATE Einstellungen SET Name = 'MP3' WHERE Kategorie = 'MEDIENART' AND Name = 'MP';
UPDATE Einstellungen SET Name = 'DVD' WHERE Kategorie = 'MEDIENART' AND Name = 'DV';
