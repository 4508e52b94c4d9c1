#include "pupils/qvzeugnis.h"

TQVZeugnisnoten *GradeFormat = nullptr;
