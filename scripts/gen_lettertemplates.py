#!/usr/bin/env python3
"""Generates the letter and loan-contract templates that the program carries:
src/resources/templates/*.tbv (our XML document format, docs/DOCUMENT_FORMAT.md).

Run by hand when the texts have to change; the generated files are committed. A school
edits its own copies in its forms folder; the program writes a template there only when it
is missing.

Fields are written {Name@kategorie}, automatic objects <<NAME>>, check boxes [[X]] (an
ANKREUZFELD drawn as an empty square, ticked by a click in the preview), text in **...** is bold.

Usage: python3 scripts/gen_lettertemplates.py [output folder]
"""

import os
import re
import sys
from xml.sax.saxutils import escape, quoteattr

CM = 566.929


def tw(cm):
    return int(round(cm * CM))


TOKEN = re.compile(r"(\{[^{}]+@[a-z]+\}|<<[A-Z_0-9]+>>|\[\[X\]\]|\*\*.+?\*\*|\n)")


def runs(text, attrs=""):
    """The inline elements of a paragraph's text."""
    out = []
    for part in TOKEN.split(text):
        if not part:
            continue
        if part.startswith("{") and part.endswith("}"):
            name = quoteattr(part[1:-1])
            out.append(f'<FieldStart name={name} kind="merge"{attrs}/><FieldEnd name={name} kind="merge"{attrs}/>')
        elif part.startswith("<<"):
            out.append(f'<Object name="{part[2:-2]}"{attrs}/>')
        elif part == "[[X]]":
            out.append(f'<Object name="ANKREUZFELD" params="false" source="_QVSAKF"{attrs}/>')
        elif part.startswith("**"):
            bold = attrs + ' bold="true"'
            out.append(runs(part[2:-2], bold))
        elif part == "\n":
            out.append(f"<Br{attrs}/>")
        else:
            out.append(f"<R{attrs}>{escape(part)}</R>")
    return "".join(out)


def P(text="", size=None, bold=False, align=None, before=0, after=0, indent=None, tabs=None,
      keep=False, pagebreak=False):
    attrs = ""
    if size:
        attrs += f' size="{size}"'
    if bold:
        attrs += ' bold="true"'
    pattrs = ""
    if align:
        pattrs += f' align="{align}"'
    if indent is not None:
        pattrs += f' indentLeft="{tw(indent)}"'
    if before:
        pattrs += f' spaceBefore="{int(before * 20)}"'
    if after:
        pattrs += f' spaceAfter="{int(after * 20)}"'
    if keep:
        pattrs += ' keepWithNext="true"'
    if pagebreak:
        pattrs += ' pageBreakBefore="true"'
    if tabs:
        pattrs += ' tabs=' + quoteattr(";".join(f"{tw(c)}:{k}" for c, k in tabs))
    mark = f"<Mark{attrs}/>" if attrs else ""
    return f"<P{pattrs}>{mark}{runs(text, attrs)}</P>"


def Table(widths, rows, size=10, border=True, header=False, shade_first=False):
    """rows: lists of cell texts (a cell may hold several paragraphs separated by '\\n\\n')."""
    cols = "".join(f'<Column width="fixed:{tw(w)}"/>' for w in widths)
    battrs =  ' border="15" borderStyle="solid" borderColor="#000000" borderCollapse="true"' if border else ' border="0"'
    cells = []
    for r, row in enumerate(rows):
        for c, text in enumerate(row):
            shade = ' background="#e6e6e6"' if shade_first and r == 0 else ""
            paras = "".join(P(t, size=size, bold=(header and r == 0)) for t in text.split("\n\n"))
            cells.append(f'<Cell row="{r}" column="{c}" vAlign="middle"{shade}>{paras}</Cell>')
    hr = ' headerRows="1"' if header else ""
    return (f'<Table rows="{len(rows)}" columns="{len(widths)}"{battrs} cellPadding="60" cellSpacing="0"{hr}>'
            f"{cols}{''.join(cells)}</Table>")


def Field(name, **kw):
    """A field alone in its paragraph (tables, address blocks)."""
    return P("{" + name + "}", **kw)


LETTERHEAD = [
    P("{Schulname1@schule}", size=15, bold=True, align="right"),
    P("{Schulname2@schule}", size=10, align="right"),
    P("{StrasseOrt@schule}", size=9, align="right"),
    P("Telefon {Telefon@schule} · E-Mail {EMail@schule}", size=9, align="right"),
]

FOOTER = [
    P("{Schulname1@schule} · {StrasseOrt@schule}\tSeite <<PAGE>> von <<SEITENZAHL>>", size=8,
      tabs=[(16.4, "right")]),
]

ACCOUNT = ("Lernmittelkonto: {LMKontoInhaber@kornalis}\nIBAN: {LMKontoIBAN@kornalis}   BIC: {LMKontoBIC@kornalis}"
           "\n{LMKontoBank@kornalis}")


def letter_head(subject):
    return [
        P("{BriefAdresszeile@schule}", size=7),
        P(),
        Field("PostanschriftEB@schueler"),
        P(),
        P(),
        P("{Ort@schule}, {Datum@brief}", align="right", after=12),
        P(f"**{subject}**", after=12),
        P("{AnredeEB@schueler},", after=6),
    ]


def closing(signature="Schulleitung"):
    return [
        P("Mit freundlichen Grüßen", before=12, keep=True),
        P(keep=True),
        P(keep=True),
        P("{LeitungName@schule}", keep=True),
        P(f"({signature})", size=9),
    ]


def document(body, head=LETTERHEAD, foot=FOOTER, variables=None, top=4.5, size=11):
    variables = variables if variables is not None else {"FLZMK": "10,5;21", "ADF": "2;4,5"}
    out = ['<?xml version="1.0" encoding="UTF-8"?>',
           '<KornalisDocument version="1">',
           f' <Page width="11906" height="16838" orientation="portrait" marginLeft="{tw(2.5)}" marginTop="{tw(top)}"'
           f' marginRight="{tw(2.0)}" marginBottom="{tw(2.0)}" headerMargin="{tw(1.0)}" footerMargin="{tw(0.8)}"/>']
    if variables:
        out.append(" <Variables>")
        for k, v in sorted(variables.items()):
            out.append(f"  <Variable name={quoteattr(k)}>{escape(v)}</Variable>")
        out.append(" </Variables>")

    def text(part, paras):
        out.append(f' <Text part="{part}" defaultFont="Arial" defaultSize="{size}">')
        for p in paras:
            out.append("  " + p)
        out.append(" </Text>")

    text("body", body)
    if head:
        text("firstHeader", head)
    if foot:
        text("footer", foot)
    out.append("</KornalisDocument>")
    return "\n".join(out) + "\n"


# ---------------------------------------------------------------------------------------------
# Loan contracts

def device_table():
    return Table([5.0, 11.0], [
        ["Gerät", "{Titel@lernmittel}"],
        ["Inventar-Nr.", "{LernmittelNr@lernmittel}"],
        ["Seriennummer", "{SerienNr@lernmittel}"],
        ["Neuwert", "{Kaufpreis@lernmittel} €"],
        ["Ausgegeben am", "{Ausleihdatum@lernmittel}"],
        ["Rückgabe spätestens am", "{Rueckgabe@lernmittel}"],
    ])


def parties():
    return [
        P("zwischen", after=3),
        P("**{Schulname1@schule}**, {StrasseOrt@schule}", indent=1.0),
        P("(Verleiher, vertreten durch die Schulleitung)", size=9, indent=1.0, after=6),
        P("und", after=3),
        P("**{EB@schueler}**", indent=1.0),
        P("für die Schülerin/den Schüler **{Vorname@schueler} {Name@schueler}**, geboren am "
          "{Geburtsdatum@schueler}, Klasse {Klasse@schueler}", indent=1.0),
        P("(Entleiher)", size=9, indent=1.0, after=12),
    ]


def signature_block(left="für die Schule", middle="Erziehungsberechtigte", right="Schülerin/Schüler"):
    return [
        P("Ort, Datum: {Ort@schule}, {Datum@brief}", before=18, keep=True),
        P(keep=True), P(keep=True), P(keep=True),
        P("______________________\t______________________\t______________________", size=9, keep=True,
          tabs=[(5.8, "left"), (11.6, "left")]),
        P(f"{left}\t{middle}\t{right}", size=9, tabs=[(5.8, "left"), (11.6, "left")]),
    ]


def leihvertrag():
    body = [
        P("**Leihvertrag über ein mobiles Endgerät**", size=16, after=12),
    ] + parties() + [
        P("**§ 1 Gegenstand**", after=3, keep=True),
        P("Die Schule überlässt dem Entleiher das folgende Gerät leihweise für die Nutzung im Unterricht "
          "und für schulische Aufgaben zu Hause:", after=6),
        device_table(),
        P("Zubehör: [[X]] Ladegerät   [[X]] Schutzhülle   [[X]] Eingabestift", before=6, after=12),
        P("**§ 2 Nutzung**", after=3, keep=True),
        P("Das Gerät darf nur für schulische Zwecke genutzt werden. Die Weitergabe an Dritte ist nicht "
          "erlaubt. Vorinstallierte Programme und Einstellungen dürfen nicht verändert werden.", after=6),
        P("**§ 3 Sorgfaltspflicht**", after=3, keep=True),
        P("Das Gerät ist pfleglich zu behandeln und vor Beschädigung, Verlust und Diebstahl zu schützen. "
          "Schäden und Verluste sind der Schule unverzüglich zu melden.", after=6),
        P("**§ 4 Haftung**", after=3, keep=True),
        P("Für Schäden, die vorsätzlich oder grob fahrlässig verursacht werden, sowie bei Verlust haften die "
          "Erziehungsberechtigten bis zur Höhe des Zeitwerts des Geräts.", after=6),
        P("**§ 5 Rückgabe**", after=3, keep=True),
        P("Das Gerät ist mit vollständigem Zubehör spätestens am angegebenen Rückgabetag, beim Verlassen der "
          "Schule oder auf Verlangen der Schule zurückzugeben.", after=6),
        P("**§ 6 Datenschutz**", after=3, keep=True),
        P("Auf dem Gerät gespeicherte Daten können bei der Rückgabe gelöscht werden. Die Schule ist nicht "
          "verpflichtet, Daten zu sichern.", after=6),
    ] + signature_block()
    return document(body, variables={"FLZMK": "10,5;21"}, top=3.6, size=10)


def leihvertrag_vl():
    body = [
        P("**Verlängerung des Leihvertrags über ein mobiles Endgerät**", size=16, after=12),
    ] + parties() + [
        P("Der Leihvertrag über das folgende Gerät wird verlängert:", after=6),
        device_table(),
        P("Das Gerät darf bis zum **{Rueckgabe@lernmittel}** weiter genutzt werden. Alle übrigen Bestimmungen "
          "des Leihvertrags gelten unverändert fort.", before=6, after=6),
        P("Der Zustand des Geräts wurde bei der Verlängerung geprüft:", after=3),
        P("[[X]] ohne Mängel      [[X]] mit Mängeln (siehe Bemerkung)", indent=1.0, after=6),
        P("Bemerkung: {Bemerkung@lernmittel}", after=6),
    ] + signature_block()
    return document(body, variables={"FLZMK": "10,5;21"}, top=3.6, size=10)


def rueckgabebeleg():
    body = [
        P("**Rückgabebeleg mobiles Endgerät**", size=16, after=12),
        P("Schülerin/Schüler: **{Vorname@schueler} {Name@schueler}**, Klasse {Klasse@schueler}", after=3),
        P("Erziehungsberechtigte: {EB@schueler}", after=12),
        P("Die Schule bestätigt die Rückgabe des folgenden Geräts:", after=6),
        device_table(),
        P("Zubehör zurückgegeben: [[X]] Ladegerät   [[X]] Schutzhülle   [[X]] Eingabestift", before=6, after=6),
        P("Zustand bei der Rückgabe:", after=3),
        P("[[X]] ohne Mängel", indent=1.0),
        P("[[X]] mit Mängeln: ______________________________________________", indent=1.0, after=6),
        P("Mit dieser Bestätigung endet der Leihvertrag, sofern keine Mängel festgestellt wurden.", after=6),
    ] + signature_block(left="für die Schule", middle="Erziehungsberechtigte", right="Schülerin/Schüler")
    return document(body, variables={"FLZMK": "10,5;21"}, top=3.6, size=10)


# ---------------------------------------------------------------------------------------------
# Letters

def elternbrief():
    # a complete letter that the school office changes in the preview or in the form editor
    body = letter_head("Rückgabe der Lernmittel zum Ende des Schuljahres") + [
        P("das Schuljahr {LMASchuljahr@kornalis} geht zu Ende. Wir bitten Sie, dafür zu sorgen, dass Ihr Kind "
          "**{Vorname@schueler} {Name@schueler}** (Klasse {Klasse@schueler}) alle ausgeliehenen Lernmittel "
          "bis zum **{LMARueckgabetermin@kornalis}** vollständig in der Schule zurückgibt.", after=6),
        P("Bitte prüfen Sie vorher gemeinsam mit Ihrem Kind, ob die Bücher vollständig sind, und entfernen Sie "
          "Schutzumschläge, Aufkleber und Einträge mit Bleistift. Beschädigte oder verlorene Lernmittel müssen "
          "ersetzt werden.", after=6),
        P("Für Fragen erreichen Sie das Sekretariat unter der Telefonnummer {Telefon@schule}.", after=6),
    ] + closing()
    return document(body)


def rueckgabe_mahnung():
    body = letter_head("Rückgabe ausgeliehener Lernmittel – Mahnung") + [
        P("die folgenden Lernmittel hat Ihr Kind **{Vorname@schueler} {Name@schueler}** (Klasse "
          "{Klasse@schueler}) bei der Schule ausgeliehen. Die Leihfrist ist abgelaufen; die Lernmittel wurden "
          "bisher nicht zurückgegeben:", after=6),
        Field("LMListeMahnung@kornalis"),
        P("Bitte sorgen Sie dafür, dass die Lernmittel umgehend, spätestens innerhalb von 14 Tagen, in der "
          "Schule zurückgegeben werden.", before=6, after=6),
        P("Werden die Lernmittel nicht zurückgegeben, müssen wir Ihnen den Zeitwert der Lernmittel in Rechnung "
          "stellen. Sollten sich die Lernmittel bereits wieder in der Schule befinden, betrachten Sie dieses "
          "Schreiben bitte als gegenstandslos.", after=6),
    ] + closing()
    return document(body)


def ersatz(ni):
    table = "LMListeErsatzpflichtNI@kornalis" if ni else "LMListeErsatzpflicht@kornalis"
    body = letter_head("Ersatz für beschädigte oder verlorene Lernmittel") + [
        P("die folgenden Lernmittel, die Ihr Kind **{Vorname@schueler} {Name@schueler}** (Klasse "
          "{Klasse@schueler}) ausgeliehen hatte, wurden beschädigt oder sind verloren gegangen:", after=6),
        Field(table),
        P("Nach den Bedingungen der Lernmittelausleihe sind Sie verpflichtet, den Zeitwert zu ersetzen. "
          "Der zu zahlende Betrag beträgt **{LMAErsatzBetrag@kornalis}**.", before=6, after=6),
        P("Bitte überweisen Sie den Betrag bis zum **{LMAErsatzZahlungstermin@kornalis}** auf das folgende "
          "Konto:", after=3),
        P(ACCOUNT, indent=1.0, after=3),
        P("Verwendungszweck: Lernmittelersatz {Name@schueler}, {Vorname@schueler}, Klasse {Klasse@schueler}",
          indent=1.0, after=6),
    ] + closing()
    return document(body)


def anmeldung():
    # 10 pt, so that the package's table (a heading and up to a dozen titles), the letter and
    # the reply slip with its cut line share one page; the slip and its cut line stay together.
    body = letter_head("Lernmittelausleihe im Schuljahr {LMASchuljahr@kornalis} – Anmeldung") + [
        P("auch im kommenden Schuljahr bietet die Schule die entgeltliche Ausleihe der Lernmittel an. Für "
          "Ihr Kind **{Vorname@schueler} {Name@schueler}** (Klasse {Klasse@schueler}) gehören die folgenden "
          "Lernmittel zum Lernmittelpaket {LMPaket@kornalis}:", after=6),
        Field("LernmittellisteSE@kornalis"),
        P("Mit „X“ in der Spalte „Kauf“ gekennzeichnete Lernmittel gehören nicht zur Ausleihe; sie müssen "
          "selbst gekauft werden. Das Entgelt für die Ausleihe beträgt {LMABetragEntgelt100@kornalis} €, für "
          "Familien mit drei oder mehr schulpflichtigen Kindern {LMABetragEntgelt80@kornalis} €.",
          before=6, after=6),
        P("Bitte geben Sie den unteren Abschnitt bis zum **{LMAAnmeldetermin@kornalis}** in der Schule ab "
          "und überweisen Sie das Entgelt bis zum **{LMAZahlungstermin@kornalis}**.", after=6),
        P("Mit freundlichen Grüßen", keep=True),
        P(keep=True),
        P("{LeitungName@schule} (Schulleitung)"),
        P("✂" + " -" * 68, size=8, before=10, after=6, keep=True),
        P("**Anmeldung zur Lernmittelausleihe {LMASchuljahr@kornalis}**", after=3, keep=True),
        P("Schülerin/Schüler: {Vorname@schueler} {Name@schueler}, Klasse {Klasse@schueler}", after=4, keep=True),
        P("[[X]] Wir nehmen an der entgeltlichen Ausleihe im Schuljahr {LMASchuljahr@kornalis} teil.", after=2,
          keep=True),
        P("[[X]] Wir nehmen nicht teil und beschaffen die Lernmittel selbst.", after=10, keep=True),
        P("______________________________\t______________________________", keep=True, tabs=[(8.5, "left")]),
        P("Ort, Datum\tUnterschrift der Erziehungsberechtigten", size=8, tabs=[(8.5, "left")]),
    ]
    return document(body, size=10)


def gebuehrenbescheid():
    body = letter_head("Gebührenbescheid Lernmittelausleihe {LMASchuljahr@kornalis}") + [
        P("Ihr Kind **{Vorname@schueler} {Name@schueler}** (Klasse {Klasse@schueler}) nimmt an der "
          "entgeltlichen Lernmittelausleihe teil. Für das Lernmittelpaket {LMPaketZahlbetrag@kornalis} "
          "werden die folgenden Lernmittel ausgeliehen:", after=6),
        Field("LernmittellisteSE@kornalis"),
        P("Das Entgelt für die Ausleihe beträgt **{LMPaketEntgelt@kornalis} €**.", before=6, after=6),
        P("Bitte überweisen Sie den Betrag bis zum **{LMAZahlungstermin@kornalis}** auf das folgende Konto:",
          after=3),
        P(ACCOUNT, indent=1.0, after=3),
        P("Verwendungszweck: Lernmittelausleihe {Name@schueler}, {Vorname@schueler}, Klasse {Klasse@schueler}",
          indent=1.0, after=6),
    ] + closing()
    return document(body)


def infoblatt():
    body = [
        P("**Informationen zur Lernmittelausleihe {LMASchuljahr@kornalis}**", size=15, after=12),
        P("Schülerin/Schüler: **{Vorname@schueler} {Name@schueler}**, Klasse {Klasse@schueler}", after=12),
        P("**So funktioniert die Ausleihe**", after=3),
        P("Die Schule leiht die Schulbücher gegen ein Entgelt für ein Schuljahr oder für die Zeit aus, in "
          "der sie im Unterricht gebraucht werden. Die Bücher werden zu Beginn des Schuljahres ausgegeben und "
          "sind bis zum {LMARueckgabetermin@kornalis} zurückzugeben.", after=6),
        P("**Termine**", after=3),
        P("Anmeldung bis:\t{LMAAnmeldetermin@kornalis}\nZahlung bis:\t{LMAZahlungstermin@kornalis}\n"
          "Rückgabe bis:\t{LMARueckgabetermin@kornalis}", tabs=[(4.0, "left")], after=6),
        P("**Lernmittel des Pakets {LMPaket@kornalis}**", after=3),
        Field("LernmittellisteSK@kornalis"),
        P("**Behandlung der Bücher**", before=6, after=3),
        P("Bitte schlagen Sie die Bücher ein und schreiben Sie nicht hinein. Beschädigte oder verlorene "
          "Bücher müssen zum Zeitwert ersetzt werden.", after=6),
        P("Bankverbindung für das Entgelt:", after=3),
        P(ACCOUNT, indent=1.0),
    ]
    return document(body, variables={"FLZMK": "10,5;21"}, top=3.8)


def rechnung():
    body = letter_head("Rechnung Lernmittelausleihe {LMASchuljahr@kornalis}") + [
        P("für die Ausleihe der Lernmittel Ihres Kindes **{Vorname@schueler} {Name@schueler}** (Klasse "
          "{Klasse@schueler}) stellen wir Ihnen in Rechnung:", after=6),
        Table([10.5, 5.5], [
            ["Lernmittelpaket", "{LMPaketZahlbetrag@kornalis}"],
            ["Entgelt", "{LMABetragEntgelt@kornalis} €"],
            ["noch zu zahlen", "**{LMARestbetrag@kornalis} €**"],
        ]),
        P("Bitte überweisen Sie den offenen Betrag bis zum **{LMAZahlungstermin@kornalis}** auf das "
          "folgende Konto:", before=6, after=3),
        P(ACCOUNT, indent=1.0, after=3),
        P("Verwendungszweck: Lernmittelausleihe {Name@schueler}, {Vorname@schueler}, Klasse {Klasse@schueler}",
          indent=1.0, after=6),
    ] + closing()
    return document(body)


def zahlung_letter(subject, intro, request, note):
    body = letter_head(subject) + [
        P(intro, after=6),
        Table([10.5, 5.5], [
            ["Entgelt für die Lernmittelausleihe", "{LMABetragEntgelt@kornalis} €"],
            ["noch offener Betrag", "**{LMARestbetrag@kornalis} €**"],
        ]),
        P(request, before=6, after=3),
        P(ACCOUNT, indent=1.0, after=3),
        P("Verwendungszweck: Lernmittelausleihe {Name@schueler}, {Vorname@schueler}, Klasse {Klasse@schueler}",
          indent=1.0, after=6),
    ] + ([P(note, after=6)] if note else []) + [
        P("Sollten Sie den Betrag inzwischen überwiesen haben, betrachten Sie dieses Schreiben bitte als "
          "gegenstandslos.", after=6),
    ] + closing()
    return document(body)


def mahnung():
    return zahlung_letter(
        "Lernmittelausleihe {LMASchuljahr@kornalis} – Mahnung",
        "für die Lernmittelausleihe Ihres Kindes **{Vorname@schueler} {Name@schueler}** (Klasse "
        "{Klasse@schueler}) konnten wir trotz Zahlungserinnerung bis heute keinen vollständigen Zahlungseingang "
        "feststellen:",
        "Bitte überweisen Sie den offenen Betrag **innerhalb von 14 Tagen** auf das folgende Konto:",
        "Ohne vollständige Zahlung kann Ihr Kind nicht weiter an der entgeltlichen Ausleihe teilnehmen.")


def nachforderung():
    return zahlung_letter(
        "Lernmittelausleihe {LMASchuljahr@kornalis} – Nachforderung",
        "für die Lernmittelausleihe Ihres Kindes **{Vorname@schueler} {Name@schueler}** (Klasse "
        "{Klasse@schueler}) ist das Entgelt noch nicht vollständig bezahlt:",
        "Bitte überweisen Sie den fehlenden Betrag innerhalb von 14 Tagen auf das folgende Konto:",
        None)


def zahlungserinnerung():
    return zahlung_letter(
        "Lernmittelausleihe {LMASchuljahr@kornalis} – Zahlungserinnerung",
        "sicher haben Sie es nur übersehen: Das Entgelt für die Lernmittelausleihe Ihres Kindes "
        "**{Vorname@schueler} {Name@schueler}** (Klasse {Klasse@schueler}) war bis zum "
        "{LMAZahlungstermin@kornalis} zu zahlen und ist noch offen:",
        "Bitte überweisen Sie den offenen Betrag innerhalb von 14 Tagen auf das folgende Konto:",
        None)


TEMPLATES = {
    "TBV_Leihvertrag": leihvertrag,
    "TBV_LeihvertragVL": leihvertrag_vl,
    "TBV_Rueckgabebeleg": rueckgabebeleg,
    "Allgemeiner Elternbrief": elternbrief,
    "Lernmittel-Rückgabe Mahnung": rueckgabe_mahnung,
    "Lernmittel-Ersatz": lambda: ersatz(False),
    "Lernmittel-Ersatz 1": lambda: ersatz(True),
    "Lernmittelausleihe Anmeldung": anmeldung,
    "Lernmittelausleihe Gebührenbescheid": gebuehrenbescheid,
    "Lernmittelausleihe Info-Blatt": infoblatt,
    "Lernmittelausleihe Lernmittelrechnung": rechnung,
    "Lernmittelausleihe Mahnung": mahnung,
    "Lernmittelausleihe Nachforderung": nachforderung,
    "Lernmittelausleihe Zahlungserinnerung": zahlungserinnerung,
}


def main():
    out = sys.argv[1] if len(sys.argv) > 1 else os.path.join(
        os.path.dirname(os.path.abspath(__file__)), "..", "src", "resources", "templates")
    for name, make in TEMPLATES.items():
        with open(os.path.join(out, name + ".tbv"), "w", encoding="utf-8", newline="\n") as f:
            f.write(make())


if __name__ == "__main__":
    main()
