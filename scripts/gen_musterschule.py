#!/usr/bin/env python3
"""Generates the data script of the sample school "Musterschule":
src/resources/sql/musterschule.sql.

Run once by hand when the sample data have to change; the generated file is committed and
the program runs it when it creates the sample school (after the schema script, in one
transaction). The output depends on nothing but this file: a fixed pseudo-random sequence
picks names and values, so running it again gives the same script.

Everything in it is invented: pupils, guardians, addresses, publishers, suppliers, titles,
ISBNs, banks and bank codes (all bank codes begin with 9, a range no German bank uses).
The IBANs carry valid check digits (ISO 13616, mod 97), the ISBNs valid ISBN-13 check digits.

The data describe the school year 2026/2027 of a comprehensive school with grades 5 to 10
(classes 5a to 10c):
- the grade packages 5 to 10 (LMP, LMP_TID) with the lending titles of each grade;
- class 6a borrowed the grade-5 titles in August 2025 and returned them in July 2026, but for
  one geography book that is overdue since August 2026;
- class 5a borrowed the grade-5 titles in August 2026 (partly the copies 6a returned);
- class 7b borrowed the atlas in August 2026; one pupil lost a copy (retired, claim);
- fee payments of the current booking period on the bank and cash accounts, a book purchase;
- one received order, a few pre-orders, the school data ("Schule") and the lending
  parameters ("Kornalis") in Einstellungen.
Counters (Titel.ANZ_Bestand/ANZ_Ausleihe, Bestand.ANZ_Ausleihen, Benutzer.Ausleihen,
Benutzer.Kontostand/LMA_Bezahlt) are computed here so that they agree with the rows.

Usage: python3 scripts/gen_musterschule.py [output file]
"""

import sys
from decimal import ROUND_HALF_EVEN, Decimal
from pathlib import Path


# ---------------------------------------------------------------------------------------------
# Deterministic pseudo-random numbers (64-bit LCG, independent of Python's random module)

class Rng:
    def __init__(self, seed):
        self.state = seed & 0xFFFFFFFFFFFFFFFF

    def next(self):
        self.state = (self.state * 6364136223846793005 + 1442695040888963407) & 0xFFFFFFFFFFFFFFFF
        return self.state >> 33

    def below(self, n):
        return self.next() % n

    def pick(self, items):
        return items[self.below(len(items))]

    def chance(self, percent):
        return self.below(100) < percent


rng = Rng(20261213)

# ---------------------------------------------------------------------------------------------
# SQL literals

def q(text):
    if text is None or text == "":
        return "NULL"
    return "'" + str(text).replace("'", "''") + "'"


def d(date):
    return "NULL" if date is None else "DATE '%s'" % date


def ts(date):
    return "TIMESTAMP '%s 00:00:00'" % date


def b(flag):
    return "TRUE" if flag else "FALSE"


def money(value):
    return "NULL" if value is None else str(Decimal(value).quantize(Decimal("0.0001")))


def n(value):
    return "NULL" if value is None else str(value)


out = []


def emit(line=""):
    out.append(line)


def insert(table, columns, values):
    emit("INSERT INTO %s (%s) VALUES (%s);" % (table, ", ".join(columns), ", ".join(values)))


# ---------------------------------------------------------------------------------------------
# Check digits

def iban_de(blz, account):
    bban = blz + account.rjust(10, "0")
    # "DE" = 13 14, check digits 00 at the end
    rem = int(bban + "131400") % 97
    return "DE%02d%s" % (98 - rem, bban)


def isbn13(prefix12):
    total = sum(int(c) * (1 if i % 2 == 0 else 3) for i, c in enumerate(prefix12))
    return prefix12 + str((10 - total % 10) % 10)


# ---------------------------------------------------------------------------------------------
# Invented banks (bank code, name, BIC)

BANKS = [
    ("90050011", "Sparkasse Musterstadt", "SPMUDEX1XXX"),
    ("90160022", "Volksbank Lindenau eG", "VBLIDEX1XXX"),
    ("90270033", "Kreissparkasse Am Weiher", "KSAWDEX1XXX"),
    ("90380044", "Raiffeisenbank Beispieltal eG", "RBBTDEX1XXX"),
]

SCHOOL_BANK = ("90050011", "Sparkasse Musterstadt", "SPMUDEX1XXX")

# ---------------------------------------------------------------------------------------------
# Names and places

BOYS = ["Ben", "Paul", "Jonas", "Leon", "Finn", "Elias", "Noah", "Luis", "Felix", "Lukas",
        "Maximilian", "Henry", "Emil", "Moritz", "Jakob", "Anton", "Theo", "Mats", "Niklas",
        "Tim", "Jan", "Ole", "Till", "Mehmet", "Can", "Yusuf", "Piotr", "Luca", "Malte", "Jannik"]
GIRLS = ["Emma", "Mia", "Hannah", "Sofia", "Lina", "Emilia", "Marie", "Lea", "Clara", "Ella",
         "Leonie", "Amelie", "Johanna", "Lotta", "Ida", "Frieda", "Nele", "Greta", "Mila",
         "Charlotte", "Pia", "Jule", "Zeynep", "Elif", "Aylin", "Zofia", "Lena", "Sophie",
         "Maja", "Anna"]
SURNAMES = ["Müller", "Schmidt", "Schneider", "Fischer", "Weber", "Meyer", "Wagner", "Becker",
            "Schulz", "Hoffmann", "Schäfer", "Koch", "Bauer", "Richter", "Klein", "Wolf",
            "Schröder", "Neumann", "Schwarz", "Zimmermann", "Braun", "Krüger", "Hofmann",
            "Hartmann", "Lange", "Schmitt", "Werner", "Krause", "Meier", "Lehmann", "Köhler",
            "Herrmann", "König", "Walter", "Mayer", "Huber", "Kaiser", "Fuchs", "Peters",
            "Lang", "Scholz", "Möller", "Weiß", "Jung", "Hahn", "Vogel", "Friedrich", "Keller",
            "Günther", "Frank", "Berger", "Winkler", "Roth", "Beck", "Lorenz", "Baumann",
            "Franke", "Albrecht", "Ludwig", "Winter", "Yılmaz", "Kaya", "Demir", "Nowak",
            "Kowalski", "Rossi", "Petrović", "van Dijk", "Jansen", "Brandt", "Haas", "Sommer",
            "Graf", "Seidel", "Heinrich", "Brinkmann", "Ostermann", "Dietrich", "Kühn", "Pohl"]
MOTHERS = ["Sandra", "Nicole", "Katrin", "Stefanie", "Julia", "Christina", "Anja", "Melanie",
           "Sabine", "Tanja", "Claudia", "Andrea", "Nadine", "Susanne", "Daniela", "Ayşe",
           "Agnieszka", "Kerstin", "Silke", "Birgit"]
FATHERS = ["Thomas", "Michael", "Andreas", "Stefan", "Christian", "Markus", "Frank", "Jens",
           "Oliver", "Sven", "Matthias", "Torsten", "Daniel", "Tobias", "Alexander", "Murat",
           "Tomasz", "Dirk", "Carsten", "Holger"]
STREETS = ["Lindenallee", "Am Mühlbach", "Schulstraße", "Birkenweg", "Gartenstraße",
           "Kirchplatz", "Rosenweg", "Bahnhofstraße", "Eichendorffstraße", "Am Sportplatz",
           "Ahornweg", "Wiesenstraße", "Feldstraße", "Hauptstraße", "Buchenring",
           "Tulpenweg", "Marktstraße", "Heideweg", "Uferstraße", "Bergstraße"]
TOWNS = [("31134", "Musterstadt"), ("31134", "Musterstadt"), ("31134", "Musterstadt"),
         ("31137", "Musterstadt-Nord"), ("31139", "Beispielhausen"), ("31141", "Lindenau")]
BIRTHPLACES = ["Musterstadt", "Lindenau", "Beispielhausen", "Hannover", "Bremen", "Kassel",
               "Braunschweig", "Göttingen"]
RELIGIONS = ["EV", "EV", "EV", "RK", "RK", "IS", "WN", None]
TEACHERS = {
    "5a": "Frau Albers", "5b": "Herr Brockmann", "5c": "Frau Celik",
    "6a": "Herr Dreyer", "6b": "Frau Eggers", "6c": "Herr Fromm",
    "7a": "Frau Gerdes", "7b": "Herr Hinrichs", "7c": "Frau Iwanowa",
    "8a": "Herr Janßen", "8b": "Frau Kruse", "8c": "Herr Lüders",
    "9a": "Frau Martens", "9b": "Herr Nolte", "9c": "Frau Oltmanns",
    "10a": "Herr Paulsen", "10b": "Frau Quast", "10c": "Herr Rademacher",
}

# ---------------------------------------------------------------------------------------------
# Publishers, suppliers

PUBLISHERS = [
    ("Lindenhof", "Lindenhof Schulbuchverlag GmbH", "Redaktion Sekundarstufe I", "31141", "Lindenau",
     "Verlagsweg 3", "05101 4400", "lindenhof-schulbuch.example"),
    ("Nordlicht", "Nordlicht Bildungsmedien KG", None, "28199", "Bremen", "Hafenkante 17",
     "0421 556070", "nordlicht-bildung.example"),
    ("Kompass Verlag", "Kompass Verlag für Sprachen", None, "30159", "Hannover", "Lange Laube 9",
     "0511 909120", "kompass-sprachen.example"),
    ("Weltblick", "Weltblick Kartographie und Verlag", "Schulatlanten", "34117", "Kassel",
     "Kartenstraße 1", "0561 770880", "weltblick-karten.example"),
    ("Naturwerk", "Naturwerk Lehrmittelverlag", None, "37073", "Göttingen", "Am Botanischen Garten 4",
     "0551 300400", "naturwerk-lehrmittel.example"),
    ("Zeitfenster", "Zeitfenster Geschichtsverlag", None, "38100", "Braunschweig", "Burgplatz 2",
     "0531 224466", "zeitfenster-verlag.example"),
]

SUPPLIERS = [
    # ID, Name1, Name2, street, no, PLZ, Ort, phone, mail, customer no, bank idx, account, category
    ("SEITENWEISE", "Buchhandlung Seitenweise", "Inh. Petra Lammers", "Marktstraße", "12", "31134",
     "Musterstadt", "05121 33445", "bestellung@seitenweise.example", "K-2041", 0, "4711001", "Buchhandel"),
    ("SCHULBUCHDIENST NORD", "Schulbuchdienst Nord GmbH", None, "Gewerbering", "7", "31141", "Lindenau",
     "05101 98760", "schulen@sbd-nord.example", "MS-31134", 1, "2200450", "Schulbuchhandel"),
    ("LERNMITTEL-VERSAND", "Lernmittel-Versand Beispieltal", "Abteilung Schulen", "Industriestraße", "40a",
     "31139", "Beispielhausen", "05066 12121", "info@lm-versand.example", "40177", 2, "9081726",
     "Versandhandel"),
]

# ---------------------------------------------------------------------------------------------
# Titles: (key, title, subtitle, series, authors, publisher, from grade, to grade, lending
# years, kind, price, subject, classification, wahltitel)

GRADES = [5, 6, 7, 8, 9, 10]
titles = []


def add_title(title, sub, series, authors, publisher, g_from, g_to, years, kind, price, subject,
              system, wahl=False, medium="B"):
    titles.append(dict(title=title, sub=sub, series=series, authors=authors, publisher=publisher,
                       g_from=g_from, g_to=g_to, years=years, kind=kind, price=Decimal(price),
                       subject=subject, system=system, wahl=wahl, medium=medium))


for g in GRADES:
    add_title("Sprachwerkstatt Deutsch %d" % g, "Lese- und Sprachbuch", "Sprachwerkstatt",
              "Anke Brömmel, Jörg Sievers", "Lindenhof", g, g, 1, "A", "27.50", "DE", "DE %02d 01" % g)
    add_title("Zahlenreise %d" % g, "Mathematik für die Sekundarstufe I", "Zahlenreise",
              "Dr. Heike Ortmann, Lars Wendt", "Nordlicht", g, g, 1, "A", "29.95", "MA", "MA %02d 01" % g)
    add_title("Bridges %d" % (g - 4), "Englisch für die Klasse %d" % g, "Bridges",
              "Susan Whitfield, Kai Petersen", "Kompass Verlag", g, g, 1, "A", "24.75", "EN", "EN %02d 01" % g)
    add_title("Natur erleben %d" % g, "Biologie", "Natur erleben", "Gesa Thormählen",
              "Naturwerk", g, g, 1, "A", "31.20", "BI", "BI %02d 01" % g)
    add_title("Weltblick Erdkunde %d" % g, None, "Weltblick", "Ralf Hagedorn, Ines Voss",
              "Weltblick", g, g, 1, "A", "23.40", "EK", "EK %02d 01" % g)
    add_title("Zeitfenster Geschichte %d" % g, "Von den Anfängen bis heute", "Zeitfenster",
              "Prof. Dr. Martin Kluge", "Zeitfenster", g, g, 1, "A", "26.90", "GE", "GE %02d 01" % g)
for g in [6, 7, 8, 9]:
    add_title("Passerelle %d" % (g - 5), "Französisch als zweite Fremdsprache", "Passerelle",
              "Claire Dubois, Henning Rautenberg", "Kompass Verlag", g, g, 1, "A", "25.80", "FR",
              "FR %02d 01" % g, wahl=True)
add_title("Experiment Physik 7/8", None, "Experiment", "Tobias Engelke", "Naturwerk", 7, 8, 2, "A",
          "33.50", "PH", "PH 07 01")
add_title("Experiment Physik 9/10", None, "Experiment", "Tobias Engelke", "Naturwerk", 9, 10, 2, "A",
          "34.90", "PH", "PH 09 01")
add_title("Stoffe und Reaktionen 7/8", "Chemie", "Stoffe und Reaktionen", "Dr. Nina Scharf", "Naturwerk",
          7, 8, 2, "A", "32.60", "CH", "CH 07 01")
add_title("Stoffe und Reaktionen 9/10", "Chemie", "Stoffe und Reaktionen", "Dr. Nina Scharf", "Naturwerk",
          9, 10, 2, "A", "33.80", "CH", "CH 09 01")
add_title("Schulatlas Kontinente", "Atlas für die Sekundarstufe I", None, "Weltblick Kartenredaktion",
          "Weltblick", 5, 10, 6, "A", "36.00", "EK", "AT 05 01")
add_title("Schulwörterbuch Englisch", "Englisch-Deutsch / Deutsch-Englisch", None, "Redaktion Kompass",
          "Kompass Verlag", 5, 10, 6, "A", "18.50", "EN", "WB 05 01")
add_title("Arbeitsheft Zahlenreise 5", None, "Zahlenreise", "Dr. Heike Ortmann", "Nordlicht", 5, 5, 1,
          "K", "9.95", "MA", "MA 05 02", medium="B")
add_title("Arbeitsheft Zahlenreise 6", None, "Zahlenreise", "Dr. Heike Ortmann", "Nordlicht", 6, 6, 1,
          "K", "9.95", "MA", "MA 06 02", medium="B")

PUBLISHER_ISBN = {"Lindenhof": "97839801", "Nordlicht": "97839802", "Kompass Verlag": "97839803",
                  "Weltblick": "97839804", "Naturwerk": "97839805", "Zeitfenster": "97839806"}

for i, t in enumerate(titles, start=1):
    t["id"] = i
    # lending fee: a third of the price, at least 0.50, rounded to 0.05
    if t["kind"] == "A":
        fee = (t["price"] / 3 * 20).quantize(Decimal("1"), rounding=ROUND_HALF_EVEN) / 20
        t["fee"] = max(fee, Decimal("0.50"))
    else:
        t["fee"] = None
    t["isbn"] = isbn13(PUBLISHER_ISBN[t["publisher"]] + "%04d" % (100 + i))
    t["ordernr"] = "%s-%03d" % (t["publisher"][:3].upper(), i)
    t["year"] = 2020 + (i % 5)

# ---------------------------------------------------------------------------------------------
# Pupils

CLASSES = ["%d%s" % (g, c) for g in GRADES for c in "abc"]
pupils = []
pid = 0
used_names = set()
for klasse in CLASSES:
    grade = int(klasse[:-1])
    count = 13 + rng.below(4)  # 13 to 16 pupils per class
    for _ in range(count):
        pid += 1
        while True:
            girl = rng.chance(50)
            first = rng.pick(GIRLS if girl else BOYS)
            last = rng.pick(SURNAMES)
            if (first, last) not in used_names:
                used_names.add((first, last))
                break
        birth_year = 2026 - grade - 6 + (1 if rng.chance(30) else 0) - (1 if rng.chance(10) else 0)
        month = 1 + rng.below(12)
        day = 1 + rng.below(28)
        plz, ort = rng.pick(TOWNS)
        street = "%s %d" % (rng.pick(STREETS), 1 + rng.below(60))
        mother = rng.pick(MOTHERS)
        father = rng.pick(FATHERS)
        two_guardians = rng.chance(75)
        staat = "DE"
        if last in ("Yılmaz", "Kaya", "Demir"):
            staat = "TR" if rng.chance(40) else "DE"
        elif last in ("Nowak", "Kowalski"):
            staat = "PL" if rng.chance(50) else "DE"
        religion = rng.pick(RELIGIONS)
        if last in ("Yılmaz", "Kaya", "Demir"):
            religion = "IS"
        debit = rng.chance(35)
        share = 100
        r = rng.below(100)
        if r < 6:
            share = 0
        elif r < 16:
            share = 50
        p = dict(id=pid, klasse=klasse, grade=grade, first=first, last=last, girl=girl,
                 birth="%04d-%02d-%02d" % (birth_year, month, day), plz=plz, ort=ort, street=street,
                 phone="0%d %d" % (5121 + rng.below(3), 100000 + rng.below(899999)),
                 mother=mother, father=father, two=two_guardians, staat=staat, religion=religion,
                 birthplace=rng.pick(BIRTHPLACES), debit=debit, share=share,
                 entry="%04d-08-%02d" % (2026 - (grade - 5), 1 + rng.below(5) + 1),
                 registered=rng.below(100) < 92, snr="%d%04d" % (2026 - (grade - 5), pid))
        if debit:
            bank = rng.pick(BANKS)
            account = "%d" % (1000000 + rng.below(8999999))
            p["bank"] = bank
            p["account"] = account
            p["iban"] = iban_de(bank[0], account)
            p["holder"] = "%s %s" % (mother if rng.chance(60) else father, last)
        pupils.append(p)

# ---------------------------------------------------------------------------------------------
# Copies

SUPPLIER_IDS = [s[0] for s in SUPPLIERS]
copies = []
copies_by_title = {}
cid = 0
for t in titles:
    if t["kind"] != "A":
        continue
    wanted = 34 if t["years"] == 6 else (18 if t["g_from"] == 5 else 16)
    supplier = SUPPLIER_IDS[t["id"] % len(SUPPLIER_IDS)]
    acc_year = 2021 + (t["id"] % 4)
    for k in range(wanted):
        cid += 1
        c = dict(id=cid, tid=t["id"], status="V", zustand="N" if acc_year >= 2024 else "B",
                 price=t["price"], supplier=supplier, acc_date="%04d-07-%02d" % (acc_year, 10 + (k % 3)),
                 acc_no="Z%04d-%04d" % (acc_year, cid), lends=0, pupil=None, lend_date=None,
                 gr_date=None, left_date=None, edition=1 + (acc_year - 2021) // 2, bemerkung=None)
        copies.append(c)
        copies_by_title.setdefault(t["id"], []).append(c)

log = []  # (date, kind, pupil, copy)


def lend(copy, pupil, date, gr=None):
    assert copy["status"] == "V"
    copy.update(status="L", pupil=pupil["id"], lend_date=date, gr_date=gr)
    copy["lends"] += 1
    log.append((date, "A", pupil["id"], copy))


def give_back(copy, date, zustand):
    assert copy["status"] == "L"
    log.append((date, "R", copy["pupil"], copy))
    copy.update(status="V", pupil=None, lend_date=None, gr_date=None, zustand=zustand)


def grade_titles(grade):
    return [t for t in titles if t["kind"] == "A" and t["g_from"] == grade and t["years"] == 1 and not t["wahl"]]


# class 6a borrowed the grade-5 titles last year and gave them back in July 2026
for p in [p for p in pupils if p["klasse"] == "6a"]:
    for t in grade_titles(5):
        copy = next(c for c in copies_by_title[t["id"]] if c["status"] == "V")
        lend(copy, p, "2025-08-%02d" % (18 + p["id"] % 3))
# ... all but one: the first pupil of 6a still holds last year's geography book, which was due
# in August 2026 (a lending duration of one year): the overdue list and the dunning letter
overdue_pupil = next(p for p in pupils if p["klasse"] == "6a")
overdue_title = next(t for t in grade_titles(5) if t["title"] == "Weltblick Erdkunde 5")
for p in [p for p in pupils if p["klasse"] == "6a"]:
    for t in grade_titles(5):
        copy = next(c for c in copies_by_title[t["id"]] if c["pupil"] == p["id"])
        if p is overdue_pupil and t is overdue_title:
            continue
        give_back(copy, "2026-07-%02d" % (6 + p["id"] % 3), "B")

# class 5a borrows the grade-5 titles in August 2026, taking the returned copies first
for p in [p for p in pupils if p["klasse"] == "5a"]:
    for t in grade_titles(5):
        free = [c for c in copies_by_title[t["id"]] if c["status"] == "V"]
        free.sort(key=lambda c: (-c["lends"], c["id"]))
        lend(free[0], p, "2026-08-%02d" % (17 + p["id"] % 2), gr="2027-07-09")

# class 7b borrows the atlas for the rest of the lower secondary years
atlas = next(t for t in titles if t["title"] == "Schulatlas Kontinente")
for p in [p for p in pupils if p["klasse"] == "7b"]:
    copy = next(c for c in copies_by_title[atlas["id"]] if c["status"] == "V")
    lend(copy, p, "2026-08-19")

# one atlas got lost: retired with a replacement claim on the pupil
lost = next(c for c in copies_by_title[atlas["id"]] if c["status"] == "L")
log.append(("2026-11-23", "R", lost["pupil"], lost))
lost.update(status="A", zustand="V", left_date="2026-11-23",
            bemerkung="Verlust gemeldet am 23.11.2026, Ersatzanspruch vermerkt")
# and one old dictionary was retired as worn out
dictionary = next(t for t in titles if t["title"] == "Schulwörterbuch Englisch")
worn = copies_by_title[dictionary["id"]][-1]
worn.update(status="A", zustand="S", left_date="2026-09-02", bemerkung="Einband gerissen")

for p in pupils:
    p["lends"] = sum(1 for (_, kind, pupil, _) in log if kind == "A" and pupil == p["id"])
    if p["lends"]:
        p["registered"] = True  # whoever borrows takes part in the lending scheme

# ---------------------------------------------------------------------------------------------
# Packages and fees

packages = []
for g in GRADES:
    members = [t for t in titles if t["kind"] == "A" and t["g_from"] == g]
    fee = sum((t["fee"] for t in members), Decimal("0"))
    buy = sum((t["price"] for t in members), Decimal("0"))
    packages.append(dict(nr=g, kz="Paket %d" % g, text="Lernmittelpaket Jahrgang %d" % g, kpreis=buy,
                         lpreis=fee, tids=",".join(str(t["id"]) for t in members), members=members))
fee_of_grade = {p["nr"]: p["lpreis"] for p in packages}


def pupil_fee(p):
    fee = fee_of_grade[p["grade"]]
    if p["share"] == 100:
        return fee
    return (fee * p["share"] / 100).quantize(Decimal("0.0001"), rounding=ROUND_HALF_EVEN)


PERIOD_START = "2026-08-01"
bookings = []  # (date, account, voucher, category, text, person, pupil, kind, amount)
voucher = 0
for p in pupils:
    if not p["registered"]:
        continue
    fee = pupil_fee(p)
    if fee <= 0:
        continue
    if p["grade"] <= 7 or rng.chance(60):
        voucher += 1
        if p["debit"]:
            date, account, belegnr = "2026-09-%02d" % (1 + p["id"] % 4), 1, "KA-2026-17"
        else:
            date, account, belegnr = "2026-08-%02d" % (24 + p["id"] % 6), 0, "B-%04d" % voucher
        bookings.append((date, account, belegnr, "Ausleihentgelt", "Ausleihentgelt 2026/2027",
                         "%s, %s" % (p["last"], p["first"]), p["id"], "E", fee))
# two refunds of a double payment, one of them cancelled again
refund_pupil = next(p for p in pupils if p["klasse"] == "8b" and any(bk[6] == p["id"] for bk in bookings))
bookings.append(("2026-09-15", 1, "KA-2026-19", "Rückzahlung", "Doppelte Zahlung erstattet",
                 "%s, %s" % (refund_pupil["last"], refund_pupil["first"]), refund_pupil["id"], "S",
                 fee_of_grade[refund_pupil["grade"]]))
# payments before the booking period (previous year) do not count for the balance
for p in [p for p in pupils if p["klasse"] == "6a"][:5]:
    bookings.append(("2025-08-25", 0, "B-2025-%03d" % p["id"], "Ausleihentgelt", "Ausleihentgelt 2025/2026",
                     "%s, %s" % (p["last"], p["first"]), p["id"], "E", fee_of_grade[5]))
# expenses without a pupil
bookings.append(("2026-07-14", 1, "RE-2026-0815", "Lernmittelkauf", "Nachkauf Schulatlas (6 Stück)",
                 "SEITENWEISE", None, "A", Decimal("216.00")))
bookings.append(("2026-10-05", 0, "B-V-0001", "Verwaltung", "Etiketten und Folien", "Schreibwaren Hansen",
                 None, "A", Decimal("38.45")))
bookings.append(("2026-11-30", 1, "KA-2026-23", "LM-Ersatz", "Ersatz Schulatlas (Verlust)",
                 "%s, %s" % (pupils[lost["pupil"] - 1]["last"], pupils[lost["pupil"] - 1]["first"]),
                 lost["pupil"], "E", Decimal("27.00")))
bookings.sort(key=lambda bk: bk[0])

for p in pupils:
    income = sum((bk[8] for bk in bookings if bk[6] == p["id"] and bk[7] == "E" and bk[0] >= PERIOD_START),
                 Decimal("0"))
    expense = sum((bk[8] for bk in bookings if bk[6] == p["id"] and bk[7] == "A" and bk[0] >= PERIOD_START),
                  Decimal("0"))
    p["balance"] = income - expense
    fee = pupil_fee(p) if p["registered"] else Decimal("0")
    paid = fee > 0 and p["balance"] >= fee - Decimal("0.005")
    paid = paid or (p["share"] <= 0 and p["registered"])
    p["paid"] = paid

# ---------------------------------------------------------------------------------------------
# Output

emit("/* Sample school \"Musterschule\": invented data for the school year 2026/2027.")
emit("   Generated by scripts/gen_musterschule.py; do not edit by hand.")
emit("   Runs after the schema script in one transaction; explicit IDs, the identity counters")
emit("   are set to the highest numbers afterwards. */")
emit()
emit("/* Publishers */")
for pub in PUBLISHERS:
    insert("Verlage", ["ID", "Name1", "Name2", "PLZ", "Ort", "Strasse", "Telefon", "EMail", "Internet"],
           [q(pub[0]), q(pub[1]), q(pub[2]), q(pub[3]), q(pub[4]), q(pub[5]), q(pub[6]),
            q("info@" + pub[7]), q("www." + pub[7])])
emit()
emit("/* Suppliers */")
for s in SUPPLIERS:
    bank = BANKS[s[10]]
    insert("Lieferanten", ["ID", "Name1", "Name2", "Strasse", "HausNr", "PLZ", "Ort", "Staat", "Telefon1",
                           "Email", "KundenNr", "KontoNr", "BLZ", "Bank", "IBAN", "BIC", "Kategorie",
                           "Briefanrede"],
           [q(s[0]), q(s[1]), q(s[2]), q(s[3]), q(s[4]), q(s[5]), q(s[6]), q("DE"), q(s[7]), q(s[8]),
            q(s[9]), q(s[11]), q(bank[0]), q(bank[1]), q(iban_de(bank[0], s[11])), q(bank[2]), q(s[12]),
            q("Sehr geehrte Damen und Herren,")])
emit()
emit("/* Titles */")
for t in titles:
    lent = sum(1 for c in copies if c["tid"] == t["id"] and c["status"] == "L")
    stock = sum(1 for c in copies if c["tid"] == t["id"] and c["status"] in ("V", "L"))
    insert("Titel", ["ID", "Auflage", "Medienart", "Systematikgruppe", "Signatur", "Bestellnummer", "ISBN",
                     "Titel", "Untertitel", "Reihe", "Verfasser", "VerlagID", "Erscheinungsjahr",
                     "Erscheinungsort", "Kaufpreis", "Verleihpreis", "Zusatzkosten", "Fachbereich", "Sprache",
                     "HauptstandortID", "Leihdauer", "ANZ_Bestand", "ANZ_Ausleihe", "ANZ_Bestellungen",
                     "Beschaffungsart", "Schulform", "Jahrgang_Von", "Jahrgang_Bis", "Wahltitel",
                     "Einzelexemplar", "Einfuehrungsdatum", "M"],
           [n(t["id"]), n(1 + t["year"] % 3), q(t["medium"]), q(t["system"]), q(t["system"].replace(" ", "")),
            q(t["ordernr"]), q(t["isbn"]), q(t["title"]), q(t["sub"]), q(t["series"]), q(t["authors"]),
            q(t["publisher"]), n(t["year"]),
            q(next(pub[4] for pub in PUBLISHERS if pub[0] == t["publisher"])), money(t["price"]),
            money(t["fee"]), money("0"), q(t["subject"]), q("EN" if t["subject"] == "EN" else
                                                            "FR" if t["subject"] == "FR" else "DE"),
            q("R%02d" % t["g_from"]), n(t["years"]), n(stock), n(lent), n(0), q(t["kind"]), q("GE"),
            n(t["g_from"]), n(t["g_to"]), b(t["wahl"]), b(False), d("%d-06-15" % t["year"]), b(False)])
emit()
emit("/* Copies (the copy number is the ID) */")
for c in copies:
    insert("Bestand", ["ID", "TitelID", "Status", "Auflage", "Preis", "Signatur", "LieferantID", "StandortID",
                       "Zugangsnummer", "Zugangsdatum", "Abgangsdatum", "Zustand", "ANZ_Ausleihen", "BenutzerID",
                       "Ausleihdatum", "GRDatum", "Bemerkung", "M"],
           [n(c["id"]), n(c["tid"]), q(c["status"]), n(c["edition"]), money(c["price"]),
            q(titles[c["tid"] - 1]["system"].replace(" ", "")), q(c["supplier"]),
            q("R%02d" % titles[c["tid"] - 1]["g_from"]), q(c["acc_no"]), d(c["acc_date"]), d(c["left_date"]),
            q(c["zustand"]), n(c["lends"]), n(c["pupil"]), d(c["lend_date"]), d(c["gr_date"]),
            q(c["bemerkung"]), b(False)])
emit()
emit("/* Packages of the grades and their titles */")
for pk in packages:
    insert("LMP", ["ID", "NR", "KZ", "Beschreibung", "KPreis", "LPreis", "Gruppe", "Schulform", "Stufe", "TIDS",
                   "A", "M"],
           [n(pk["nr"] - 4), n(pk["nr"]), q(pk["kz"]), q(pk["text"]), money(pk["kpreis"]), money(pk["lpreis"]),
            n(1), q("GE"), n(pk["nr"]), q(pk["tids"]), b(True), b(False)])
for pk in packages:
    for pos, t in enumerate(pk["members"], start=1):
        insert("LMP_TID", ["LMPaket", "TID", "MV", "DPOS"], [n(pk["nr"]), n(t["id"]), b(False), n(pos)])
emit()
emit("/* Pupils with their guardians and bank data */")
for p in pupils:
    eb2 = p["two"]
    insert("Benutzer", ["ID", "SNR", "Schulform", "Stufe", "Klasse", "Lernmittelpaket", "Name", "Vorname",
                        "Geschlecht", "Geburtsdatum", "Geburtsort", "Religion", "Staat", "PLZ", "Strasse", "Ort",
                        "Telefon", "EMail", "Zugangdatum", "NV", "Religionsunterricht", "Fremdsprachen",
                        "Klassenlehrer", "Ausleihen", "LMA_Anmeldung", "LMA_Bezahlt", "LMA_Zahlbetrag",
                        "LMA_Entgelt", "EB1Anrede", "EB1Name", "EB1Vorname", "EB2Anrede", "EB2Name",
                        "EB2Vorname", "Mahnung", "Kontostand", "Bankeinzug", "Bank", "BLZ", "Kontonummer",
                        "Kontoinhaber", "IBAN", "BIC", "M", "M1", "MAB", "MIK"],
           [n(p["id"]), q(p["snr"]), q("GE"), n(p["grade"]), q(p["klasse"]), n(p["grade"]), q(p["last"]),
            q(p["first"]), q("W" if p["girl"] else "M"), d(p["birth"]), q(p["birthplace"]), q(p["religion"]),
            q(p["staat"]), q(p["plz"]), q(p["street"]), q(p["ort"]), q(p["phone"]),
            q(("%s.%s@familie.example" % (p["first"], p["last"].replace(" ", ""))).lower()
              .replace("ä", "ae").replace("ö", "oe").replace("ü", "ue").replace("ß", "ss")
              .replace("ı", "i")),
            d(p["entry"]), b(False), q(p["religion"]),
            q("EN,FR" if p["grade"] >= 6 and p["id"] % 3 == 0 else "EN"),
            q(TEACHERS[p["klasse"]]), n(p["lends"]), b(p["registered"]), b(p["paid"]), n(p["share"]),
            money("0"), q("Frau"), q(p["last"]), q(p["mother"]), q("Herr" if eb2 else None),
            q(p["last"] if eb2 else None), q(p["father"] if eb2 else None), b(False), money(p["balance"]),
            b(p["debit"]), q(p["bank"][1] if p["debit"] else None), q(p["bank"][0] if p["debit"] else None),
            q(p.get("account")), q(p.get("holder")), q(p.get("iban")), q(p["bank"][2] if p["debit"] else None),
            b(False), b(False), b(False), b(False)])
emit()
emit("/* Lending log */")
for date, kind, pupil, copy in sorted(log, key=lambda e: (e[0], e[3]["id"], e[1])):
    insert("Ausleihe", ["Datum", "Vorgang", "BenutzerID", "ExemplarID"],
           [d(date), q(kind), n(pupil), n(copy["id"])])
emit()
emit("/* Bookings */")
for bk in bookings:
    insert("Konto", ["Datum", "Konto", "Belegnummer", "Kategorie", "Buchungstext", "Person", "BenutzerID", "Art",
                     "Betrag", "MS", "MA"],
           [d(bk[0]), n(bk[1]), q(bk[2]), q(bk[3]), q(bk[4]), q(bk[5]), n(bk[6]), q(bk[7]), money(bk[8]),
            b(False), b(False)])
emit()
emit("/* A received order and a few pre-orders */")
order_titles = [t for t in titles if t["title"] in ("Schulatlas Kontinente", "Zahlenreise 5", "Bridges 1")]
order_sum = Decimal("0")
for t in order_titles:
    order_sum += t["price"] * 4
insert("LMBestellungen", ["ID", "Schulnummer", "NR", "Lieferant_ID", "Bestelldatum", "Liefertermin",
                          "Eingangsdatum", "Bemerkung", "Summe", "Rabatt", "ME", "MP", "M1", "M2", "Haushaltsjahr",
                          "Schuljahr", "Bearbeiter"],
       [n(1), n(123456), n(1), q("SEITENWEISE"), d("2026-06-22"), d("2026-07-10"), d("2026-07-08"),
        q("Nachbestellung für die neuen 5. Klassen"), money(order_sum), "12.0", b(True), b(False), b(False),
        b(False), n(2026), q("2026/2027"), q("Frau Albers")])
for pos, t in enumerate(order_titles, start=1):
    insert("LMBestelldaten", ["ID", "Bestellung_ID", "TID", "Titel", "Verlag_ID", "Bestellnummer", "Anzahl",
                              "Einzelpreis", "Rechnungsbetrag", "Rechnungsdatum", "Eingangsdatum",
                              "Anzahl_Eingang", "M", "ME", "MP", "DPos"],
           [n(pos), n(1), n(t["id"]), q(t["title"]), q(t["publisher"]), q(t["ordernr"]), n(4), money(t["price"]),
            money(t["price"] * 4), d("2026-07-08"), d("2026-07-08"), n(4), b(False), b(True), b(False), n(pos)])
french = next(t for t in titles if t["title"] == "Passerelle 1")
# A pre-order is stored with the lending year's first four digits ("2026/2027" -> 2026), as the
# pre-order window and the pre-order reports read it.
for p in [p for p in pupils if p["klasse"] == "5b"][:6]:
    insert("Vorbestellungen", ["Schuljahr", "PID", "TID", "Art", "Datum"],
           [n(2026), n(p["id"]), n(french["id"]), n(1), d("2026-11-%02d" % (9 + p["id"] % 5))])
emit()

# Settings: category "Schule" (school data) and "Kornalis" (lending parameters)
SETTINGS = [
    ("Schule", "Schuljahr", 0, "2026/2027"),
    ("Schule", "Halbjahr", 1, 1),
    ("Schule", "Schulnummer", 0, "123456"),
    ("Schule", "Schulname1", 0, "Musterschule"),
    ("Schule", "Schulname2", 0, "Integrierte Gesamtschule der Stadt Musterstadt"),
    ("Schule", "Schulname3", 0, "Schule mit Ganztagsangebot"),
    ("Schule", "Strasse", 0, "Am Schulberg 12"),
    ("Schule", "PLZ", 0, "31134"),
    ("Schule", "Ort", 0, "Musterstadt"),
    ("Schule", "Ortsteil", 0, "Altstadt"),
    ("Schule", "Telefon", 0, "05121 987650"),
    ("Schule", "Fax", 0, "05121 987659"),
    ("Schule", "EMail", 0, "sekretariat@musterschule.example"),
    ("Schule", "Internet", 0, "www.musterschule.example"),
    ("Schule", "Schulträger", 0, "Stadt Musterstadt"),
    ("Schule", "Bundesland", 0, "NI"),
    ("Schule", "Landkreis", 0, "Landkreis Musterland"),
    ("Schule", "Aufsichtsbehörde", 0, "Regionales Landesamt für Schule und Bildung Musterstadt"),
    ("Schule", "Unfallverband", 0, "Gemeinde-Unfallversicherungsverband Musterland"),
    ("Schule", "UnfallverbandMitgliedsNr", 0, "GUV-31134-77"),
    ("Schule", "Schulformen", 0, "GE"),
    ("Schule", "StufeVon", 1, 5),
    ("Schule", "StufeBis", 1, 10),
    ("Schule", "Gruppenbezeichnung", 0, "Klasse"),
    ("Schule", "LeitungName", 0, "Dr. Karin Wiegmann"),
    ("Schule", "KontoInhaber", 0, "Musterschule Lernmittelausleihe"),
    ("Schule", "KontoNr", 0, "7300125"),
    ("Schule", "KontoBLZ", 0, SCHOOL_BANK[0]),
    ("Schule", "KontoBank", 0, SCHOOL_BANK[1]),
    ("Schule", "KontoIBAN", 0, iban_de(SCHOOL_BANK[0], "7300125")),
    ("Schule", "KontoBIC", 0, SCHOOL_BANK[2]),
    ("Kornalis", "Schuljahr", 0, "2026/2027"),
    ("Kornalis", "Anfang", 4, "2026-08-01"),
    ("Kornalis", "Ende", 4, "2027-07-31"),
    ("Kornalis", "Anmeldetermin", 4, "2026-06-12"),
    ("Kornalis", "Zahlungstermin", 4, "2026-09-15"),
    ("Kornalis", "Rueckgabetermin", 4, "2027-07-09"),
    ("Kornalis", "EntgeltverwaltungAUS", 2, False),
    ("Kornalis", "KontoverwaltungAUS", 2, False),
    ("Kornalis", "VorbestellungenAUS", 2, False),
    ("Kornalis", "LMErsatzZahlungsziel", 1, 14),
    ("Kornalis", "Entgeltfaktor", 1, 33),
    ("Kornalis", "EntgeltfaktorM", 1, 40),
    ("Kornalis", "Abschreibungssatz", 1, 25),
    ("Kornalis", "AnzahlAusleihen", 1, 4),
    ("Kornalis", "AusleihArt", 1, 1),
    ("Kornalis", "Kontocheck", 2, True),
    ("Kornalis", "MJTitelAlleStufen", 2, False),
    ("Kornalis", "Schulkennung", 1, 12),
    ("Kornalis", "BestellscheinNr", 1, 1),
    ("Kornalis", "Bestelldatum", 4, "2026-06-22"),
    ("Kornalis", "Liefertermin", 4, "2026-07-10"),
    ("Kornalis", "Lieferant", 0, "SEITENWEISE"),
    ("Kornalis", "LMKontoInhaber", 0, "Musterschule Lernmittelausleihe"),
    ("Kornalis", "LMKontoNr", 0, "7300125"),
    ("Kornalis", "LMKontoBLZ", 0, SCHOOL_BANK[0]),
    ("Kornalis", "LMKontoBank", 0, SCHOOL_BANK[1]),
    ("Kornalis", "LMKontoIBAN", 0, iban_de(SCHOOL_BANK[0], "7300125")),
    ("Kornalis", "LMKontoBIC", 0, SCHOOL_BANK[2]),
    ("Kornalis", "ScannerAutoRgb", 2, True),
    ("Kornalis", "BMLeihschein", 2, True),
    ("Kornalis", "ADTLeihschein", 2, True),
    ("Kornalis", "BZLeihpreis", 0, "Ausleihentgelt"),
]
COLUMN_OF_TYPE = {0: "VS", 1: "VI", 2: "VB", 4: "VDT"}
emit("/* Settings: school data and lending parameters */")
for cat, name, typ, value in SETTINGS:
    col = COLUMN_OF_TYPE[typ]
    lit = q(value) if typ == 0 else n(value) if typ == 1 else b(value) if typ == 2 else ts(value)
    insert("Einstellungen", ["Kategorie", "Name", "TYP", col], [q(cat), q(name), n(typ), lit])

target = Path(sys.argv[1]) if len(sys.argv) > 1 else \
    Path(__file__).resolve().parent.parent / "src/resources/sql/musterschule.sql"
target.write_text("\n".join(out) + "\n", encoding="utf-8")

lent_now = sum(1 for c in copies if c["status"] == "L")
print("%s: %d pupils, %d titles, %d copies (%d lent), %d log rows, %d bookings, %d settings" % (
    target, len(pupils), len(titles), len(copies), lent_now, len(log), len(bookings), len(SETTINGS)))
