#pragma once
// The small format dialogs of the letter preview's text menu: character format, paragraph
// format, paragraph frame, tab stops, symbols and pictures. Each works on the cursor's
// selection (or the paragraph at the cursor) and returns true when it changed something.

#include "wp/wpdocument.h"

#include <QtCore/QSizeF>
#include <QtGui/QTextOption>

#include <optional>

class QTextCursor;
class QWidget;

bool WPCharFormatDialog(QWidget *parent, QTextCursor &cursor);
bool WPParagraphDialog(QWidget *parent, QTextCursor &cursor);
bool WPBorderDialog(QWidget *parent, QTextCursor &cursor);
bool WPTabDialog(QWidget *parent, QTextCursor &cursor);
bool WPSymbolDialog(QWidget *parent, QTextCursor &cursor);
// Asks for a picture file; metafiles (WMF) are refused with a message, files above 16 MB too.
bool WPInsertPictureDialog(QWidget *parent, kxwp::Document &doc, QTextCursor &cursor);
// Adds the picture of a file to the document (the same checks, reported the same way) and
// gives its name and its size in layout units (at most as wide as the text); empty when refused.
QString WPAddPictureFile(QWidget *parent, kxwp::Document &doc, const QString &file, QSizeF *size);

// The tab stops of a text like "2,5; 8 d" (centimetres, "d" a decimal tab at the comma);
// nothing for text that is no list of positions.
std::optional<QList<QTextOption::Tab>> ParseTabStops(const QString &text);
