#pragma once
// The language of both programs' user interface.

class QCoreApplication;

// Installs Qt's German translations and makes German (Germany) the default locale.
void InstallGermanLanguage(QCoreApplication &app);
