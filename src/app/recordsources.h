#pragma once
// The school and pupil records of the program: their creation and freeing with the other global
// objects, the data module's step "Schuldaten laden", and their registration with the report
// sources, so that the report variables "Schule.*" and "Schueler.*" answer from them; and the
// registration of the lending parameters, which the barcodes and the lending variables read.

class TdmData;

// Creates GradeFormat, CurrentCertificate, SchoolData and CurrentPupil (in this order) and
// registers the school and pupil records with the report sources.
void CreateRecordGlobals();
// Unregisters the records from the report sources and frees them.
void FreeRecordGlobals();

// Lets the reports read the program's lending parameters (LendingParams as they are when a
// report runs: the open school's values after its opening).
void ConnectReportLendingValues();

// Connects the data module's step "Schuldaten laden": the pupil table's name and the school
// record of the opened school database; and the school record's group name
// (Hooks.Gruppenbezeichnung) that the main window shows.
void ConnectSchuldaten(TdmData &dm);
