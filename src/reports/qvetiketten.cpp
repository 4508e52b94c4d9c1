/*
 * Keeps the label-sheet values in the open database's settings store under Kategorie(). LoadData
 * and SaveData use the same five keys, so anything SaveData writes is what LoadData reads back.
 */
#include "reports/qvetiketten.h"

#include "domain/qveinstellungen.h"

TQVEtiketten *LabelSheet = nullptr;

TQVEtiketten::TQVEtiketten() = default;

void TQVEtiketten::LoadData()
{
    // Without a store or an open database the fields are left as they are, so a fresh object keeps
    // its defaults.
    if (!OptionsStore || !OptionsStore->IsDBOpen())
        return;
    const QString k = Kategorie();
    // Each read passes the field's current value as the fallback, so a key that was never stored
    // leaves that field unchanged.
    ROben = OptionsStore->ReadDBFloat(k, QStringLiteral("ROben"), ROben);
    RLinks = OptionsStore->ReadDBFloat(k, QStringLiteral("RLinks"), RLinks);
    Breite = OptionsStore->ReadDBFloat(k, QStringLiteral("Breite"), Breite);
    Hoehe = OptionsStore->ReadDBFloat(k, QStringLiteral("Hoehe"), Hoehe);
    Rahmen = OptionsStore->ReadDBBool(k, QStringLiteral("Rahmen"), Rahmen);
}

void TQVEtiketten::SaveData() const
{
    if (!OptionsStore || !OptionsStore->IsDBOpen())
        return;
    const QString k = Kategorie();
    OptionsStore->WriteDBFloat(k, QStringLiteral("ROben"), ROben);
    OptionsStore->WriteDBFloat(k, QStringLiteral("RLinks"), RLinks);
    OptionsStore->WriteDBFloat(k, QStringLiteral("Breite"), Breite);
    OptionsStore->WriteDBFloat(k, QStringLiteral("Hoehe"), Hoehe);
    OptionsStore->WriteDBBool(k, QStringLiteral("Rahmen"), Rahmen);
}
