#pragma once
// The yellow star that marks text blocks (the table window's marked rows, the export dialog's
// check box), drawn so that it looks the same on every machine.

#include <QtGui/QPixmap>

QPixmap TextBlockStarPixmap(int size = 16);
