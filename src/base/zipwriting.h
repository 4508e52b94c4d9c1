#pragma once
// A new ZIP archive that libzip writes through the file writer (base/filewriter.h).
//
// libzip, given a file name, writes a temporary file of its own beside it and renames it over
// the name when the archive is closed: that file is the library's, not the writer's (it keeps
// neither the owner nor the group of the file it replaces, and the run's list does not know
// it). Here libzip writes into the writer itself instead (a source of our own that libzip
// writes to and seeks in), so the archive is the writer's temporary file with everything the
// writer gives it, and the writer puts it in place on commit().
//
//     TQVFileWriter out(file);
//     zip_error_t error;
//     zip_t *za = OpenZipForWriter(out, &error);   // opens the writer too
//     ... zip_file_add(za, ...) ...
//     if (zip_close(za) == 0 && <tested>) out.commit(); // else zip_discard(za); the writer drops it
//
// Until commit() the archive can be read by its name, out.tempFileName().

#include <zip.h>

class TQVFileWriter;

// Opens `writer` for writing and an empty archive that libzip writes into it when it is
// closed. Null with libzip's error in *error (the writer's own failure: its errorText()).
zip_t *OpenZipForWriter(TQVFileWriter &writer, zip_error_t *error);
