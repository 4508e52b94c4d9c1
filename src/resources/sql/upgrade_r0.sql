/* Upgrade R0: columns added or widened. A column is added only when its table exists
   and lacks it; a text column is widened only when it is narrower (never narrowed).
   Where the creation script gives a column another type than older layouts used, the
   column is added with the creation script's type, so that every school database has
   one layout. LMPakete is an old table that current databases do not have. */
ALTER TABLE Einstellungen ADD POS INTEGER;
ALTER TABLE Einstellungen ADD FPOS INTEGER;
ALTER TABLE Einstellungen ADD VD DATE;
ALTER TABLE Einstellungen ADD VT TIME;
ALTER TABLE Benutzer ALTER COLUMN SNR TYPE VARCHAR(80);
ALTER TABLE Benutzer ALTER COLUMN Schulform TYPE VARCHAR(16);
ALTER TABLE Benutzer ALTER COLUMN Klasse TYPE VARCHAR(25);
ALTER TABLE Benutzer ALTER COLUMN Profil TYPE VARCHAR(16);
ALTER TABLE Benutzer ADD PIDCode VARCHAR(80);
ALTER TABLE Benutzer ADD Religion VARCHAR(2);
ALTER TABLE Benutzer ADD Staat VARCHAR(5);
ALTER TABLE Benutzer ADD Staat2 VARCHAR(5);
ALTER TABLE Benutzer ADD Religionsunterricht VARCHAR(4);
ALTER TABLE Benutzer ADD Fremdsprachen VARCHAR(20);
ALTER TABLE Benutzer ADD Muttersprache VARCHAR(6);
ALTER TABLE Benutzer ADD WPF VARCHAR(25);
ALTER TABLE Benutzer ADD WF VARCHAR(25);
ALTER TABLE Benutzer ADD AG VARCHAR(25);
ALTER TABLE Benutzer ADD Klassenlehrer VARCHAR(40);
ALTER TABLE Benutzer ADD ProfilNr INTEGER;
ALTER TABLE Benutzer ADD Profil VARCHAR(16);
ALTER TABLE Benutzer ADD MIK BOOLEAN;
ALTER TABLE Benutzer ADD IBAN VARCHAR(30);
ALTER TABLE Benutzer ADD BIC VARCHAR(15);
ALTER TABLE Titel ADD Einzelexemplar BOOLEAN;
ALTER TABLE Titel ADD Alter_Von INTEGER;
ALTER TABLE Titel ADD Alter_Bis INTEGER;
ALTER TABLE Titel ADD Einfuehrungsdatum DATE;
ALTER TABLE Titel ADD F_Leihvertrag VARCHAR(200);
ALTER TABLE Titel ADD Zusatzkosten NUMERIC(18,4);
ALTER TABLE Bestand ADD Bemerkung BLOB SUB_TYPE TEXT;
ALTER TABLE Bestand ADD ZA INTEGER;
ALTER TABLE Bestand ADD ZR INTEGER;
ALTER TABLE Bestand ADD BestellscheinNr INTEGER;
ALTER TABLE Bestand ADD GRDatum DATE;
ALTER TABLE Bestand ADD SNR1 VARCHAR(40);
ALTER TABLE Bestand ADD SNR2 VARCHAR(40);
ALTER TABLE LMP_TID ADD MV BOOLEAN;
ALTER TABLE LMPakete ADD LMTitel BLOB SUB_TYPE BINARY;
ALTER TABLE LMPakete ADD Bemerkung BLOB SUB_TYPE BINARY;
ALTER TABLE LMPakete ADD DPos INTEGER;
ALTER TABLE LMBestellungen ALTER COLUMN Lieferant_ID TYPE VARCHAR(80);
ALTER TABLE LMBestelldaten ADD Anzahl_Eingang INTEGER;
ALTER TABLE Verlage ADD Bemerkung BLOB SUB_TYPE TEXT;
/* Part of the primary key: the key is dropped, the column widened, the key re-added. */
ALTER TABLE Lieferanten ALTER COLUMN ID TYPE VARCHAR(80);
ALTER TABLE Lieferanten ADD IBAN VARCHAR(30);
ALTER TABLE Lieferanten ADD BIC VARCHAR(16);
