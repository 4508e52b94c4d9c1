/*
 * Hands out the single report state, built on first use.
 */
#include "reports/reportstate.h"

TQVReportState &ReportState()
{
    static TQVReportState state;
    return state;
}
