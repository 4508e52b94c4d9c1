#!/usr/bin/env python3
# Writes the information texts behind the help buttons, src/resources/texts/info/*.tbv (our
# document format). Run from the repository root after changing a text; the files are committed.
import os
from xml.sax.saxutils import escape
out='src/resources/texts/info'
def doc(title, parts):
    ps=[f' <Text part="body" defaultFont="Arial" defaultSize="10">',
        f'  <P spaceAfter="200"><Mark size="14"/><R size="14" bold="true">{escape(title)}</R></P>']
    for p in parts:
        if p.startswith('## '):
            ps.append(f'  <P spaceBefore="120" spaceAfter="60"><Mark size="11"/><R size="11" bold="true">{escape(p[3:])}</R></P>')
        elif p.startswith('- '):
            ps.append(f'  <P spaceAfter="60" list="1" listStyle="disc" listIndent="1"><R>{escape(p[2:])}</R></P>')
        else:
            ps.append(f'  <P spaceAfter="120"><R>{escape(p)}</R></P>')
    ps.append(' </Text>')
    return ('<?xml version="1.0" encoding="UTF-8"?>\n<KornalisDocument version="1">\n'
            ' <Page width="11906" height="16838" orientation="portrait" marginLeft="851" marginTop="851" marginRight="851" marginBottom="851" headerMargin="567" footerMargin="567"/>\n'
            + '\n'.join(ps) + '\n</KornalisDocument>\n')
T={
'RFT_InfoLMAusleihe':("Lernmittel ausleihen",[
 "Am Ausleihschalter geben Sie Lernmittel an eine Schülerin oder einen Schüler aus. Jede Ausleihe wird sofort gebucht und erscheint in der Liste der ausgeliehenen Lernmittel.",
 "## So gehen Sie vor",
 "- Wählen Sie die Schülerin oder den Schüler: Geben Sie die Schüler-ID ein oder scannen Sie den Schülerbarcode und drücken Sie die Eingabetaste. Über „Schüler suchen“ finden Sie die Schülerin oder den Schüler auch über den Namen.",
 "- Geben Sie die Lernmittel-Nr. ein oder scannen Sie den Barcode des Lernmittels. Mit der Pfeil-Schaltfläche neben dem Feld wechseln Sie zwischen Lernmittel-Nr. und Serien-Nr.",
 "- Mit Barcodescanner wird die Ausleihe direkt gebucht. Bei Eingabe von Hand bestätigen Sie die Ausleihe zusätzlich mit der Leertaste oder mit „Ausleihen“.",
 "- Mit der Plustaste wechseln Sie zur nächsten Schülerin oder zum nächsten Schüler.",
 "Ein Exemplar, das bereits ausgeliehen, ausgesondert oder unbekannt ist, wird mit einer Meldung abgewiesen. Ist der Schülerin oder dem Schüler ein Lernmittelpaket zugeordnet, zeigt „LMP“ die Titel des Pakets.",
 "## Rückgabedatum",
 "Ist für ein Lernmittel ein festes Rückgabedatum vorgesehen, tragen Sie es vor der Ausleihe im Feld „Rückgabedatum“ ein. Das Datum erscheint im Leihschein.",
 "## Leihschein, Leihvertrag und Formulare",
 "„Drucken“ druckt den Leihschein der gewählten Schülerin oder des gewählten Schülers. Über „Formulare“ wählen Sie eine Vorlage, zum Beispiel einen Leihvertrag aus dem Ordner „Leihverträge“, und drucken sie mit den Daten der Schülerin oder des Schülers und des gewählten Exemplars.",
 "Tipp: Eine versehentliche Ausleihe nehmen Sie mit „Rückgängig“ zurück."]),
'RFT_InfoLMRueckgabe':("Lernmittel zurücknehmen",[
 "Am Rückgabeschalter nehmen Sie ausgeliehene Lernmittel zurück. Die Rückgabe wird sofort gebucht; die Schülerin oder den Schüler findet das Programm über das Exemplar selbst.",
 "## So gehen Sie vor",
 "- Geben Sie die Lernmittel-Nr. ein oder scannen Sie den Barcode des Lernmittels. Mit der Pfeil-Schaltfläche neben dem Feld wechseln Sie zwischen Lernmittel-Nr. und Serien-Nr.",
 "- Wählen Sie den Zustand des zurückgegebenen Lernmittels: N = Neu, B = Brauchbar, S = Schaden, V = Verlust.",
 "- Mit Barcodescanner wird die Rückgabe direkt gebucht. Bei Eingabe von Hand bestätigen Sie die Rückgabe zusätzlich mit der Leertaste oder mit „Rücknahme“.",
 "Exemplare, die nicht ausgeliehen sind, werden mit einer Meldung abgewiesen.",
 "## Schaden und Verlust",
 "Bei den Zuständen S und V ist die Schülerin oder der Schüler ersatzpflichtig. Die Ersatzforderung bearbeiten Sie in der „Übersicht Ersatzansprüche“; den Brief an die Eltern drucken Sie mit der Vorlage „Lernmittel-Ersatz“.",
 "## Rückgabebeleg",
 "Über „Formulare“ wählen Sie eine Vorlage, zum Beispiel den Rückgabebeleg aus dem Ordner „Leihverträge“, und drucken eine Bestätigung der Rückgabe."]),
'RFT_InfoLMVorbestellungen':("Vorbestellungen",[
 "Mit Vorbestellungen legen Sie fest, welche Lernmittel eine Schülerin oder ein Schüler im nächsten Schuljahr erhalten soll. So wissen Sie vor Schuljahresbeginn, wie viele Exemplare jedes Titels gebraucht werden.",
 "## So gehen Sie vor",
 "- Wählen Sie die Klasse oder die Schülerin bzw. den Schüler.",
 "- Markieren Sie die gewünschten Titel oder übernehmen Sie ein Lernmittelpaket.",
 "- Die Übersicht zeigt für jeden Titel die bestellte Anzahl und den vorhandenen Bestand.",
 "## Bei der Ausleihe",
 "Vorbestellte Titel werden am Ausleihschalter angezeigt; nach der Ausleihe gilt die Vorbestellung als erledigt. Rechnungen und Listen der Vorbestellungen drucken Sie über die Berichte."]),
'RFT_InfoLernmittelpakete':("Lernmittelpakete",[
 "Ein Lernmittelpaket fasst die Titel zusammen, die eine Klasse oder Jahrgangsstufe gemeinsam benötigt, zum Beispiel „Klasse 5 Gymnasium“.",
 "## Pakete anlegen",
 "- Legen Sie ein neues Paket an und geben Sie ihm einen eindeutigen Namen.",
 "- Fügen Sie die Titel hinzu. Ein Titel kann in mehreren Paketen stehen.",
 "- Optional legen Sie eine Paketgebühr fest, die bei der Paketausleihe statt der Einzelgebühren berechnet wird.",
 "## Pakete zuordnen",
 "Ordnen Sie das Paket den Schülerinnen und Schülern einzeln oder klassenweise zu. Am Ausleihschalter sehen Sie dann, welche Titel des Pakets noch ausgegeben werden müssen."]),
'RFT_InfoTextbausteine':("Textbausteine",[
 "Textbausteine sind kurze, wiederkehrende Texte, die Sie über ein Kürzel in Briefe und Formulare einfügen, zum Beispiel Hinweise zur Rückgabe oder Zahlungsbedingungen.",
 "## Bausteine verwalten",
 "- Jeder Baustein hat ein Kürzel, einen Fachbereich und eine Position für die Sortierung.",
 "- Bearbeiten Sie den Text direkt in der Tabelle oder im Textfeld darunter.",
 "- Mit der Markierung wählen Sie Bausteine für Druck und Export aus.",
 "## Verwenden",
 "In einer Briefvorlage fügen Sie ein Feld mit dem Kürzel ein; beim Drucken wird es durch den Text des Bausteins ersetzt. Mehrere Kürzel verbinden Sie mit „+“."]),
'RFT_InfoKennwort':("Kennwörter",[
 "Kornalis kennt zwei Kennwörter, die unterschiedliche Dinge schützen.",
 "## Administratorkennwort",
 "Das Administratorkennwort schützt die Einstellungen und Verwaltungsfunktionen des Programms, etwa das Löschen von Daten, die Schuljahresumstellung und diese Einstellungen. Ohne Administratorkennwort stehen diese Funktionen allen Benutzern offen.",
 "## Datenbankkennwort",
 "Das Datenbankkennwort schützt die Schuldatenbank selbst. Wer die Datenbank öffnen will, muss es kennen, auch auf anderen Rechnern im Netzwerk.",
 "## Hinweise",
 "- Wählen Sie Kennwörter mit mindestens acht Zeichen aus Buchstaben, Ziffern und Sonderzeichen.",
 "- Kennwörter werden nur verschlüsselt gespeichert. Ein vergessenes Kennwort kann nicht angezeigt werden.",
 "- Notieren Sie das Kennwort an einem sicheren Ort, zum Beispiel im Tresor der Schulleitung."]),
'RFT_InfoLMZugang':("Lernmittelzugang",[
 "Im Lernmittelzugang erfassen Sie neu angeschaffte Exemplare eines Titels.",
 "## So gehen Sie vor",
 "- Wählen Sie den Titel aus dem Lernmittelverzeichnis oder legen Sie ihn neu an.",
 "- Geben Sie die Anzahl der Exemplare, das Zugangsdatum und den Kaufpreis ein.",
 "- Das Programm vergibt fortlaufende Lernmittelnummern. Drucken Sie anschließend die Etiketten mit Barcode und kleben Sie sie in die Bücher.",
 "## Hinweise",
 "Die Zugangsliste über „Berichte“ zeigt alle Zugänge eines Zeitraums, zum Beispiel für die Abrechnung mit dem Schulträger."]),
'RFT_InfoImportTitelDBF':("Titel aus dBase-Dateien übernehmen",[
 "Diese Funktion liest Titel aus einer dBase-Datei (.dbf), zum Beispiel aus einem Verlagsverzeichnis oder einem älteren Programm.",
 "## Gelesene Spalten",
 "- TITEL: der Titel des Lernmittels (Pflicht)",
 "- ISBN: die ISBN (10 oder 13 Stellen)",
 "- VERLAG: der Verlag",
 "- FACH: das Fach",
 "- KLASSE: die Klassen- oder Jahrgangsstufe",
 "- PREIS: der Ladenpreis in Euro",
 "Andere Spalten werden nicht gelesen. Titel, deren ISBN schon vorhanden ist, werden nicht doppelt angelegt.",
 "## Hinweis",
 "Prüfen Sie die übernommenen Titel in der Vorschau, bevor Sie die Übernahme bestätigen. Die Übernahme kann abgebrochen werden; bereits übernommene Titel bleiben erhalten."]),
'RFT_INFODATENIMPORTSCHUELERDATEN':("Schülerdaten übernehmen",[
 "Schülerdaten können aus der Schulverwaltung übernommen werden, damit Sie Namen, Klassen und Anschriften nicht doppelt erfassen.",
 "- Exportieren Sie die Schülerdaten in der Schulverwaltung in eine Austauschdatei.",
 "- Wählen Sie hier die Datei und prüfen Sie die Zuordnung der Spalten.",
 "- Vorhandene Schülerinnen und Schüler werden anhand ihrer Kennung erkannt und aktualisiert; neue werden angelegt.",
 "Bei der Übernahme gehen keine Ausleihen verloren."]),
'RFT_INFOIMPORTCSV':("Schülerdaten aus Textdateien einlesen",[
 "Schülerdaten können aus Textdateien (CSV) eingelesen werden, wie sie Tabellenkalkulationen und Schulverwaltungsprogramme schreiben.",
 "- Die erste Zeile enthält die Spaltennamen, jede weitere Zeile eine Schülerin oder einen Schüler.",
 "- Trennzeichen sind Semikolon, Komma oder Tabulator; Texte dürfen in Anführungszeichen stehen.",
 "- Mindestens Name, Vorname und Klasse müssen vorhanden sein.",
 "Speichern Sie die Datei in der Tabellenkalkulation als „CSV (Trennzeichen-getrennt)“."]),
'RFT_INFOQVSFENWARO':("Formularservice",[
 "Der Formularservice passt Briefe, Leihverträge und Etiketten an die Wünsche Ihrer Schule an, zum Beispiel mit Ihrem Briefkopf und Logo.",
 "Senden Sie dazu eine Beschreibung und, wenn vorhanden, ein Muster Ihres gewünschten Formulars an den Support. Sie erhalten die angepasste Vorlage als Datei, die Sie in den Formularordner kopieren.",
 "Eigene Anpassungen können Sie jederzeit auch selbst im Formulareditor vornehmen."]),
}
for k,(t,p) in T.items():
    open(os.path.join(out,k+'.tbv'),'w').write(doc(t,p))
