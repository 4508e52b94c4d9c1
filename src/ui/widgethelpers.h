#pragma once
// Small helpers on widgets.

class QComboBox;

// Adds the box's typed text to its items when it is not empty and not yet listed.
void AddComboTextToItems(QComboBox *box);
