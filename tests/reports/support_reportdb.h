#pragma once
// A small school on a Firebird database in a temporary folder, for the report tests.
//
// Class 5a: Anna Albers (ID 17, package 5, pays 100 %) with copies 815, 816, 817 lent;
//           Ben Becker (ID 23, pays 50 %) with copies 820 and 1000001 (a number of seven
//           digits: no barcode) lent.
// Class 5b: Clara Conrad (ID 42) with copy 830 lent; copy 831 is available.
// Class 5'c: Dora D'Angelo (ID 51, marked) with copy 840 lent.
// Pupil 1234567 (class 6a, seven digits) with copy 850 lent.

#include "firebird/fbconnection.h"
#include "reports/reportsources.h"

#include <QtCore/QString>

#include <memory>

namespace kxreporttest {

// The engine configured on a temporary root, a new database with the school's schema and the
// pupils, titles and copies above.
std::unique_ptr<kx::db::FbConnection> CreateSchool(const QString &baseName);

// Lending parameters of the fixture school: school code 7, return date 31.07.2025, both loan
// slip switches on.
TQVReportLendingValues SchoolLending();

// A school record with a name and an address.
class FakeSchool : public IReportSchoolRecord
{
public:
    QString GetFieldText(const QString &fieldName, const QString &oldText, const QString &lineBreak) override;
    TQVReportSchoolFields Fields() const override;
};

} // namespace kxreporttest
