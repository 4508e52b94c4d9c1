#!/usr/bin/env python3
# Writes the five sample letterheads of the letterhead editor,
# src/resources/templates/letterheads/Briefkopf_*.tbv (our document format; the last one with a
# drawn logo in a table). Run from the repository root; the files are committed.
import zlib, struct, base64, math
from xml.sax.saxutils import escape, quoteattr
def png(w,h,pix):
    raw=b''.join(b'\x00'+bytes(sum((pix(x,y) for x in range(w)),())) for y in range(h))
    def chunk(t,d): return struct.pack('>I',len(d))+t+d+struct.pack('>I',zlib.crc32(t+d)&0xffffffff)
    return b'\x89PNG\r\n\x1a\n'+chunk(b'IHDR',struct.pack('>IIBBBBB',w,h,8,2,0,0,0))+chunk(b'IDAT',zlib.compress(raw,9))+chunk(b'IEND',b'')
def logo(x,y):
    cx,cy=60,60; d=math.hypot(x-cx,y-cy)
    if d>56: return (255,255,255)
    if d>50: return (20,70,140)
    # an open book: two white pages on blue
    if 34<=y<=80 and 22<=x<=98 and abs(x-60)>2 and y-34 >= abs(x-60)*0.15: return (255,255,255)
    return (40,100,180)
F=lambda n,extra='': f'<FieldStart name="{n}@schule" kind="merge"{extra}/><FieldEnd name="{n}@schule" kind="merge"{extra}/>'
def R(t,extra=''): return f'<R{extra}>{escape(t)}</R>'
def doc(paras, images=''):
    return ('<?xml version="1.0" encoding="UTF-8"?>\n<KornalisDocument version="1">\n'
      ' <Page width="11906" height="16838" orientation="portrait" marginLeft="1134" marginTop="0" marginRight="1134" marginBottom="0" headerMargin="567" footerMargin="567"/>\n'
      + images +
      ' <Text part="body" defaultFont="Arial" defaultSize="10">\n' + '\n'.join('  '+p for p in paras) + '\n </Text>\n</KornalisDocument>\n')
def SZ(n,b=0,c=0,i=0):
    return f' size="{n}"' + (' bold="true"' if b else '') + (' color="#1f4e8c"' if c else '') + (' italic="true"' if i else '')
S16B=SZ(16,b=1)
A=[f'<P align="center"><Mark size="16"/>{F("Schulname1",S16B)}</P>',
   f'<P align="center"><Mark size="11"/>{F("Schulname2",SZ(11))}</P>',
   f'<P align="center" spaceAfter="120"><Mark size="9"/>{F("Strasse",SZ(9))}{R(" · ",SZ(9))}{F("PLZ",SZ(9))}{R(" ",SZ(9))}{F("Ort",SZ(9))}{R(" · Telefon ",SZ(9))}{F("Telefon",SZ(9))}{R(" · ",SZ(9))}{F("EMail",SZ(9))}</P>']
B=[f'<P align="left"><Mark size="18"/>{F("Schulname1",SZ(18,b=1,c=1))}</P>',
   f'<P align="left" spaceAfter="60"><Mark size="10"/>{F("Schulname2",SZ(10,c=1))}</P>',
   f'<P align="right" spaceAfter="120"><Mark size="8"/>{F("Strasse",SZ(8))}<Br/>{F("PLZ",SZ(8))}{R(" ",SZ(8))}{F("Ort",SZ(8))}<Br/>{R("Tel. ",SZ(8))}{F("Telefon",SZ(8))}{R("  Fax ",SZ(8))}{F("Fax",SZ(8))}<Br/>{F("Internet",SZ(8))}</P>']
C=[f'<P align="right"><Mark size="14"/>{F("Schulname1",SZ(14,b=1))}</P>',
   f'<P align="right"><Mark size="9"/>{F("Strasse",SZ(9))}{R(", ",SZ(9))}{F("PLZ",SZ(9))}{R(" ",SZ(9))}{F("Ort",SZ(9))}</P>',
   f'<P align="right" spaceAfter="120"><Mark size="9"/>{R("Telefon ",SZ(9))}{F("Telefon",SZ(9))}{R(" · E-Mail ",SZ(9))}{F("EMail",SZ(9))}</P>']
D=[f'<P align="left"><Mark size="12"/>{F("Schulname1",SZ(12,b=1))}{R(" – ",SZ(12))}{F("Schulname2",SZ(12))}</P>',
   f'<P align="left" spaceAfter="60"><Mark size="9"/>{F("Strasse",SZ(9))}{R(" · ",SZ(9))}{F("PLZ",SZ(9))}{R(" ",SZ(9))}{F("Ort",SZ(9))}</P>',
   f'<P align="left" spaceAfter="120"><Mark size="9"/>{R("Telefon ",SZ(9,i=1))}{F("Telefon",SZ(9,i=1))}{R(" · Fax ",SZ(9,i=1))}{F("Fax",SZ(9,i=1))}{R(" · E-Mail ",SZ(9,i=1))}{F("EMail",SZ(9,i=1))}</P>']
img=base64.b64encode(png(120,120,logo)).decode()
NIimg=f' <Images>\n  <Image name="logo">{img}</Image>\n </Images>\n'
NI=['<Table rows="1" columns="2" border="0" cellPadding="40" cellSpacing="0"><Column width="fixed:1701"/><Column width="fixed:7737"/>'
    '<Cell row="0" column="0" vAlign="middle"><P><Image name="logo" width="1134" height="1134"/></P></Cell>'
    f'<Cell row="0" column="1" vAlign="middle"><P><Mark size="15"/>{F("Schulname1",SZ(15,b=1))}</P>'
    f'<P><Mark size="10"/>{F("Schulname2",SZ(10))}</P>'
    f'<P><Mark size="8"/>{F("Strasse",SZ(8))}{R(" · ",SZ(8))}{F("PLZ",SZ(8))}{R(" ",SZ(8))}{F("Ort",SZ(8))}{R(" · Telefon ",SZ(8))}{F("Telefon",SZ(8))}{R(" · Schulnummer ",SZ(8))}{F("Schulnummer",SZ(8))}</P></Cell></Table>',
    '<P spaceAfter="120"/>']
for n,p,i in [('A',A,''),('B',B,''),('C',C,''),('D',D,''),('NI',NI,NIimg)]:
    open(f'src/resources/templates/letterheads/Briefkopf_{n}.tbv','w').write(doc(p,i))
