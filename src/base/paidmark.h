#pragma once
// The paid mark of a pupil ("Entgelt bezahlt", the pupil may borrow): the same rule serves the
// pupil table's save rule (with the strict payment check on) and the recomputation of a stored
// pupil's mark.

#include "base/money.h"

// Paid when the fee is above 0 and the balance reaches the fee less half a cent; a registered
// pupil whose payment percentage is 0 or less counts as paid whatever the balance.
inline bool PupilPaidMark(Money fee, Money balance, int zahlbetrag, bool anmeldung)
{
    const Money halfCent = Money::fromRaw(50); // 0,005
    bool paid = fee > Money() && balance >= fee - halfCent;
    return paid || (zahlbetrag <= 0 && anmeldung);
}
