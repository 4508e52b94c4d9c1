#pragma once
// The settings for printing average grades on report cards, kept with the school data
// (settings category "Zeugnis", ini section "Zeugnis"). One instance, GradeFormat.

class TQVZeugnisnoten
{
public:
    int DNotenFormat = 1;             // decimals of an average grade
    int DNotenBerechnungsmethode = 0; // 0 rounds, any other value cuts
};

// The one instance (null before the start-up creates it and after the end).
extern TQVZeugnisnoten *GradeFormat;
