#!/usr/bin/env python3
"""Writes the label sheets and cards of the forms folders "Lernmittel" (copy labels) and
"Schueler" (pupil labels, pupil ID cards, lending cards) into src/resources/templates/.

Each sheet places its labels at the millimetre positions of a common label stock (the table
STOCK below, also in docs/REPORTS.md); label-printer sizes are pages of the label's size. The
layouts are chosen by the label's size. Run it after changing the table or a layout:

    python3 scripts/gen_labelsheets.py
"""

import os
from xml.sax.saxutils import escape

ROOT = os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "src", "resources", "templates")

A4 = (210.0, 297.0)


def fmt(v):
    s = ("%.2f" % v).rstrip("0").rstrip(".")
    return s if s else "0"


class Stock:
    def __init__(self, name, w, h, cols=1, rows=1, left=0.0, top=0.0, gap_x=0.0, gap_y=0.0,
                 paper=A4, note=""):
        self.name, self.w, self.h = name, w, h
        self.cols, self.rows = cols, rows
        self.left, self.top, self.gap_x, self.gap_y = left, top, gap_x, gap_y
        self.paper = paper
        self.note = note

    @property
    def sheet(self):
        return self.paper == A4


# name -> label stock (sizes in mm; left/top of the first label from the paper's edge)
STOCK = {
    "45x21": Stock("45 x 21 mm, 52 je Bogen", 45, 21, 4, 13, 11.25, 12, 2.5, 0,
                   note="4 x 13, 2,5 mm zwischen den Spalten"),
    "45,7x21,2": Stock("45,7 x 21,2 mm, 48 je Bogen", 45.7, 21.2, 4, 12, 10, 22, 3, 0,
                       note="4 x 12 (z. B. Herma 4097)"),
    "70x25,4": Stock("70 x 25,4 mm, 33 je Bogen", 70, 25.4, 3, 11, 0, 8.8, 0, 0,
                     note="3 x 11, randlos seitlich"),
    "97x42": Stock("97 x 42,3 mm, 14 je Bogen", 97, 42.3, 2, 7, 6.75, 0.35, 2.5, 0,
                   note="2 x 7 (z. B. Zweckform 3659), 2,5 mm zwischen den Spalten"),
    "99,1x38,1": Stock("99,1 x 38,1 mm, 14 je Bogen", 99.1, 38.1, 2, 7, 4.65, 15.15, 2.5, 0,
                       note="2 x 7 (z. B. Avery L7163)"),
    "105x57": Stock("105 x 57 mm, 10 je Bogen", 105, 57, 2, 5, 0, 6, 0, 0, note="2 x 5, randlos seitlich"),
    "105x70": Stock("105 x 70 mm, 8 je Bogen", 105, 70, 2, 4, 0, 8.5, 0, 0, note="2 x 4, randlos seitlich"),
    "105x148": Stock("105 x 148 mm (DIN A6), 4 je Bogen", 105, 148, 2, 2, 0, 0.5, 0, 0,
                     note="2 x 2 (z. B. Herma 10809)"),
    "85x55": Stock("Karten 85 x 55 mm, 10 je Bogen", 85, 55, 2, 5, 15, 11, 10, 0,
                   note="Visitenkarten-Bogen 2 x 5"),
    "85x54": Stock("Karten 85 x 54 mm, 10 je Bogen", 85, 54, 2, 5, 15, 13.5, 10, 0,
                   note="Visitenkarten-Bogen 2 x 5 (z. B. Zweckform 32010)"),
    # label printers: one label per page
    "101x54": Stock("Etikettendrucker 101 x 54 mm", 101, 54, paper=(101, 54)),
    "89x36": Stock("Etikettendrucker 89 x 36 mm", 89, 36, paper=(89, 36)),
    "70x54": Stock("Etikettendrucker 70 x 54 mm", 70, 54, paper=(70, 54)),
}


def text(name, left, top, width, height, content, size=8, bold=False, align=None, color=None,
         wrap=True, valign=None, fill=None, italic=False):
    """A text object; one that prints data ("[...]") is made smaller, then cut visibly, when the
    longest values of the database do not fit its box (fit="shrink")."""
    attrs = [f'name="{name}"', f'left="{fmt(left)}"', f'top="{fmt(top)}"', f'width="{fmt(width)}"',
             f'height="{fmt(height)}"', f'fontSize="{fmt(size)}"']
    if "[" in content:
        attrs.append('fit="shrink"')
    if bold:
        attrs.append('bold="true"')
    if italic:
        attrs.append('italic="true"')
    if align:
        attrs.append(f'align="{align}"')
    if valign:
        attrs.append(f'valign="{valign}"')
    if color:
        attrs.append(f'color="{color}"')
    if fill:
        attrs.append(f'fill="{fill}"')
    if not wrap:
        attrs.append('wordWrap="false"')
    return f'    <Text {" ".join(attrs)}>{escape(content)}</Text>'


def barcode(name, field, left, top, width, height, size=7):
    return (f'    <Barcode name="{name}" left="{fmt(left)}" top="{fmt(top)}" width="{fmt(width)}" '
            f'height="{fmt(height)}" field="{field}" fontSize="{fmt(size)}"/>')


def rect(name, left, top, width, height, pen=0.0, fill=None, color=None):
    extra = f' fill="{fill}"' if fill else ""
    extra += f' color="{color}"' if color else ""
    return (f'    <Rect name="{name}" left="{fmt(left)}" top="{fmt(top)}" width="{fmt(width)}" '
            f'height="{fmt(height)}" penWidth="{fmt(pen)}"{extra}/>')


def line(name, left, top, width, height=0.0, pen=0.2, color=None):
    extra = f' color="{color}"' if color else ""
    return (f'    <Line name="{name}" left="{fmt(left)}" top="{fmt(top)}" width="{fmt(width)}" '
            f'height="{fmt(height)}" penWidth="{fmt(pen)}"{extra}/>')


def picture(name, field, left, top, width, height):
    return (f'    <Picture name="{name}" left="{fmt(left)}" top="{fmt(top)}" width="{fmt(width)}" '
            f'height="{fmt(height)}" field="{field}"/>')


GREY = "#555555"
SCHOOL = "[Schule.Schulname]"

# --- copy labels (master band "Lernmittel") --------------------------------------------------


def copy_small(w, h):
    m = 1.5
    return [
        text("MemoSchule", m, 0.8, w - 2 * m, 3, SCHOOL, 5, color=GREY, wrap=False),
        barcode("BarcodeLM", "BarcodeLM", m + 0.5, 3.6, w - 2 * m - 1, h - 8.2, 6),
        text("MemoLMNr", m, h - 4.4, w - 2 * m, 3.4,
             "Nr. [Lernmittel.ID] · [Lernmittel.Systematik]", 5.5, wrap=False),
    ]


def copy_medium(w, h):
    m = 3
    bc_w = min(62, w - 2 * m)
    out = [
        text("MemoSchule", m, 2, w - 2 * m, 3.6, "Eigentum: " + SCHOOL, 6, color=GREY, wrap=False),
        text("MemoTitel", m, 5.8, w - 2 * m, h * 0.28, "[Lernmittel.Titel]", 9 if h >= 40 else 8, bold=True),
    ]
    y = 5.8 + h * 0.28
    out.append(text("MemoSystematik", m, y, (w - 2 * m) * 0.6, 4, "[Lernmittel.Systematik]", 7, wrap=False))
    out.append(text("MemoLMNr", m + (w - 2 * m) * 0.6, y, (w - 2 * m) * 0.4, 4, "Nr. [Lernmittel.ID]", 7,
                    bold=True, align="right", wrap=False))
    bc_top = y + 4.6
    out.append(barcode("BarcodeLM", "BarcodeLM", (w - bc_w) / 2, bc_top, bc_w, h - bc_top - 2, 7))
    return out


def copy_large(w, h):
    m = 6
    out = [
        rect("RectKopf", 0, 0, w, 16, 0, fill="#E8EEF4"),
        text("MemoEigentum", m, 3, w - 2 * m, 4, "Dieses Lernmittel ist Eigentum der", 7.5, color=GREY),
        text("MemoSchule", m, 7.5, w - 2 * m, 6, SCHOOL, 10, bold=True, wrap=False),
        text("MemoTitel", m, 21, w - 2 * m, 16, "[Lernmittel.Titel]", 13, bold=True),
        text("MemoVerlag", m, 38, w - 2 * m, 5, "[Lernmittel.Verlag]", 8.5, color=GREY, wrap=False),
        text("LabelSystematik", m, 47, 40, 4, "Systematik", 6.5, color=GREY),
        text("MemoSystematik", m, 51, 40, 6, "[Lernmittel.Systematik]", 10),
        text("LabelLMNr", w - m - 45, 47, 45, 4, "Exemplar-Nr.", 6.5, color=GREY, align="right"),
        text("MemoLMNr", w - m - 45, 51, 45, 7, "[Lernmittel.ID]", 14, bold=True, align="right"),
        barcode("BarcodeLM", "BarcodeLM", m + 4, 62, w - 2 * m - 8, 24, 9),
        line("LineHinweis", m, 95, w - 2 * m, 0, 0.3, color="#999999"),
        text("MemoHinweis", m, 98, w - 2 * m, 40,
             "Dieses Buch wird Ihnen leihweise überlassen. Bitte behandeln Sie es pfleglich: nicht "
             "hineinschreiben, nichts unterstreichen, mit einem Schutzumschlag versehen. Bei Verlust "
             "oder Beschädigung muss das Lernmittel ersetzt werden. Bitte dieses Etikett nicht entfernen.",
             8),
    ]
    return out


def copy_bookplate(w, h):
    """Variant B: the inside-cover plate with a table for the borrowers of the school years."""
    m = 6
    out = [
        text("MemoEigentum", m, 4, w - 2 * m, 4, "Eigentum der", 7.5, color=GREY),
        text("MemoSchule", m, 8, w - 2 * m, 6, SCHOOL, 10, bold=True, wrap=False),
        text("MemoTitel", m, 16, w - 2 * m - 40, 12, "[Lernmittel.Titel]", 9, bold=True),
        text("MemoLMNr", w - m - 38, 16, 38, 5, "Nr. [Lernmittel.ID]", 9, bold=True, align="right"),
        barcode("BarcodeLM", "BarcodeLM", w - m - 38, 21.5, 38, 11, 6),
    ]
    top = 36
    cols = [("Schuljahr", 20), ("Name, Vorname", w - 2 * m - 20 - 14 - 22), ("Klasse", 14), ("Zustand", 22)]
    x = m
    for i, (caption, cw) in enumerate(cols):
        out.append(text(f"Head{i}", x, top, cw, 5.5, caption, 7, bold=True, valign="bottom"))
        x += cw
    out.append(line("LineKopf", m, top + 5.8, w - 2 * m, 0, 0.4))
    y = top + 5.8
    row_h = 8.2
    for r in range(10):
        y += row_h
        out.append(line(f"LineZeile{r + 1}", m, y, w - 2 * m, 0, 0.15, color="#888888"))
    x = m
    for i, (_, cw) in enumerate(cols[:-1]):
        x += cw
        out.append(line(f"LineSpalte{i + 1}", x, top, 0, y - top, 0.15, color="#888888"))
    out.append(text("MemoHinweis", m, y + 2.5, w - 2 * m, 14,
                    "Bitte bei der Ausgabe und bei der Rückgabe eintragen. Zustand: N = neu, "
                    "B = brauchbar, S = Schaden.", 7, color=GREY))
    return out


# --- pupil labels and cards (master band "Schueler") ----------------------------------------


def pupil_small(w, h):
    m = 1.5
    return [
        text("MemoName", m, 0.8, w - 2 * m, 3.4, "[Schueler.Name], [Schueler.Vorname]", 6, bold=True, wrap=False),
        barcode("BarcodeS", "BarcodeS", m + 0.5, 4.2, w - 2 * m - 1, h - 8.6, 6),
        text("MemoSchuelerKlasse", m, h - 4.2, w - 2 * m, 3.4, "Klasse [Schueler.Klasse] · SID [Schueler.ID]", 5.5,
             wrap=False),
    ]


def pupil_medium(w, h):
    m = 3
    out = [
        text("MemoName", m, 1.5, w - 2 * m, 4.6, "[Schueler.Name], [Schueler.Vorname]", 8.5 if h < 30 else 10,
             bold=True, wrap=False),
        text("MemoSchuelerKlasse", m, 6, w - 2 * m, 3.6, "Klasse [Schueler.Klasse] · SID [Schueler.ID]", 6.5, wrap=False),
    ]
    if h >= 30:
        out.append(text("MemoSchule", m, 9.8, w - 2 * m, 3.4, SCHOOL, 6, color=GREY, wrap=False))
        bc_top = 14
    else:
        bc_top = 10
    bc_w = min(60, w - 2 * m)
    out.append(barcode("BarcodeS", "BarcodeS", (w - bc_w) / 2, bc_top, bc_w, h - bc_top - 1.5, 6.5))
    return out


def id_card(variant, w, h):
    m = 3.5
    head = 10
    out = [
        rect("RectKopf", 0, 0, w, head, 0, fill="#1F4E79"),
        text("MemoSchule", m, 1.2, w - 2 * m - 26, 4.4, SCHOOL, 7.5, bold=True, color="#FFFFFF", wrap=False),
        text("MemoAusweis", m, 5.4, w - 2 * m - 26, 3.8, "Schülerausweis", 6.5, color="#FFFFFF"),
        text("MemoSchuljahr", w - m - 26, 5.4, 26, 3.8, "[Leihschein.Schuljahr]", 6.5, color="#FFFFFF",
             align="right"),
    ]
    if variant == "01":
        # photo left, data right, barcode below the data
        out += [
            rect("RectBild", m, head + 2.5, 22, 28, 0.2, color="#999999"),
            picture("Bild", "Bild", m + 0.3, head + 2.8, 21.4, 27.4),
            text("MemoName", m + 25, head + 2.5, w - 2 * m - 25, 5, "[Schueler.Name]", 9.5, bold=True, wrap=False),
            text("MemoVorname", m + 25, head + 7.5, w - 2 * m - 25, 4.5, "[Schueler.Vorname]", 8.5, wrap=False),
            text("MemoGeburt", m + 25, head + 12.5, w - 2 * m - 25, 3.6, "geb. [Schueler.Geburtsdatum]", 6.5),
            text("MemoSchuelerKlasse", m + 25, head + 16.2, w - 2 * m - 25, 3.6,
                 "Klasse [Schueler.Klasse] · SID [Schueler.ID]", 6.5, wrap=False),
            barcode("BarcodeS", "BarcodeS", m + 25, head + 20.5, w - 2 * m - 25, h - head - 22, 6),
        ]
    elif variant == "02":
        # without photo: name and address, a wide barcode
        out += [
            text("MemoName", m, head + 2.5, w - 2 * m, 5.5, "[Schueler.Vorname] [Schueler.Name]", 10.5, bold=True,
                 wrap=False),
            text("MemoGeburt", m, head + 8.5, w - 2 * m, 3.6,
                 "geb. [Schueler.Geburtsdatum] · Klasse [Schueler.Klasse]", 7, wrap=False),
            text("MemoAnschrift", m, head + 12.3, w - 2 * m, 3.6, "[Schueler.Anschrift]", 6.5, color=GREY,
                 wrap=False),
            barcode("BarcodeS", "BarcodeS", m + 6, head + 17.5, w - 2 * m - 12, h - head - 19.5, 7),
        ]
    else:
        # photo right, signature of the school's head
        out += [
            rect("RectBild", w - m - 22, head + 2.5, 22, 28, 0.2, color="#999999"),
            picture("Bild", "Bild", w - m - 21.7, head + 2.8, 21.4, 27.4),
            text("MemoName", m, head + 2.5, w - 2 * m - 25, 5, "[Schueler.Name], [Schueler.Vorname]", 9, bold=True,
                 wrap=False),
            text("MemoGeburt", m, head + 7.5, w - 2 * m - 25, 3.6, "geb. [Schueler.Geburtsdatum]", 6.5),
            text("MemoSchuelerKlasse", m, head + 11.1, w - 2 * m - 25, 3.6, "Klasse [Schueler.Klasse]", 6.5),
            barcode("BarcodeS", "BarcodeS", m, head + 15.5, w - 2 * m - 27, 13, 6),
            line("LineUnterschrift", m, h - 6, w - 2 * m - 27, 0, 0.2),
            text("LabelUnterschrift", m, h - 5.6, w - 2 * m - 27, 3, "Schulleitung", 5, color=GREY),
        ]
    return out


def lending_card(w, h):
    m = 4
    return [
        rect("RectKopf", 0, 0, w, 9, 0, fill="#2E7D32"),
        text("MemoKarte", m, 1.4, w - 2 * m, 5, "Lernmittelausleihe", 9, bold=True, color="#FFFFFF"),
        text("MemoSchule", m, 10.5, w - 2 * m, 3.6, SCHOOL, 6.5, color=GREY, wrap=False),
        text("MemoName", m, 14.5, w - 2 * m, 5.2, "[Schueler.Name], [Schueler.Vorname]", 10, bold=True, wrap=False),
        text("MemoSchuelerKlasse", m, 19.8, w - 2 * m, 3.8, "Klasse [Schueler.Klasse] · Schüler-ID [Schueler.ID]", 7,
             wrap=False),
        barcode("BarcodeS", "BarcodeS", m + 4, 24.5, w - 2 * m - 8, 21, 7.5),
        text("MemoHinweis", m, h - 6.5, w - 2 * m, 4.5, "Bitte bei jeder Ausleihe und Rückgabe vorlegen.", 6,
             color=GREY, align="center"),
    ]


# --- the sheets -----------------------------------------------------------------------------

# file name (forms folder), stock, master band, layout, description
SHEETS = [
    ("Lernmittel/Lernmittel-Etiketten 101x54mm (Etikettendrucker).fr3", "101x54", "Lernmittel", copy_medium,
     "Copy label for a label printer, 101 x 54 mm: school, title, group, copy number, barcode."),
    ("Lernmittel/Lernmittel-Etiketten 105x148mm (DIN A4-Bogen).fr3", "105x148", "Lernmittel", copy_large,
     "Copy label DIN A6 (4 per A4 sheet): owner, title, publisher, group, copy number, a large barcode and "
     "the lending note."),
    ("Lernmittel/Lernmittel-Etiketten 105x148mm B (DIN A4-Bogen).fr3", "105x148", "Lernmittel", copy_bookplate,
     "Inside-cover plate DIN A6 (4 per A4 sheet): owner, title, copy number, barcode and a table for the "
     "borrowers of the school years."),
    ("Lernmittel/Lernmittel-Etiketten 105x57mm (DIN A4-Bogen).fr3", "105x57", "Lernmittel", copy_medium,
     "Copy labels 105 x 57 mm, 2 x 5 per A4 sheet."),
    ("Lernmittel/Lernmittel-Etiketten 105x70mm (DIN A4-Bogen).fr3", "105x70", "Lernmittel", copy_medium,
     "Copy labels 105 x 70 mm, 2 x 4 per A4 sheet."),
    ("Lernmittel/Lernmittel-Etiketten 45,7x21,2mm (DIN A4-Bogen).fr3", "45,7x21,2", "Lernmittel", copy_small,
     "Small copy labels 45,7 x 21,2 mm, 4 x 12 per A4 sheet: school, barcode, copy number and group."),
    ("Lernmittel/Lernmittel-Etiketten 45x21mm (DIN A4-Bogen).fr3", "45x21", "Lernmittel", copy_small,
     "Small copy labels 45 x 21 mm, 4 x 13 per A4 sheet: school, barcode, copy number and group."),
    ("Lernmittel/Lernmittel-Etiketten 70x54mm (Etikettendrucker).fr3", "70x54", "Lernmittel", copy_medium,
     "Copy label for a label printer, 70 x 54 mm."),
    ("Lernmittel/Lernmittel-Etiketten 89x36mm (Etikettendrucker).fr3", "89x36", "Lernmittel", copy_medium,
     "Copy label for a label printer, 89 x 36 mm."),
    ("Lernmittel/Lernmittel-Etiketten 97x42mm (DIN A4-Bogen).fr3", "97x42", "Lernmittel", copy_medium,
     "Copy labels 97 x 42,3 mm, 2 x 7 per A4 sheet."),
    ("Lernmittel/Lernmittel-Etiketten 99,1x38,1mm (DIN A4-Bogen).fr3", "99,1x38,1", "Lernmittel", copy_medium,
     "Copy labels 99,1 x 38,1 mm, 2 x 7 per A4 sheet."),
    ("Schueler/Schüler-Etiketten 45x21mm (DIN A4-Bogen).fr3", "45x21", "Schueler", pupil_small,
     "Small pupil labels 45 x 21 mm, 4 x 13 per A4 sheet: name, barcode, class and pupil ID."),
    ("Schueler/Schüler-Etiketten 70x25,4mm (DIN A4-Bogen).fr3", "70x25,4", "Schueler", pupil_medium,
     "Pupil labels 70 x 25,4 mm, 3 x 11 per A4 sheet: name, class, pupil ID, barcode."),
    ("Schueler/Schüler-Etiketten 70x54mm (Etikettendrucker).fr3", "70x54", "Schueler", pupil_medium,
     "Pupil label for a label printer, 70 x 54 mm."),
    ("Schueler/Schüler-Etiketten 89x36mm (Etikettendrucker).fr3", "89x36", "Schueler", pupil_medium,
     "Pupil label for a label printer, 89 x 36 mm."),
    ("Schueler/Schülerausweise 85x55mm (01).fr3", "85x55", "Schueler", lambda w, h: id_card("01", w, h),
     "Pupil ID cards 85 x 55 mm, 10 per A4 card sheet: school, school year, photo, name, birth date, class, "
     "barcode."),
    ("Schueler/Schülerausweise 85x55mm (02).fr3", "85x55", "Schueler", lambda w, h: id_card("02", w, h),
     "Pupil ID cards 85 x 55 mm without photo: name, birth date, class, address, a wide barcode."),
    ("Schueler/Schülerausweise 85x55mm (03).fr3", "85x55", "Schueler", lambda w, h: id_card("03", w, h),
     "Pupil ID cards 85 x 55 mm with the photo on the right and the signature of the school's head."),
    ("Schueler/Lernmittelcard 85x54mm für Ausleihe.fr3", "85x54", "Schueler", lending_card,
     "Lending cards 85 x 54 mm, 10 per A4 card sheet: school, name, class, pupil ID and a large barcode for "
     "the lending desk."),
]


def write(path, stock_key, band, layout, description):
    s = STOCK[stock_key]
    name = os.path.splitext(os.path.basename(path))[0]
    paper_w, paper_h = s.paper
    if s.sheet:
        page = '  <Page paper="A4" orientation="portrait" marginLeft="0" marginTop="0" marginRight="0" marginBottom="0"/>'
    else:
        page = (f'  <Page paper="custom" width="{fmt(paper_w)}" height="{fmt(paper_h)}" orientation="portrait" '
                'marginLeft="0" marginTop="0" marginRight="0" marginBottom="0"/>')
    labels = (f'    <Labels columns="{s.cols}" rows="{s.rows}" width="{fmt(s.w)}" height="{fmt(s.h)}" '
              f'gapX="{fmt(s.gap_x)}" gapY="{fmt(s.gap_y)}" left="{fmt(s.left)}" top="{fmt(s.top)}" order="across"/>')
    body = [labels, rect("RectEtikett", 0, 0, s.w, s.h, 0)] + layout(s.w, s.h)
    stock = s.name + (f" ({s.note})" if s.note else "")
    comment = f"{description}\n     Stock: {stock}.\n     Generated by scripts/gen_labelsheets.py."
    xml = ['<?xml version="1.0" encoding="UTF-8"?>',
           f'<!-- {comment} -->',
           f'<KornalisReport version="1" name="{escape(name)}">',
           page,
           "",
           f'  <Band name="{band}" type="masterData" height="{fmt(s.h)}">',
           *body,
           "  </Band>",
           "</KornalisReport>",
           ""]
    out = os.path.join(ROOT, os.path.basename(path))
    with open(out, "w", encoding="utf-8") as f:
        f.write("\n".join(xml))


def main():
    for path, stock, band, layout, description in SHEETS:
        write(path, stock, band, layout, description)
    print(f"{len(SHEETS)} label sheets written to {os.path.normpath(ROOT)}")


if __name__ == "__main__":
    main()
