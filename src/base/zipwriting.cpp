#include "base/zipwriting.h"

#include "base/filewriter.h"

#include <algorithm>
#include <cerrno>

namespace {

// What libzip needs of the archive it writes: a new archive (nothing to read), written from the
// start, with seeks back to fill in the headers.
struct WriterSource
{
    TQVFileWriter *writer = nullptr;
    zip_error_t error;
    zip_uint64_t pos = 0;  // where the next write goes
    zip_uint64_t size = 0; // bytes written so far (the end)
};

zip_int64_t failWith(WriterSource *s, int zipError, int systemError)
{
    zip_error_set(&s->error, zipError, systemError);
    return -1;
}

zip_int64_t writerSource(void *state, void *data, zip_uint64_t len, zip_source_cmd_t cmd)
{
    auto *s = static_cast<WriterSource *>(state);
    switch (cmd) {
    case ZIP_SOURCE_SUPPORTS:
        return zip_source_make_command_bitmap(
            ZIP_SOURCE_OPEN, ZIP_SOURCE_READ, ZIP_SOURCE_CLOSE, ZIP_SOURCE_STAT, ZIP_SOURCE_ERROR, ZIP_SOURCE_FREE,
            ZIP_SOURCE_SEEK, ZIP_SOURCE_TELL, ZIP_SOURCE_SUPPORTS, ZIP_SOURCE_BEGIN_WRITE, ZIP_SOURCE_COMMIT_WRITE,
            ZIP_SOURCE_ROLLBACK_WRITE, ZIP_SOURCE_WRITE, ZIP_SOURCE_SEEK_WRITE, ZIP_SOURCE_TELL_WRITE,
            ZIP_SOURCE_REMOVE, zip_source_cmd_t(-1));
    case ZIP_SOURCE_STAT:
        // the archive is new: as libzip's own file source says of a file not made yet
        return failWith(s, ZIP_ER_READ, ENOENT);
    case ZIP_SOURCE_OPEN:
    case ZIP_SOURCE_CLOSE:
    case ZIP_SOURCE_TELL:
        return 0;
    case ZIP_SOURCE_READ:
        return 0; // nothing of a new archive is read
    case ZIP_SOURCE_SEEK: {
        const zip_int64_t to = zip_source_seek_compute_offset(0, 0, data, len, &s->error);
        return to < 0 ? -1 : 0;
    }
    case ZIP_SOURCE_BEGIN_WRITE:
        s->pos = 0;
        return 0;
    case ZIP_SOURCE_WRITE: {
        if (!s->writer->seek(qint64(s->pos)) || s->writer->write(static_cast<const char *>(data), qint64(len)) != qint64(len))
            return failWith(s, ZIP_ER_WRITE, s->writer->systemError() ? s->writer->systemError() : EIO);
        s->pos += len;
        s->size = std::max(s->size, s->pos);
        return zip_int64_t(len);
    }
    case ZIP_SOURCE_SEEK_WRITE: {
        const zip_int64_t to = zip_source_seek_compute_offset(s->pos, s->size, data, len, &s->error);
        if (to < 0)
            return -1;
        s->pos = zip_uint64_t(to);
        return 0;
    }
    case ZIP_SOURCE_TELL_WRITE:
        return zip_int64_t(s->pos);
    case ZIP_SOURCE_COMMIT_WRITE:
        // the archive is whole in the writer's file, which its owner puts in place (or drops)
        return s->writer->failed() ? failWith(s, ZIP_ER_WRITE, s->writer->systemError()) : 0;
    case ZIP_SOURCE_ROLLBACK_WRITE:
    case ZIP_SOURCE_REMOVE:
        return 0; // the writer's file goes unless its owner commits it
    case ZIP_SOURCE_ERROR:
        return zip_error_to_data(&s->error, data, len);
    case ZIP_SOURCE_FREE:
        zip_error_fini(&s->error);
        delete s;
        return 0;
    default:
        return failWith(s, ZIP_ER_OPNOTSUPP, 0);
    }
}

} // namespace

zip_t *OpenZipForWriter(TQVFileWriter &writer, zip_error_t *error)
{
    if (!writer.isOpen() && !writer.open(QIODevice::WriteOnly)) {
        zip_error_set(error, ZIP_ER_OPEN, writer.systemError());
        return nullptr;
    }
    auto *state = new WriterSource;
    state->writer = &writer;
    zip_error_init(&state->error);
    zip_source_t *src = zip_source_function_create(writerSource, state, error);
    if (!src) {
        zip_error_fini(&state->error);
        delete state;
        return nullptr;
    }
    zip_t *za = zip_open_from_source(src, ZIP_CREATE | ZIP_TRUNCATE, error);
    if (!za)
        zip_source_free(src); // frees the state as well
    return za;
}
